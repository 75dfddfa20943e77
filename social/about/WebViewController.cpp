/*
 * Loads one address in a web view and counts the loads in progress to drive the app's shared
 * network activity indicator. Each start callback raises the count and each finish or failure
 * lowers it; the indicator goes on at the step from 0 to 1 and off at the step back to 0.
 * Appearing and disappearing change the indicator but not the count.
 */
#include "social/about/WebViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIApplication.h"

std::shared_ptr<WebViewController> WebViewController::createWithUrl(const std::string& url, const std::string& title) {
    auto screen = std::make_shared<WebViewController>();
    if (!screen->initWithUrl(url, title)) {
        return nullptr;
    }
    return screen;
}

bool WebViewController::initWithUrl(const std::string& url, const std::string& title) {
    if (!ZRViewController::init()) {
        return false;
    }
    mURL = pf::URL::create(url);
    setTitle(title);
    UIViewController_ZR::loadBackBarButtonItem(*this);
    return true;
}

void WebViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    mWebView = pf::UIView::create<pf::UIWebView>(bounds());
    mWebView->setBackgroundColor(gColorBackground);
    mWebView->setScalesPageToFit(true);
    // Set before the request goes out, so that its start callback is counted.
    mWebView->setDelegate(std::static_pointer_cast<WebViewController>(selfRef()));
    view()->addSubview(mWebView);
    if (mURL) {
        mWebView->loadRequest(pf::URLRequest(mURL, pf::URLRequestCachePolicy::UseProtocolCachePolicy, kTimeoutInterval));
    }
}

void WebViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    // viewWillDisappear hid the indicator without touching the count, so a load still running is
    // shown again here.
    if (mLoadingCount > 0) {
        pf::UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(true);
    }
}

void WebViewController::viewWillDisappear(bool animated) {
    ZRViewController::viewWillDisappear(animated);
    pf::UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void WebViewController::layoutSubviews() {
    if (mWebView) {
        mWebView->setFrame(bounds());
    }
}

void WebViewController::releaseUI() {
    if (mWebView) {
        // The delegate goes first, so that stopping the load cannot call back into a controller
        // being torn down. No callback is left to lower the count after that, which is why it is
        // zeroed below.
        mWebView->setDelegate(nullptr);
        mWebView->stopLoading();
        mWebView.reset();
    }
    mLoadingCount = 0;
    ZRViewController::releaseUI();
}

void WebViewController::webViewDidStartLoad(pf::UIWebView&) {
    if (mLoadingCount++ == 0) {
        pf::UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(true);
    }
}

void WebViewController::webViewDidFinishLoad(pf::UIWebView& webView) {
    // As a browser does, the screen is titled by the page's own title once it has one; until then (and for a page
    // without one) by the title it was made with.
    const std::string title = pageTitle(webView.stringByEvaluatingJavaScriptFromString("document.title"));
    if (!title.empty()) {
        setTitle(title);
    }
    loadFinished();
}

std::string WebViewController::pageTitle(const std::string& documentTitle) {
    // White space runs read as one blank, none at either end.
    std::string title;
    bool blank = false;
    for (char c : documentTitle) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            // A run before the first visible character leaves this false, and one at the end is
            // never written because no character follows it. For example, "  A \n B " becomes "A
            // B".
            blank = !title.empty();
            continue;
        }
        if (blank) {
            title += ' ';
            blank = false;
        }
        title += c;
    }
    return title;
}

void WebViewController::webViewDidFailLoadWithError(pf::UIWebView&, const std::shared_ptr<pf::Error>&) {
    loadFinished();
}

void WebViewController::loadFinished() {
    // An end without a counted start must not take the count below 0: the next start would then
    // not find 0 and would leave the indicator off.
    if (mLoadingCount <= 0) {
        return;
    }
    if (mLoadingCount-- == 1) {
        pf::UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(false);
    }
}
