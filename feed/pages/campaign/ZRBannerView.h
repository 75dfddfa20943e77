#pragma once

#include <memory>

#include "media/cache/MCWebImageManagerDelegate.h"
#include "platform/ui/kit/UIView.h"

class ZRCampaign;
namespace pf {
class Notification;
class UIButton;
class UIImage;
class UITouch;
} // namespace pf

// The owner of a banner: a screen (a pf::UIViewController, whose navigation controller the banner's campaign page
// is pushed onto) that lays its other views out around the banner.
class ZRBannerViewDelegate {
public:
    virtual ~ZRBannerViewDelegate() = default;
    // The banner's frame is about to become `frame`; called inside the banner's animation when it grows.
    virtual void bannerViewWillChangeFrame(pf::CGRect frame) = 0;
};

// A strip that announces the server's current campaign. Once the user is signed in (at creation or at the next
// sign-in) it asks the server for the campaign once, caches the campaign's large picture ahead and downloads the
// banner picture; when that arrives the strip grows to half the picture's pixel height, full screen wide, in a
// short animation, telling its owner. The close button at its right hides it for good for that campaign (the
// campaign's id is kept under "ZRDiscardedCampaignID"); a tap anywhere else pushes the campaign's page. A reply
// repeating the campaign shown, or the closed one, loads nothing. Main thread only.
class ZRBannerView : public pf::UIView, public MCWebImageManagerDelegate {
public:
    // The user default holding the id of the last campaign whose banner was closed (0: none).
    static constexpr const char* kDiscardedCampaignIDKey = "ZRDiscardedCampaignID";
    static constexpr double kGrowDuration = 0.25;
    static constexpr pf::CGFloat kCloseButtonWidth = 44;

    static std::shared_ptr<ZRBannerView> create(pf::CGRect frame) { return pf::UIView::create<ZRBannerView>(frame); }

    ZRBannerView();
    ~ZRBannerView() override;

    // Black, clipping, with the (zero-sized) close button; loads at once when signed in, else at the next sign-in.
    bool initWithFrame(pf::CGRect frame) override;

    // Asks the server for the current campaign, unless a request is under way.
    void startLoading();
    // Keeps the campaign closed, shrinks the banner to nothing and tells the owner.
    void onClose();
    void onGetCampaignOK(const pf::Notification& notification);
    void onGetCampaignFailed(const pf::Notification& notification);

    void webImageManagerDidFinishWithImage(MCWebImageManager& manager,
                                           const std::shared_ptr<const pf::UIImage>& image) override;
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>&) override {}

    // A touch ending inside the banner opens the campaign's page.
    void touchesEnded(pf::UITouch& touch, pf::UIEvent* event) override;
    // The banner picture scaled into the bounds.
    void drawRect(pf::CGRect rect) override;
    void willMoveToSuperview(pf::UIView* newSuperview) override;

    std::shared_ptr<ZRBannerViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRBannerViewDelegate>& delegate) { mDelegate = delegate; }

    const std::shared_ptr<ZRCampaign>& campaignInfo() const { return mCampaignInfo; }
    const std::shared_ptr<const pf::UIImage>& image() const { return mImage; }
    pf::UIButton* closeButton() const { return mCloseButton.get(); }
    bool isRequesting() const { return mRequesting; }

    const char* className() const override { return "ZRBannerView"; }

private:
    void observe(const char* name, void (ZRBannerView::*method)(const pf::Notification&));
    void stopObserving();

    std::shared_ptr<ZRCampaign> mCampaignInfo;
    std::shared_ptr<const pf::UIImage> mImage;
    std::shared_ptr<pf::UIButton> mCloseButton;
    std::weak_ptr<ZRBannerViewDelegate> mDelegate;
    bool mRequesting = false;
};
