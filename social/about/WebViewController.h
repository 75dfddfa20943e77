#pragma once

#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"
#include "platform/web/UIWebView.h"

namespace pf {
class URL;
}

// A plain web page for one URL under a title. The page loads when the view does (the protocol's cache policy, a
// 30-second time-out); the status bar's network activity indicator shows while loads run and is hidden whenever
// the screen goes away. A page that fails stays blank. A loaded page with a title of its own (<title>, or what its
// scripts set) gives the screen its title, as a browser shows it.
class WebViewController : public ZRViewController, public pf::UIWebViewDelegate {
public:
    static constexpr double kTimeoutInterval = 30;

    // Null when the controller declines to be made; a URL that does not parse loads nothing.
    static std::shared_ptr<WebViewController> createWithUrl(const std::string& url, const std::string& title);
    bool initWithUrl(const std::string& url, const std::string& title);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void layoutSubviews() override;
    void releaseUI() override;

    void webViewDidStartLoad(pf::UIWebView& webView) override;
    void webViewDidFinishLoad(pf::UIWebView& webView) override;
    void webViewDidFailLoadWithError(pf::UIWebView& webView, const std::shared_ptr<pf::Error>& error) override;

    const std::shared_ptr<pf::URL>& url() const { return mURL; }
    pf::UIWebView* webView() const { return mWebView.get(); }
    int loadingCount() const { return mLoadingCount; }

    const char* className() const override { return "WebViewController"; }

    // The document's title as shown: white-space runs as one blank, trimmed.
    static std::string pageTitle(const std::string& documentTitle);

private:
    void loadFinished();

    std::shared_ptr<pf::URL> mURL;
    std::shared_ptr<pf::UIWebView> mWebView;
    int mLoadingCount = 0;
};
