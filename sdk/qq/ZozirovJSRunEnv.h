#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/UIWebView.h"
#include "sdk/qq/ZozirovNativeTarget.h"

namespace pf {
class URL;
}

class ZozirovJSObject;
class ZozirovMethodDescription;

// Scheme of the loads through which the script calls native methods.
inline constexpr const char* kZozirovJSBridgeScheme = "zozirovjsbridge";

// The web view's delegate that turns script calls into native calls: a load of
// zozirovjsbridge://<namespace>/<function>?p0=...&p1=...& reaches the method registered under that namespace and
// function name, with the query values converted by the method's argument type codes; the result, converted by its
// return type code, is handed back to the script through SendCmd.setReturnValue. Every other load and every load
// event goes to the owner's delegate.
class ZozirovJSRunEnv : public pf::UIWebViewDelegate, public std::enable_shared_from_this<ZozirovJSRunEnv> {
public:
    // nullptr without a web view. Becomes the web view's delegate; the URL is not used.
    static std::shared_ptr<ZozirovJSRunEnv> initWithWebView(const std::shared_ptr<pf::UIWebView>& webView,
                                                            const std::shared_ptr<pf::URL>& requestURL,
                                                            const std::shared_ptr<pf::UIWebViewDelegate>& delegate);

    const std::shared_ptr<pf::UIWebView>& webview() const { return mWebview; }
    std::shared_ptr<pf::UIWebViewDelegate> theDelegate() const { return mTheDelegate.lock(); }
    const std::map<std::string, std::shared_ptr<ZozirovJSObject>>& nativeObjPool() const { return mNativeObjPool; }

    // Publishes the object's namespace and functions to the script; NO for an incomplete object.
    bool registNativeObj(const std::shared_ptr<ZozirovJSObject>& object);
    bool removeRegistObjForKey(const std::string& key);

    bool webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView& webView, const pf::URLRequest& request,
                                                         pf::UIWebViewNavigationType type) override;
    void webViewDidStartLoad(pf::UIWebView& webView) override;
    void webViewDidFinishLoad(pf::UIWebView& webView) override;
    void webViewDidFailLoadWithError(pf::UIWebView& webView, const std::shared_ptr<pf::Error>& error) override;

    // The values of a query ("a=1&b=2" gives 1, 2), in query order, still escaped.
    static std::vector<std::string> parseQueryParams(const std::string& query);
    static std::shared_ptr<ZozirovMethodDescription> findMethodIn(const ZozirovJSObject& object,
                                                                  const std::string& key);
    // An argument converted by its type code from the decoded query value (nothing: nil).
    ZozirovJSValue convertArgument(int code, const std::optional<std::string>& value) const;
    // A result as the text handed back to the script; nothing for "(null)".
    static std::optional<std::string> convertResult(int code, const ZozirovJSValue& value);
    static std::optional<std::string> dicToJson(const pf::Id& dictionary);
    static pf::Id jsonToDic(const std::optional<std::string>& text);
    static pf::Id jsArrayToNSArray(const std::optional<std::string>& text);

private:
    bool dispatch(const std::string& url);

    std::shared_ptr<pf::UIWebView> mWebview;
    std::weak_ptr<pf::UIWebViewDelegate> mTheDelegate;
    std::map<std::string, std::shared_ptr<ZozirovJSObject>> mNativeObjPool;
};
