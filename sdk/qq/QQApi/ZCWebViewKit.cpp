#include "sdk/qq/QQApi/ZCWebViewKit.h"

#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/net/URL.h"
#include "platform/net/URLErrors.h"
#include "platform/net/URLRequest.h"
#include "platform/web/UIWebView.h"

namespace {

std::mutex gWindowLock;
std::shared_ptr<ZCWebViewKitWindow> gWindow;

std::shared_ptr<ZCWebViewKitWindow> window() {
    std::lock_guard<std::mutex> guard(gWindowLock);
    return gWindow;
}

} // namespace

class ZCWebViewKit::PageDelegate : public pf::UIWebViewDelegate {
public:
    explicit PageDelegate(ZCWebViewKit& kit) : mKit(kit) {}

    bool webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView&, const pf::URLRequest& request,
                                                         pf::UIWebViewNavigationType type) override {
        auto delegate = mKit.delegate();
        return !delegate ||
               delegate->webViewKitShouldStartLoadWithRequestNavigationType(mKit, request, static_cast<int>(type));
    }
    void webViewDidFailLoadWithError(pf::UIWebView&, const std::shared_ptr<pf::Error>& error) override {
        mKit.mLastError = error;
        auto delegate = mKit.delegate();
        if (!delegate || !error) return;
        if (error->code() == -999) {
            delegate->webViewKitDidLoadWithContentError(mKit, error);
        } else if (error->code() == pf::kWebKitErrorFrameLoadInterrupted && error->domain() == pf::kWebKitErrorDomain) {
            return;
        } else {
            delegate->webViewKitDidLoadWithNetworkError(mKit, error);
        }
    }

private:
    ZCWebViewKit& mKit;
};

std::shared_ptr<ZCWebViewKit> ZCWebViewKit::create() {
    return std::make_shared<ZCWebViewKit>();
}

void ZCWebViewKit::setWindow(std::shared_ptr<ZCWebViewKitWindow> newWindow) {
    std::lock_guard<std::mutex> guard(gWindowLock);
    gWindow = std::move(newWindow);
}

ZCWebViewKit::~ZCWebViewKit() {
    if (mWebView) mWebView->setDelegate(nullptr);
}

void ZCWebViewKit::initWithUrl(const std::string& url, const std::string& webTitle,
                               const std::shared_ptr<ZCWebViewKitDelegate>& delegate) {
    mRequestUrl = url;
    mWebTitle = webTitle;
    mDelegate = delegate;
}

bool ZCWebViewKit::open() {
    if (!mWebView) {
        mWebView = pf::UIView::create<pf::UIWebView>();
        mPageDelegate = std::make_shared<PageDelegate>(*this);
        mWebView->setDelegate(mPageDelegate);
    }
    mOpen = true;
    if (auto shown = window()) shown->show(*this);
    loadPage();
    return true;
}

void ZCWebViewKit::loadURL(const std::string& url, const std::string& webTitle,
                           const std::shared_ptr<ZCWebViewKitDelegate>& delegate) {
    initWithUrl(url, webTitle, delegate);
    if (mWebView) {
        loadPage();
    } else {
        open();
    }
}

void ZCWebViewKit::doClose() {
    if (!mOpen) return;
    mOpen = false;
    if (mWebView) mWebView->stopLoading();
    if (auto delegate = this->delegate()) delegate->webViewKitDidFinishedWithError(*this, mLastError);
    if (auto shown = window()) shown->close(*this);
}

void ZCWebViewKit::loadPage() {
    auto url = pf::URL::create(mRequestUrl);
    if (!mWebView || !url) return;
    if (url->host() == "localhost" && url->lastPathComponent() == "local.html") {
        std::string path = pf::percentUnescape(url->path()).value_or(url->path());
        std::string html = pf::FileUtil::readFile(path).value_or("");
        std::string domain = pf::Bundle::main()->infoString(kZCWebDomainInfoKey);
        mWebView->loadHTMLStringBaseURL(html, pf::URL::create("http://" + domain + "/?" + url->query()));
        return;
    }
    mWebView->loadRequest(pf::URLRequest(url, pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 30));
}
