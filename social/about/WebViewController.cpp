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
    mWebView->setDelegate(std::static_pointer_cast<WebViewController>(selfRef()));
    view()->addSubview(mWebView);
    if (mURL) {
        mWebView->loadRequest(pf::URLRequest(mURL, pf::URLRequestCachePolicy::UseProtocolCachePolicy, kTimeoutInterval));
    }
}

void WebViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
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

void WebViewController::webViewDidFinishLoad(pf::UIWebView&) {
    loadFinished();
}

void WebViewController::webViewDidFailLoadWithError(pf::UIWebView&, const std::shared_ptr<pf::Error>&) {
    loadFinished();
}

void WebViewController::loadFinished() {
    if (mLoadingCount <= 0) {
        return;
    }
    if (mLoadingCount-- == 1) {
        pf::UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(false);
    }
}
