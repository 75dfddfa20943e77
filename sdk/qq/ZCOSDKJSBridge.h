#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
class URL;
class UIWebView;
class UIWebViewDelegate;
} // namespace pf

class JsUpdateManager;
class QQApiMessage;
class QQBaseReq;
class ZCOSDKSRJSONWriter;
class ZozirovJSRunEnv;

// The bridge between the SDK's scripts in a hidden web view and native code: made once per web view, it loads the
// installed (and verified) script package into the view, evaluates the scripts' entry points for native callers,
// and keeps the objects that native code and script natives pass by key. One bridge is shared at a time.
//
// Every text put into a script statement is written as a script string literal (jsStringLiteral), so quotes,
// backslashes, line breaks and "</script>" reach the script unchanged and never run as script.
class ZCOSDKJSBridge : public std::enable_shared_from_this<ZCOSDKJSBridge> {
public:
    // Makes a bridge and makes it the shared instance, also when that failed.
    static void initializeWithUpdateManager(const std::shared_ptr<JsUpdateManager>& manager,
                                            const std::shared_ptr<pf::UIWebView>& webView,
                                            const std::shared_ptr<pf::URL>& url,
                                            const std::shared_ptr<pf::UIWebViewDelegate>& delegate);
    static std::shared_ptr<ZCOSDKJSBridge> shareInstance();

    static void addUserDictionary(const pf::Id& object, const std::string& key);
    static pf::Id getUserDictionary(const std::string& key);
    static void addResponseDictionary(const pf::Id& object, const std::string& key);
    static pf::Id getResponseDictionary(const std::string& key);

    // The text as a single-quoted script string literal, quotes included: every character that could end the
    // literal, break the line or close an HTML script element is written as an escape.
    static std::string jsStringLiteral(std::string_view text);

    // Clears the shared instance, then makes a bridge on the web view: nullptr when no verified package can be had
    // (the version state is then cleared when an installed package failed its check).
    static std::shared_ptr<ZCOSDKJSBridge>
    initWithUpdateManager(const std::shared_ptr<JsUpdateManager>& manager,
                          const std::shared_ptr<pf::UIWebView>& webView, const std::shared_ptr<pf::URL>& url,
                          const std::shared_ptr<pf::UIWebViewDelegate>& delegate);
    ~ZCOSDKJSBridge();

    // Evaluates the text unchanged; "" without a web view.
    std::string evaluateJavascript(const std::string& script);
    // Calls category.function(callback, callback) in the shared instance's web view; YES when it answers "true".
    // A category or function that is not a dotted name is refused.
    bool jsCall(const std::string& function, const std::string& category, const std::string& callback);
    std::string authorizeHandleURL(const std::string& url);
    std::string authorizeInit(const std::string& appId, const pf::Id& handler);
    std::string authorizeWithPermissions(const std::vector<std::string>& permissions);
    std::string setAccessToken(const std::string& token, const std::string& openID, double expirationDate);
    std::string JSgetUserInfo();
    std::string JSuserGetUserInfo();
    std::string nativeNetworkChanged(const std::string& status);
    std::shared_ptr<pf::Dictionary> dictionaryWithQuery(const std::string& query);
    // Hands a share to QQ to the script: the message goes to the pool under "shareToQQ_Message", its large data
    // to the share data store, and the rest as a JSON object to zozirov.share.shareMessageToQQ; answers the
    // script's result code.
    std::string shareMessageToQQ(const std::shared_ptr<QQApiMessage>& message);
    // Keeps the request in the pool under "shareToQQ_Request"; a SendMessageToQQReq is shared as a message of type
    // 5, anything else answers "-1".
    std::string shareToQQ(const std::shared_ptr<QQBaseReq>& request);

    void setPoolObject(const std::string& key, const pf::Id& object);
    pf::Id getPoolObject(const std::string& key) const;
    const std::map<std::string, pf::Id>& jsBridgeModulePool() const { return mJsBridgeModulePool; }
    const std::shared_ptr<ZozirovJSRunEnv>& JSRunEnv() const { return mJSRunEnv; }
    void setJSRunEnv(std::shared_ptr<ZozirovJSRunEnv> env) { mJSRunEnv = std::move(env); }
    std::shared_ptr<ZCOSDKSRJSONWriter> jsonWriter();
    void setJsonWriter(std::shared_ptr<ZCOSDKSRJSONWriter> writer) { mJsonWriter = std::move(writer); }
    const std::shared_ptr<pf::UIWebView>& webView() const { return mWebView; }
    const std::shared_ptr<JsUpdateManager>& jsUpdateManager() const { return mJsUpdateManager; }
    // The script files loaded at creation, in order.
    const std::vector<std::string>& loadedFiles() const { return mLoadedFiles; }

    void deinit();

private:
    std::shared_ptr<pf::UIWebView> mWebView;
    std::shared_ptr<JsUpdateManager> mJsUpdateManager;
    std::map<std::string, pf::Id> mJsBridgeModulePool;
    std::shared_ptr<ZCOSDKSRJSONWriter> mJsonWriter;
    std::shared_ptr<ZozirovJSRunEnv> mJSRunEnv;
    std::vector<std::string> mLoadedFiles;
};
