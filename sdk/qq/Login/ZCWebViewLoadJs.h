#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/web/UIWebView.h"

// Info key of the QZone web domain (a host, with ":port" where it is not the default one).
inline constexpr const char* kZCQZoneWebDomainInfoKey = "ZozirovQZoneWebDomain";

// Writes the encrypted token of an app login into the web storage of the QZone web domain: a zero-sized web view of
// its own loads the domain's root page, and every navigation to a page of that domain stores the value, encoded
// with encodeURIComponent, under "<open id>_<application id>" in the page's local storage. Both are written into
// the script as string literals. One instance for the process, made on first use.
class ZCWebViewLoadJs : public pf::UIWebViewDelegate, public std::enable_shared_from_this<ZCWebViewLoadJs> {
public:
    static std::shared_ptr<ZCWebViewLoadJs> getInstance();
    static void clear();

    ~ZCWebViewLoadJs() override;

    // Nothing unless all three are present.
    void loadJS(const std::optional<std::string>& appId, const std::optional<std::string>& openId,
                const std::optional<std::string>& key);

    // The host part of the QZone web domain setting (a host, with ":port" where it is not the default one), and its
    // root page.
    static std::string qzoneHost();
    static std::string qzoneRootPage();

    const std::shared_ptr<pf::UIWebView>& webView() const { return mWebView; }

    void webViewDidStartLoad(pf::UIWebView&) override {}
    void webViewDidFinishLoad(pf::UIWebView& webView) override;
    void webViewDidFailLoadWithError(pf::UIWebView& webView, const std::shared_ptr<pf::Error>& error) override;
    bool webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView& webView, const pf::URLRequest& request,
                                                         pf::UIWebViewNavigationType type) override;

private:
    void dropWebView();

    std::string mKey;
    std::string mOpenId;
    std::string mAppId;
    std::shared_ptr<pf::UIWebView> mWebView;
};
