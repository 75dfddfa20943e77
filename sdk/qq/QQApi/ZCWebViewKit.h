#pragma once

#include <memory>
#include <string>

namespace pf {
class Error;
class URLRequest;
class UIWebView;
} // namespace pf

class ZCWebViewKit;

// What the SDK web window tells and asks its delegate. Every operation is optional; a delegate that does not
// decide loads lets them all start.
class ZCWebViewKitDelegate {
public:
    virtual ~ZCWebViewKitDelegate() = default;
    virtual void webViewKitDidFinishedWithError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) {}
    virtual void webViewKitDidLoadWithContentError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) {}
    virtual void webViewKitDidLoadWithNetworkError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) {}
    virtual bool webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit&, const pf::URLRequest&, int) {
        return true;
    }
};

// The window the web page is shown in, supplied by the screens of the SDK; without one the page loads headless.
class ZCWebViewKitWindow {
public:
    virtual ~ZCWebViewKitWindow() = default;
    virtual void show(ZCWebViewKit& kit) = 0;
    virtual void close(ZCWebViewKit& kit) = 0;
};

// Info key of the web domain the local page's base address is made of.
inline constexpr const char* kZCWebDomainInfoKey = "ZozirovQQWebDomain";

// The SDK's web window: a page in a web view of its own. The local page ("local.html" on "localhost") is read from
// its file and loaded with the web domain's address as base; other pages load with a 30-second time-out and the
// local cache ignored. Navigations are asked of the delegate; a cancelled load (-999) is a content error, an
// interrupted frame load (102) is ignored, other failures are network errors.
class ZCWebViewKit : public std::enable_shared_from_this<ZCWebViewKit> {
public:
    static std::shared_ptr<ZCWebViewKit> create();
    static void setWindow(std::shared_ptr<ZCWebViewKitWindow> window);
    virtual ~ZCWebViewKit();

    void initWithUrl(const std::string& url, const std::string& webTitle,
                     const std::shared_ptr<ZCWebViewKitDelegate>& delegate);
    virtual bool open();
    virtual void loadURL(const std::string& url, const std::string& webTitle,
                         const std::shared_ptr<ZCWebViewKitDelegate>& delegate);
    virtual void doClose();

    bool isOpen() const { return mOpen; }
    const std::string& requestUrl() const { return mRequestUrl; }
    const std::string& webTitle() const { return mWebTitle; }
    std::shared_ptr<ZCWebViewKitDelegate> delegate() const { return mDelegate.lock(); }
    const std::shared_ptr<pf::UIWebView>& webView() const { return mWebView; }
    const std::shared_ptr<pf::Error>& lastError() const { return mLastError; }

private:
    class PageDelegate;
    void loadPage();

    std::string mRequestUrl;
    std::string mWebTitle;
    std::weak_ptr<ZCWebViewKitDelegate> mDelegate;
    std::shared_ptr<pf::UIWebView> mWebView;
    std::shared_ptr<PageDelegate> mPageDelegate;
    std::shared_ptr<pf::Error> mLastError;
    bool mOpen = false;
};
