/*
 * Stores a login key in the local storage of the QZone web domain, using a web view that loads the
 * domain's root page. loadJS keeps the ids and key and starts the load; the navigation callback
 * then runs the storing script, and the finish or failure callback detaches the view. One shared
 * instance, guarded by a lock, owns the view, and clear drops that instance.
 */
#include "sdk/qq/Login/ZCWebViewLoadJs.h"

#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "sdk/qq/ZCOSDKJSBridge.h"

namespace {

std::mutex gInstanceLock;
std::shared_ptr<ZCWebViewLoadJs> gInstance;

} // namespace

std::shared_ptr<ZCWebViewLoadJs> ZCWebViewLoadJs::getInstance() {
    std::lock_guard<std::mutex> guard(gInstanceLock);
    if (!gInstance) gInstance = std::make_shared<ZCWebViewLoadJs>();
    return gInstance;
}

void ZCWebViewLoadJs::clear() {
    // The instance is moved out under the lock but released after it: its destructor tears down a
    // web view, and running that with this non-recursive mutex held could deadlock if it led back
    // here.
    std::shared_ptr<ZCWebViewLoadJs> dropped;
    {
        std::lock_guard<std::mutex> guard(gInstanceLock);
        dropped.swap(gInstance);
    }
}

ZCWebViewLoadJs::~ZCWebViewLoadJs() {
    dropWebView();
}

std::string ZCWebViewLoadJs::qzoneHost() {
    std::string domain = pf::Bundle::main()->infoString(kZCQZoneWebDomainInfoKey);
    // Drops the port, since a URL's host has none: "host:8080" gives "host". Without a colon, find
    // returns npos and the whole text is kept.
    return domain.substr(0, domain.find(':'));
}

std::string ZCWebViewLoadJs::qzoneRootPage() {
    return "http://" + pf::Bundle::main()->infoString(kZCQZoneWebDomainInfoKey) + "/";
}

void ZCWebViewLoadJs::dropWebView() {
    if (!mWebView) return;
    // The delegate goes first, so that stopping the load can't call back into an object that may
    // be in its destructor.
    mWebView->setDelegate(nullptr);
    mWebView->stopLoading();
    mWebView->removeFromSuperview();
    mWebView.reset();
}

void ZCWebViewLoadJs::loadJS(const std::optional<std::string>& appId, const std::optional<std::string>& openId,
                             const std::optional<std::string>& key) {
    // All three values are needed; if one is missing, the earlier values and a running load stay
    // as they are.
    if (!appId || !openId || !key) return;
    mAppId = *appId;
    mOpenId = *openId;
    mKey = *key;
    dropWebView();
    auto url = pf::URL::create(qzoneRootPage());
    if (!url) return;
    mWebView = pf::UIView::create<pf::UIWebView>();
    mWebView->setDelegate(shared_from_this());
    // The web view lives in the application's view tree, zero-sized, while it loads.
    if (auto keyWindow = pf::UIApplication::sharedApplication().keyWindow()) {
        if (auto root = keyWindow->rootViewController()) root->view()->addSubview(mWebView);
    }
    mWebView->loadRequest(pf::URLRequest(url));
}

bool ZCWebViewLoadJs::webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView& webView,
                                                                      const pf::URLRequest& request,
                                                                      pf::UIWebViewNavigationType) {
    auto url = request.url();
    std::string host = qzoneHost();
    // An unset domain gives an empty host, which must not match a URL without one.
    if (url && !host.empty() && url->host() == host) {
        std::string script =
            "if (window.localStorage) { try { document.domain = " + ZCOSDKJSBridge::jsStringLiteral(host) +
            "; window.localStorage.setItem(" + ZCOSDKJSBridge::jsStringLiteral(mOpenId + "_" + mAppId) +
            ", encodeURIComponent(" + ZCOSDKJSBridge::jsStringLiteral(mKey) + ")); } catch (e) {} }";
        webView.stringByEvaluatingJavaScriptFromString(script);
    }
    return true;
}

void ZCWebViewLoadJs::webViewDidFinishLoad(pf::UIWebView& webView) {
    // Only the view tree lets go of the view here; mWebView still holds it until dropWebView.
    webView.removeFromSuperview();
    webView.setDelegate(nullptr);
}

void ZCWebViewLoadJs::webViewDidFailLoadWithError(pf::UIWebView& webView, const std::shared_ptr<pf::Error>&) {
    webView.removeFromSuperview();
    webView.setDelegate(nullptr);
}
