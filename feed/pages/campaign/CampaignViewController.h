#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"
#include "media/cache/MCWebImageManagerDelegate.h"
#include "platform/web/UIWebView.h"

class ZRCampaign;
namespace pf {
class UIButton;
class UIImageView;
class UIScrollView;
} // namespace pf

// The page of the server's current campaign, titled by it: a web page (type 2), or the campaign's large picture at
// half its pixel size in a scroll view, with a hot area on it that takes the user back to the home tab. While the
// web page loads, the status bar's network indicator turns. Main thread only.
class CampaignViewController : public ZRViewController, public pf::UIWebViewDelegate, public MCWebImageManagerDelegate {
public:
    static constexpr long kWebPageType = 2;
    static constexpr double kWebTimeout = 30;
    // The hot area on the picture (at half its pixel size).
    static constexpr pf::CGRect kActionFrame{{80, 280}, {160, 60}};

    static std::shared_ptr<CampaignViewController> create(const std::shared_ptr<ZRCampaign>& campaign);

    CampaignViewController();
    ~CampaignViewController() override;

    bool initWithCampaignInfo(const std::shared_ptr<ZRCampaign>& campaign);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // ---- the web page: each load under way counts
    void webViewDidStartLoad(pf::UIWebView& webView) override;
    void webViewDidFinishLoad(pf::UIWebView& webView) override;
    void webViewDidFailLoadWithError(pf::UIWebView& webView, const std::shared_ptr<pf::Error>& error) override;

    // ---- the picture (the first that arrives)
    void webImageManagerDidFinishWithImage(MCWebImageManager& manager,
                                           const std::shared_ptr<const pf::UIImage>& image) override;
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>&) override {}

    // Back to the root of the stack and to the home tab.
    void onAction();

    const std::shared_ptr<ZRCampaign>& campaignInfo() const { return mCampaignInfo; }
    pf::UIWebView* webView() const { return mWebView.get(); }
    pf::UIScrollView* scrollView() const { return mScrollView.get(); }
    pf::UIImageView* imageView() const { return mImageView.get(); }
    pf::UIButton* actionButton() const { return mActionButton.get(); }
    int loadingCount() const { return mLoadingCount; }

    const char* className() const override { return "CampaignViewController"; }

private:
    void endLoad();

    std::shared_ptr<ZRCampaign> mCampaignInfo;
    std::shared_ptr<pf::UIWebView> mWebView;
    std::shared_ptr<pf::UIScrollView> mScrollView;
    std::shared_ptr<pf::UIImageView> mImageView;
    std::shared_ptr<pf::UIButton> mActionButton;
    int mLoadingCount = 0;
};
