/*
 * Connects the web view to the login logic in both directions. Web view callbacks and the screen's
 * show and close hooks are forwarded to the logic, which in turn drives the screen through the
 * host methods for loading, scripts, the overlay and closing. The screen owns the logic, while the
 * logic is handed only a weak reference back. setUp has to run before the hooks and callbacks, as
 * they use the logic without a null test.
 */
#include "sdk/social/login/VDSocialAuthBaseViewController.h"

#include "platform/net/URL.h"
#include "sdk/social/core/VDSocialProgressHUD.h"

void VDSocialAuthBaseViewController::setUp(const std::string& platform,
                                           const std::optional<std::vector<std::string>>& scope,
                                           VDSocialResult result) {
    mLogic = std::make_shared<VDSocialAuthPageLogic>(platform, scope, std::move(result));
    // selfRef() needs the object to be owned by a shared pointer already, which is why this is a
    // step after creation and not part of a constructor.
    auto self = std::static_pointer_cast<VDSocialAuthBaseViewController>(selfRef());
    // A strong reference would form a cycle, screen to logic to screen, and neither would be
    // freed.
    mLogic->setHost(std::weak_ptr<VDSocialAuthPageHost>(std::shared_ptr<VDSocialAuthPageHost>(self)));
}

void VDSocialAuthBaseViewController::loadView() {
    VDSocialBaseViewController::loadView();
    mWebView = pf::UIView::create<pf::UIWebView>(pf::CGRectZero);
}

void VDSocialAuthBaseViewController::viewControllerDidShow() {
    VDSocialBaseViewController::viewControllerDidShow();
    mLogic->viewControllerDidShow();
}

void VDSocialAuthBaseViewController::viewControllerWillClose() {
    // The logic goes first, while the web view is still connected, because its closing step may
    // run a script in the page.
    mLogic->viewControllerWillClose();
    // Null when the screen closes before its view was ever loaded.
    if (mWebView) {
        mWebView->setDelegate(nullptr);
    }
}

void VDSocialAuthBaseViewController::loadRequest(const std::string& url) {
    // Called for its effect: asking for the view loads it if needed, and loadView makes the web
    // view dereferenced below.
    view();
    auto self = std::static_pointer_cast<VDSocialAuthBaseViewController>(selfRef());
    // Set before the request starts, so that the first navigation already reaches the callbacks
    // below.
    mWebView->setDelegate(std::shared_ptr<pf::UIWebViewDelegate>(self));
    mWebView->loadRequest(pf::URLRequest(pf::URL::create(url)));
}

void VDSocialAuthBaseViewController::evaluateScript(const std::string& script) {
    if (mWebView) {
        mWebView->stringByEvaluatingJavaScriptFromString(script);
    }
}

double VDSocialAuthBaseViewController::webViewWidth() const {
    // Before the view is loaded there is no width to report, so the answer is 0.
    return mWebView ? mWebView->frame().size.width : 0;
}

void VDSocialAuthBaseViewController::showLoadingIndicator(const std::string& label) {
    auto view = this->view();
    mProgressView = VDSocialProgressHUD::initWithView(view);
    view->addSubview(mProgressView);
    // Touches pass through the overlay to the page, which stays usable while it loads.
    mProgressView->setUserInteractionEnabled(false);
    mProgressView->setLabelText(label);
    mProgressView->show(true);
}

void VDSocialAuthBaseViewController::hideLoadingIndicator() {
    // Covers a hide that comes before any show. The pointer is kept afterwards, so progressView()
    // still returns the removed overlay.
    if (mProgressView) {
        mProgressView->hide(true);
        mProgressView->removeFromSuperview();
    }
}

void VDSocialAuthBaseViewController::closeScreen() {
    close(true, nullptr);
}

bool VDSocialAuthBaseViewController::webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView&,
                                                                                     const pf::URLRequest& request,
                                                                                     pf::UIWebViewNavigationType type) {
    // The logic may close the screen during this call; the local reference keeps the screen, and
    // the logic it owns, alive until the call returns. The finish and failure callbacks do the
    // same.
    auto keep = selfRef();
    const auto& url = request.url();
    // The logic's answer decides whether the navigation goes ahead; a request without a URL is
    // passed as an empty string.
    return mLogic->webViewShouldStartLoadWithRequest(url ? url->absoluteString() : std::string(), type);
}

void VDSocialAuthBaseViewController::webViewDidStartLoad(pf::UIWebView&) {
    mLogic->webViewDidStartLoad();
}

void VDSocialAuthBaseViewController::webViewDidFinishLoad(pf::UIWebView&) {
    auto keep = selfRef();
    mLogic->webViewDidFinishLoad();
}

void VDSocialAuthBaseViewController::webViewDidFailLoadWithError(pf::UIWebView&,
                                                                 const std::shared_ptr<pf::Error>& error) {
    auto keep = selfRef();
    mLogic->webViewDidFailLoadWithError(error);
}
