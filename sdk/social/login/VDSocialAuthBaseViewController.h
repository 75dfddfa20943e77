#pragma once

#include "platform/web/UIWebView.h"
#include "sdk/social/core/VDSocialBaseViewController.h"
#include "sdk/social/core/VDSocialResult.h"
#include "sdk/social/login/VDSocialAuthPage.h"
#include "sdk/social/login/VDSocialAuthPageLogic.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class VDSocialProgressHUD;

// The web login page as a kit screen: a web view (made with a zero frame; the phone and pad forms lay it out) that
// loads the platform's authorization page once the screen has shown, with the loading overlay on the screen's
// view. What the page's navigations mean is VDSocialAuthPageLogic's; this screen is its host and the web view's
// delegate.
class VDSocialAuthBaseViewController : public VDSocialBaseViewController,
                                       public VDSocialAuthPage,
                                       public VDSocialAuthPageHost,
                                       public pf::UIWebViewDelegate {
public:
    // initWithPlatformType:scope:result:
    template <class T>
    static std::shared_ptr<T> initWithPlatformType(const std::string& platform,
                                                   const std::optional<std::vector<std::string>>& scope,
                                                   VDSocialResult result) {
        auto page = pf::UIViewController::create<T>();
        if (page) {
            page->setUp(platform, scope, std::move(result));
        }
        return page;
    }

    void loadView() override;
    // Kit screen hooks: the page loads once the show has ended; closing takes the focus out of the page and stops
    // listening to it.
    void viewControllerDidShow() override;
    void viewControllerWillClose() override;

    // VDSocialAuthPage
    void show(bool animated, std::function<void()> completion) override {
        VDSocialBaseViewController::show(animated, std::move(completion));
    }

    // VDSocialAuthPageHost
    void loadRequest(const std::string& url) override;
    void evaluateScript(const std::string& script) override;
    double webViewWidth() const override;
    void showLoadingIndicator(const std::string& label) override;
    void hideLoadingIndicator() override;
    void closeScreen() override;

    // UIWebViewDelegate
    bool webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView& webView, const pf::URLRequest& request,
                                                         pf::UIWebViewNavigationType type) override;
    void webViewDidStartLoad(pf::UIWebView& webView) override;
    void webViewDidFinishLoad(pf::UIWebView& webView) override;
    void webViewDidFailLoadWithError(pf::UIWebView& webView, const std::shared_ptr<pf::Error>& error) override;

    void closeAuthorizeController() { mLogic->closeAuthorizeController(); }
    // The user's cancel: status 2 to the block, then the page closes.
    void userDidCancel() { mLogic->userDidCancel(); }

    const std::shared_ptr<pf::UIWebView>& webView() const { return mWebView; }
    const std::shared_ptr<VDSocialProgressHUD>& progressView() const { return mProgressView; }
    VDSocialAuthPageLogic& logic() const { return *mLogic; }
    bool isAttachedToSocialPage() const { return mLogic->isAttachedToSocialPage(); }
    void setIsAttachedToSocialPage(bool attached) { mLogic->setIsAttachedToSocialPage(attached); }
    const char* className() const override { return "VDSocialAuthBaseViewController"; }

private:
    void setUp(const std::string& platform, const std::optional<std::vector<std::string>>& scope,
               VDSocialResult result);

    std::shared_ptr<VDSocialAuthPageLogic> mLogic;
    std::shared_ptr<pf::UIWebView> mWebView;
    std::shared_ptr<VDSocialProgressHUD> mProgressView;
};
