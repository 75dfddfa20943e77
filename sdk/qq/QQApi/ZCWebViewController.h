#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIViewController.h"
#include "platform/web/UIWebView.h"

namespace pf {
class Error;
class UIActivityIndicatorView;
} // namespace pf

class ZCWebViewController;

// What the SDK's page tells and asks the kit that shows it. Every operation is optional: without an answer a load
// starts and the page turns.
class ZCWebViewControllerDelegate {
public:
    virtual ~ZCWebViewControllerDelegate() = default;
    virtual void webViewControllerDidCloseWithLastError(ZCWebViewController&, const std::shared_ptr<pf::Error>&) {}
    virtual void webViewControllerDidFailLoadWithError(ZCWebViewController&, const std::shared_ptr<pf::Error>&) {}
    virtual bool webViewControllerShouldStartLoadWithRequestNavigationType(ZCWebViewController&, const pf::URLRequest&,
                                                                           int) {
        return true;
    }
    virtual bool webViewControllerShouldAutorotateToInterfaceOrientation(ZCWebViewController&,
                                                                         pf::UIInterfaceOrientation) {
        return true;
    }
};

// Info key of the web domain the local page's base address is made of.
inline constexpr const char* kZCWebDomainInfoKey = "ZozirovQQWebDomain";

// A web page of the SDK: a web view filling the view and a grey activity indicator centred on it while the page
// loads. The local page ("local.html" on "localhost") is read from its file and loaded with the web domain's root
// as base (and the local address's query); other pages load with a 30-second time-out, the local cache ignored.
// When no title is given the page's own title is taken once it has loaded.
class ZCWebViewController : public pf::UIViewController, public pf::UIWebViewDelegate {
public:
    static std::shared_ptr<ZCWebViewController> create();
    ~ZCWebViewController() override;

    void loadURL();
    void stopLoad();
    // Ends the page: finished, the delegate told with the last error, then dropped.
    void doClose();

    const std::shared_ptr<pf::UIWebView>& webview() const { return mWebview; }
    const std::shared_ptr<pf::UIActivityIndicatorView>& activityIndicatorView() const { return mActivityIndicatorView; }
    const std::string& webTitle() const { return mWebTitle; }
    void setWebTitle(const std::string& title) { mWebTitle = title; }
    const std::string& requestURLStr() const { return mRequestURLStr; }
    void setRequestURLStr(const std::string& url) { mRequestURLStr = url; }
    const std::shared_ptr<pf::Error>& error() const { return mError; }
    std::shared_ptr<ZCWebViewControllerDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZCWebViewControllerDelegate>& delegate) { mDelegate = delegate; }
    bool finished() const { return mFinished; }

    // Whether the address is the SDK's local page.
    static bool isLocalPage(const std::string& url);

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const override;
    const char* className() const override { return "ZCWebViewController"; }

    bool webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView&, const pf::URLRequest& request,
                                                         pf::UIWebViewNavigationType type) override;
    void webViewDidStartLoad(pf::UIWebView&) override;
    void webViewDidFinishLoad(pf::UIWebView&) override;
    void webViewDidFailLoadWithError(pf::UIWebView&, const std::shared_ptr<pf::Error>& error) override;

private:
    void tellClosed();

    std::shared_ptr<pf::UIWebView> mWebview;
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
    std::string mWebTitle;
    std::string mRequestURLStr;
    std::shared_ptr<pf::Error> mError;
    std::weak_ptr<ZCWebViewControllerDelegate> mDelegate;
    bool mFinished = false;
};
