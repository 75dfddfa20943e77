/*
 * Links the script with the native side. jsRegister publishes native objects under script
 * namespaces, and their methods reach this session through weak pointers. An HTTP call from the
 * script runs natively; its reply is parked in the bridge under the callback name, the script is
 * told, and it calls an httpJsResponse method that fetches the reply and delivers it. Open-API
 * calls go the other way: parameters are parked under the callback name and a script function is
 * run. Calls sent for the script or for a ZCAPIRequest stay in mApiRequests by sequence number
 * until they are answered or cancelled.
 */
#include <algorithm>
#include <cctype>

#include "platform/base/RunLoop.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "sdk/qq/DidovadOvovUdo_IOS/CGIParamsWrap/ZCAPIRequest.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCDataReport.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCOpenSDKErrorUtil.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZXAppidConvert.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/Login/OpenApi.h"
#include "sdk/qq/Login/SetUserHeaderImageUiKit.h"
#include "sdk/qq/Login/ZCUiKit.h"
#include "sdk/qq/Login/ZozirovOAuth.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/Share/JSQQApi.h"
#include "sdk/qq/Share/ZozirovDataMgr.h"
#include "sdk/qq/Share/ZozirovPoolObject.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/ZCOSDKJSBridgeTools.h"
#include "sdk/qq/ZozirovJSObject.h"
#include "sdk/qq/ZozirovJSRunEnv.h"
#include "sdk/qq/ZozirovNativeTarget.h"

namespace {

using Args = const std::vector<ZozirovJSValue>&;

// Script arguments may be too few or of another type; both cases give null, which the called
// methods have to accept.
std::shared_ptr<pf::Dictionary> dictionaryAt(Args arguments, size_t index) {
    return index < arguments.size() ? pf::as<pf::Dictionary>(arguments[index].object) : nullptr;
}

// Gives text only for a text object. A number or a missing argument gives nullopt, which is not
// the same as an empty text.
std::optional<std::string> textAt(Args arguments, size_t index) {
    if (index >= arguments.size()) return std::nullopt;
    if (auto text = pf::as<pf::String>(arguments[index].object)) return text->utf8();
    return std::nullopt;
}

// Unlike textForKey it tells a missing entry from an empty one, and a value that is not text
// counts as missing.
std::optional<std::string> textFor(const std::shared_ptr<pf::Dictionary>& dictionary, std::string_view key) {
    if (!dictionary) return std::nullopt;
    if (auto text = pf::as<pf::String>(dictionary->objectForKey(key))) return text->utf8();
    return std::nullopt;
}

// The result is never null: without a source, or if the copy fails, it is an empty dictionary.
// Callers may add to it without changing the original.
std::shared_ptr<pf::MutableDictionary> mutableCopyOf(const std::shared_ptr<pf::Dictionary>& dictionary) {
    if (!dictionary) return pf::MutableDictionary::create();
    auto copy = pf::as<pf::MutableDictionary>(dictionary->mutableCopy());
    return copy ? copy : pf::MutableDictionary::create();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Goes on after the inserted text, so that a replacement is not searched again. The searched
    // text must not be empty, as it would be found at every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The namespace "openUi": the scheme test of the QQ and QZone sides.
std::shared_ptr<ZozirovNativeTarget> openUiTarget() {
    // Both script names of this namespace, getQQInfo and getQZoneInfo, lead to the one method set
    // here.
    auto target = ZozirovNativeTarget::create();
    target->setMethod("jsIsRegistSchemeInfoPlistFile:",
                      [](Args a) { return textValue(ZcApiTool::jsIsRegistSchemeInfoPlistFile(dictionaryAt(a, 0))); });
    return target;
}

// The namespace "sdk_reportUtils": the data report's script entry points.
std::shared_ptr<ZozirovNativeTarget> reportTarget() {
    // In these methods a missing text argument becomes an empty text, and a method without a
    // result returns an empty script value.
    auto target = ZozirovNativeTarget::create();
    target->setMethod("js_ztaStart:", [](Args a) {
        ZCDataReport::js_ztaStart(textAt(a, 0).value_or(""));
        return ZozirovJSValue{};
    });
    target->setMethod("js_ztaSetEnable:", [](Args a) {
        // A call without an argument counts as false and switches reporting off.
        ZCDataReport::js_ztaSetEnable(!a.empty() && a[0].boolean);
        return ZozirovJSValue{};
    });
    target->setMethod("js_ztaReportApi:arrayStr:", [](Args a) {
        ZCDataReport::js_ztaReportApi(textAt(a, 0).value_or(""), textAt(a, 1).value_or(""));
        return ZozirovJSValue{};
    });
    target->setMethod("js_ztaSetAccount:", [](Args a) {
        ZCDataReport::js_ztaSetAccount(textAt(a, 0).value_or(""));
        return ZozirovJSValue{};
    });
    target->setMethod("js_reportData", [](Args) { return booleanValue(ZCDataReport::js_reportData()); });
    target->setMethod("js_reportDataWithTime",
                      [](Args) { return booleanValue(ZCDataReport::js_reportDataWithTime()); });
    target->setMethod("js_trackCustomKVEvent:props:", [](Args a) {
        ZCDataReport::js_trackCustomKVEvent(textAt(a, 0).value_or(""), dictionaryAt(a, 1));
        return ZozirovJSValue{};
    });
    target->setMethod("js_trackCustomBeginKVEvent:props:", [](Args a) {
        ZCDataReport::js_trackCustomBeginKVEvent(textAt(a, 0).value_or(""), dictionaryAt(a, 1));
        return ZozirovJSValue{};
    });
    return target;
}

} // namespace

// --- registration

std::shared_ptr<ZozirovNativeTarget> ZozirovOAuth::oauthTarget() {
    // Built once and then shared, so registering again after a new script setup uses the same
    // target.
    if (mOauthTarget) return mOauthTarget;
    // The session owns the target and the target owns these functions; a strong pointer in them
    // would make the session keep itself alive.
    std::weak_ptr<ZozirovOAuth> weak = weak_from_this();
    auto target = ZozirovNativeTarget::create();
    // Each method reaches the session while it lives.
    auto on = [weak](auto call) {
        return [weak, call](Args a) {
            // Locked for the length of the call, so the session cannot go away while the method
            // runs. Once it is gone, the script gets an empty value.
            auto self = weak.lock();
            return self ? call(*self, a) : ZozirovJSValue{};
        };
    };
    // Gives a method without a result the shape that the wrapper above expects, by returning an
    // empty value after the call. Methods with a result are passed to the wrapper directly.
    auto nothing = [](auto call) {
        return [call](ZozirovOAuth& self, Args a) {
            call(self, a);
            return ZozirovJSValue{};
        };
    };
    target->setMethod("httpGet:", on(nothing([](ZozirovOAuth& s, Args a) { s.httpGet(dictionaryAt(a, 0)); })));
    target->setMethod("httpPost:", on(nothing([](ZozirovOAuth& s, Args a) { s.httpPost(dictionaryAt(a, 0)); })));
    target->setMethod("convertAppIdJs:",
                      on([](ZozirovOAuth& s, Args a) { return textValue(s.convertAppIdJs(dictionaryAt(a, 0))); }));
    target->setMethod("registQQAPIWithQQAppId:",
                      on(nothing([](ZozirovOAuth& s, Args a) { s.registQQAPIWithQQAppId(dictionaryAt(a, 0)); })));
    target->setMethod("authorizeInappWithParams:", on([](ZozirovOAuth& s, Args a) {
                          return textValue(s.authorizeInappWithParams(dictionaryAt(a, 0)));
                      }));
    target->setMethod("authorizeInWebviewKitWithParams:", on([](ZozirovOAuth& s, Args a) {
                          return booleanValue(s.authorizeInWebviewKitWithParams(dictionaryAt(a, 0)));
                      }));
    target->setMethod("jsCallHandleOpenUrlByOpenApi:", on([](ZozirovOAuth& s, Args a) {
                          return textValue(s.jsCallHandleOpenUrlByOpenApi(dictionaryAt(a, 0)));
                      }));
    target->setMethod("jsCallHandleOpenURLByOAuth:", on([](ZozirovOAuth& s, Args a) {
                          return textValue(s.jsCallHandleOpenURLByOAuth(dictionaryAt(a, 0)));
                      }));
    target->setMethod("httpJsResponseCallback:",
                      on(nothing([](ZozirovOAuth& s, Args a) { s.httpJsResponseCallback(dictionaryAt(a, 0)); })));
    target->setMethod("httpJsResponseCallbackType2:",
                      on(nothing([](ZozirovOAuth& s, Args a) { s.httpJsResponseCallbackType2(dictionaryAt(a, 0)); })));
    // The status text this method returns is dropped here, so the script gets an empty value. The
    // same holds for httpJsResponseNotShowCallbackUserInfo: below.
    target->setMethod("httpJsResponseCallbackType3:",
                      on(nothing([](ZozirovOAuth& s, Args a) { s.httpJsResponseCallbackType3(dictionaryAt(a, 0)); })));
    target->setMethod("httpJsResponseCallbackUserInfo:", on(nothing([](ZozirovOAuth& s, Args a) {
                          s.httpJsResponseCallbackUserInfo(dictionaryAt(a, 0));
                      })));
    target->setMethod("httpJsResponseNotShowCallbackUserInfo:", on(nothing([](ZozirovOAuth& s, Args a) {
                          s.httpJsResponseNotShowCallbackUserInfo(dictionaryAt(a, 0));
                      })));
    target->setMethod("sendStoryImple:",
                      on([](ZozirovOAuth& s, Args a) { return textValue(s.sendStoryImple(dictionaryAt(a, 0))); }));
    target->setMethod("openNativeWebView:title:", on([](ZozirovOAuth& s, Args a) {
                          return booleanValue(s.openNativeWebView(textAt(a, 0), textAt(a, 1)));
                      }));
    target->setMethod("closeNativeWebView", on(nothing([](ZozirovOAuth& s, Args) { s.closeNativeWebView(); })));
    mOauthTarget = target;
    return target;
}

void ZozirovOAuth::jsRegister() {
    auto bridge = ZCOSDKJSBridge::shareInstance();
    // Without a bridge or its run environment there is nowhere to register, so the call ends
    // before any target is built or replaced.
    if (!bridge || !bridge->JSRunEnv()) return;
    auto env = bridge->JSRunEnv();
    auto openApi = OpenApi::nativeTarget();
    auto openUi = openUiTarget();
    auto log = ZCOSDKJSBridgeTools::nativeTarget();
    auto nativeApi = JSQQApi::nativeTarget();
    auto report = reportTarget();
    auto dataMgr = ZozirovDataMgr::nativeTarget();
    // Keeps the targets alive for as long as the session, or until the next registration replaces
    // the whole list. The oauth target is not in it because mOauthTarget holds that one.
    mNativeTargets = {openApi, openUi, log, nativeApi, report, dataMgr};

    // Each row starts with the name the script calls, followed by the name given to setMethod. The
    // second must match the target's name exactly, colons included, so a renamed method has to be
    // changed in both places.
    env->registNativeObj(ZozirovJSObject::withMethods(
        oauthTarget(), "oauth",
        {
            {"httpGet", "httpGet:", 9, {2, 0}},
            {"httpPost", "httpPost:", 9, {2, 0}},
            {"convertAppIdJs", "convertAppIdJs:", 1, {2, 0}},
            {"registQQAPIWithQQAppId", "registQQAPIWithQQAppId:", 9, {2, 0}},
            {"authorizeInappWithParams", "authorizeInappWithParams:", 1, {2, 0}},
            {"authorizeInWebviewKitWithParams", "authorizeInWebviewKitWithParams:", 4, {2, 0}},
            {"jsCallHandleOpenUrlByOpenApi", "jsCallHandleOpenUrlByOpenApi:", 1, {2, 0}},
            {"jsCallHandleOpenURLByOAuth", "jsCallHandleOpenURLByOAuth:", 1, {2, 0}},
            {"httpJsResponseCallback", "httpJsResponseCallback:", 9, {2, 0}},
            {"httpJsResponseCallbackType2", "httpJsResponseCallbackType2:", 9, {2, 0}},
            {"httpJsResponseCallbackType3", "httpJsResponseCallbackType3:", 9, {2, 0}},
            {"httpJsResponseCallbackUserInfo", "httpJsResponseCallbackUserInfo:", 9, {2, 0}},
            {"httpJsResponseNotShowCallbackUserInfo", "httpJsResponseNotShowCallbackUserInfo:", 9, {2, 0}},
            {"sendStoryImple", "sendStoryImple:", 1, {2, 0}},
            {"openNativeWebView", "openNativeWebView:title:", 4, {1, 1, 0}},
            {"closeNativeWebView", "closeNativeWebView", 9, {0}},
        }));
    // Two script names share one native method, so what is tested depends on the dictionary the
    // script passes and not on the name it calls.
    env->registNativeObj(ZozirovJSObject::withMethods(openUi, "openUi",
                                                      {
                                                          {"getQQInfo", "jsIsRegistSchemeInfoPlistFile:", 1, {2, 0}},
                                                          {"getQZoneInfo", "jsIsRegistSchemeInfoPlistFile:", 1, {2, 0}},
                                                      }));
    env->registNativeObj(OpenApi::openApiObject(openApi));
    // All five names lead to the same native method with two arguments.
    env->registNativeObj(ZozirovJSObject::withMethods(log, "log",
                                                      {
                                                          {"d", "jsLog:with:", 1, {1, 1, 0}},
                                                          {"e", "jsLog:with:", 1, {1, 1, 0}},
                                                          {"v", "jsLog:with:", 1, {1, 1, 0}},
                                                          {"w", "jsLog:with:", 1, {1, 1, 0}},
                                                          {"i", "jsLog:with:", 1, {1, 1, 0}},
                                                      }));
    env->registNativeObj(JSQQApi::jsObject(nativeApi));
    // Not a repeat of the earlier line: this function differs from openApiObject by one capital
    // letter. Both objects work on the same openApi target.
    env->registNativeObj(OpenApi::openapiObject(openApi));
    // The namespace comes from ZCDataReport, and the first column must keep its exact spelling,
    // since a script finds a method by that name.
    env->registNativeObj(ZozirovJSObject::withMethods(
        report, ZCDataReport::kScriptNamespace,
        {
            {"startQQ4Connect", "js_ztaStart:", 9, {1, 0}},
            {"ztaSetEnable", "js_ztaSetEnable:", 9, {4, 0}},
            {"trackCustomEvent", "js_ztaReportApi:arrayStr:", 9, {1, 1, 0}},
            {"reportQQ", "js_ztaSetAccount:", 9, {1, 0}},
            {"reportData", "js_reportData", 4, {0}},
            {"reportDataWithTime", "js_reportDataWithTime", 4, {0}},
            {"trackCustomKVEvent", "js_trackCustomKVEvent:props:", 9, {1, 2, 0}},
            {"trackCustomBeginKVEventt", "js_trackCustomBeginKVEvent:props:", 9, {1, 2, 0}},
        }));
    env->registNativeObj(ZozirovDataMgr::jsObject(dataMgr));
    // The script's open-API calls go to the deployment's mobile endpoint.
    std::string endpoint = ZCLoginSettings::mobileEndpoint();
    // An empty endpoint leaves the script's own base address as it is. The script text tests for
    // zozirov.api first, so it does nothing where that object has not been loaded.
    if (!endpoint.empty()) {
        bridge->evaluateJavascript(
            "if (window.zozirov && zozirov.api) zozirov.api.base = " + ZCOSDKJSBridge::jsStringLiteral(endpoint) + ";");
    }
}

// --- the script's HTTP calls

void ZozirovOAuth::httpGet(const std::shared_ptr<pf::Dictionary>& params) {
    startScriptHttpCall(params, "GET");
}

void ZozirovOAuth::httpPost(const std::shared_ptr<pf::Dictionary>& params) {
    startScriptHttpCall(params, "POST");
}

// Common path of the script's GET and POST calls. The reply does not return to the script
// directly; localHttpCallback parks it and then calls the script.
void ZozirovOAuth::startScriptHttpCall(const std::shared_ptr<pf::Dictionary>& params, const std::string& method) {
    if (!params) return;
    std::shared_ptr<pf::MutableDictionary> parameters;
    // A GET carries its parameters inline. A POST carries only a key, under which scriptCall
    // parked the parameters in the bridge; an unknown or missing key gives an empty set.
    if (method == "GET") {
        parameters = mutableCopyOf(params->dictionaryForKey("params"));
    } else {
        auto key = textFor(params, "key");
        parameters = mutableCopyOf(key ? pf::as<pf::Dictionary>(ZCOSDKJSBridge::getUserDictionary(*key)) : nullptr);
    }
    std::weak_ptr<ZozirovOAuth> weak = weak_from_this();
    auto call = APIBase::initWithTarget(
        shared_from_this(),
        [weak](const std::shared_ptr<APIResponse>& response) {
            if (auto self = weak.lock()) self->localHttpCallback(response);
        },
        method, nullptr);
    // The sequence number as text, "12" for call 12, is the key in both tables, and the reply's
    // number leads back to it. Both entries are made before openUrl, so that a reply arriving
    // during the send finds them.
    const std::string key = std::to_string(call->seq());
    mApiRequests[key] = call;
    // A call without a callback name is filed with an empty one, so its reply is still found and
    // parked.
    mCallbacks[key] = textFor(params, "callback").value_or("");
    call->openUrl(textFor(params, "url").value_or(""), textFor(params, "accesstoken"), textFor(params, "openid"),
                  textFor(params, "appid"), parameters);
}

void ZozirovOAuth::localHttpCallback(const std::shared_ptr<APIResponse>& response) {
    if (!response) return;
    // A reply whose number has no callback entry was either answered already or not sent by the
    // script, and is ignored.
    auto entry = mCallbacks.find(std::to_string(response->seq()));
    if (entry == mCallbacks.end()) return;
    const std::string callback = entry->second;
    // Only the callback name goes now. The call stays in mApiRequests until the script returns
    // through one of the httpJsResponse methods, which delete it.
    mCallbacks.erase(entry);
    // Must come before the script is told, because the script may ask for the reply at once. The
    // reply is boxed to fit a store of platform objects.
    ZCOSDKJSBridge::addResponseDictionary(ZozirovPoolObject<APIResponse>::box(response), callback);
    if (auto bridge = ZCOSDKJSBridge::shareInstance()) {
        std::string literal = ZCOSDKJSBridge::jsStringLiteral(callback);
        // The same name is passed twice, since it is both the key of the parked reply and the name
        // of the callback to run.
        bridge->evaluateJavascript("zozirov.result.httpResponse(" + literal + ", " + literal + ")");
    }
}

// Finds the reply that localHttpCallback parked, by the key the script passes back. A missing key
// gives null, and the callers below stop there.
std::shared_ptr<APIResponse> ZozirovOAuth::parkedReply(const std::shared_ptr<pf::Dictionary>& params) {
    auto key = textFor(params, "key");
    if (!key) return nullptr;
    return ZozirovPoolObject<APIResponse>::unbox(ZCOSDKJSBridge::getResponseDictionary(*key));
}

void ZozirovOAuth::httpJsResponseCallback(const std::shared_ptr<pf::Dictionary>& params) {
    auto reply = parkedReply(params);
    if (!reply) return;
    // The call is finished whether or not the delegate takes the reply, so it leaves the table
    // before the delegate is looked at.
    deleteAPIRequestBySeq(std::to_string(reply->seq()));
    auto selector = textFor(params, "callback");
    auto delegate = sessionDelegate();
    // The selector name comes from the script, so it is used only if the delegate answers to it.
    if (selector && delegate && delegate->respondsToSelector(*selector))
        delegate->performResponseSelector(*selector, reply);
}

void ZozirovOAuth::httpJsResponseCallbackType2(const std::shared_ptr<pf::Dictionary>& params) {
    auto reply = parkedReply(params);
    if (!reply) return;
    deleteAPIRequestBySeq(std::to_string(reply->seq()));
    auto selector = textFor(params, "callback");
    auto delegate = sessionDelegate();
    if (!selector || !delegate || !delegate->respondsToSelector(*selector)) return;
    // A reply with code 0 is converted before the delegate sees it, which is the difference from
    // httpJsResponseCallback. The conversion is skipped when there is nobody to deliver to.
    if (reply->retCode() == 0) ZCOpenSDKErrorUtil::apiResponseConvert(*reply);
    delegate->performResponseSelector(*selector, reply);
}

std::optional<std::string> ZozirovOAuth::httpJsResponseCallbackType3(const std::shared_ptr<pf::Dictionary>& params) {
    auto reply = parkedReply(params);
    // The returned text tells the outcome: "shibai" when nothing was delivered, "chenggong" once
    // the delegate has had the reply.
    if (!reply) return "shibai";
    // The request is expected under this fixed name in the bridge's store; without it there is
    // nothing to hand the delegate along with the reply.
    auto request = pf::as<ZCAPIRequest>(ZCOSDKJSBridge::getUserDictionary("onCGIRequestDidResponse:"));
    deleteAPIRequestBySeq(std::to_string(reply->seq()));
    auto delegate = sessionDelegate();
    // The session delegate receives the reply only if it is also a ZCAPIRequestDelegate; the cast
    // gives null if not, and the call ends with "shibai".
    auto receiver = std::dynamic_pointer_cast<ZCAPIRequestDelegate>(delegate);
    if (!request || !receiver || !delegate->respondsToSelector("cgiRequest:didResponse:")) return "shibai";
    if (reply->retCode() == 0) ZCOpenSDKErrorUtil::apiResponseConvert(*reply);
    receiver->cgiRequestDidResponse(*request, reply);
    return "chenggong";
}

// Stores the nickname of a successful reply; YES when it did.
bool ZozirovOAuth::userInfoReply(const std::shared_ptr<APIResponse>& reply) {
    // A false result leaves the stored nickname unchanged, whether the code was not 0, the reply
    // had no JSON or the nickname was not text.
    if (reply->retCode() != 0 || !reply->jsonResponse()) return false;
    auto nick = pf::as<pf::String>(reply->jsonResponse()->objectForKey("nickname"));
    if (!nick) return false;
    // The replacement returns a value for any text it is given, so after a true result mUserNick
    // is set and callers may dereference it.
    mUserNick = stringByZCOSDKReplacingHtmlEscapes(nick->utf8());
    return true;
}

void ZozirovOAuth::httpJsResponseCallbackUserInfo(const std::shared_ptr<pf::Dictionary>& params) {
    auto reply = parkedReply(params);
    if (!reply) return;
    deleteAPIRequestBySeq(std::to_string(reply->seq()));
    auto bridge = ZCOSDKJSBridge::shareInstance();
    // Decides where the reply goes: to the session delegate if the app asked for the user info,
    // otherwise to the header image window as a nickname.
    const bool askedByApp = bridge && bridge->JSuserGetUserInfo() == "true";
    // userInfoReply has to stand first. It stores the nickname as a side effect, and with the
    // tests swapped a reply the app asked for would leave it unstored.
    if (userInfoReply(reply) && !askedByApp) {
        if (mSetUserHeaderImageKit)
            mSetUserHeaderImageKit->setViewControllerData(
                pf::Dictionary::create({{"nick", pf::String::create(*mUserNick)}}));
        return;
    }
    // The app gets its reply whether it succeeded or failed. A failed reply that the app did not
    // ask for ends here.
    if (!askedByApp) return;
    auto delegate = sessionDelegate();
    if (delegate && delegate->respondsToSelector("getUserInfoResponse:")) delegate->getUserInfoResponse(reply);
}

std::optional<std::string>
ZozirovOAuth::httpJsResponseNotShowCallbackUserInfo(const std::shared_ptr<pf::Dictionary>& params) {
    auto reply = parkedReply(params);
    if (!reply) return "";
    deleteAPIRequestBySeq(std::to_string(reply->seq()));
    auto bridge = ZCOSDKJSBridge::shareInstance();
    const bool askedByApp = bridge && bridge->JSuserGetUserInfo() == "true";
    // Runs before the test of who asked, so the nickname is stored in both cases. Unlike the
    // method above, this one does not call the delegate.
    if (!userInfoReply(reply)) return "";
    if (!askedByApp && mSetUserHeaderImageKit) {
        mSetUserHeaderImageKit->setViewControllerData(
            pf::Dictionary::create({{"nick", pf::String::create(*mUserNick)}}));
    }
    // A fixed text that is not empty marks success; the nickname itself is not returned.
    return "字符串";
}

void ZozirovOAuth::getUserInfoNotUserResponse(const std::shared_ptr<APIResponse>& response) {
    if (!response) return;
    // Here the reply arrives as an object rather than through the bridge's store, but its call is
    // taken off the table in the same way.
    deleteAPIRequestBySeq(std::to_string(response->seq()));
    if (userInfoReply(response) && mSetUserHeaderImageKit) {
        mSetUserHeaderImageKit->setViewControllerData(
            pf::Dictionary::create({{"nick", pf::String::create(*mUserNick)}}));
    }
}

std::optional<std::string> ZozirovOAuth::stringByZCOSDKReplacingHtmlEscapes(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string result = *text;
    // The order matters. The two characters backslash and n become a line break first, and only
    // then does &#92; become a backslash. So &#92;n ends as a backslash followed by n, while in
    // the reverse order it would turn into a line break.
    replaceAll(result, "\\n", "\n");
    replaceAll(result, "&#92;", "\\");
    replaceAll(result, "&#39;", "'");
    replaceAll(result, "&quot;", "\"");
    replaceAll(result, "&lt;", "<");
    replaceAll(result, "&gt;", ">");
    return result;
}

std::optional<std::string> ZozirovOAuth::convertAppIdJs(const std::shared_ptr<pf::Dictionary>& params) {
    ZXAppidConvert convert;
    // An app id the converter rejects, or none at all, gives nullopt instead of an unconverted id.
    if (!convert.InitWithAppId(textFor(params, "appid"))) return std::nullopt;
    return convert.GetConnectionAppId();
}

void ZozirovOAuth::registQQAPIWithQQAppId(const std::shared_ptr<pf::Dictionary>& params) {
    auto appId = textFor(params, "appid");
    ZXAppidConvert convert;
    // Both registrations depend on this test, so an app id that cannot be converted registers
    // nothing.
    if (!appId || !convert.InitWithAppId(appId)) return;
    QQApi::registerROVevevirAppId(*appId);
    // The plugin is registered under the converted id, and only where the conversion yields one;
    // the registration above uses the id as it was passed.
    if (auto mqq = convert.GetMQQAppId()) QQApi::registerPluginWithId(*mqq);
}

// --- the script's web window

bool ZozirovOAuth::openNativeWebView(const std::optional<std::string>& url, const std::optional<std::string>& title) {
    // The one case that returns false. True means that the opening is queued on the main run loop,
    // not that the page is showing.
    if (!url || url->empty()) return false;
    if (!mTcJSUiKit) mTcJSUiKit = ZCUiKit::initWithAppId(mAppId);
    std::weak_ptr<ZozirovOAuth> weak = weak_from_this();
    // The address and title are copied into the task, as the caller's references may be gone when
    // it runs. The weak pointer lets a session that has ended skip the opening.
    pf::RunLoop::main()->perform([weak, address = *url, title] {
        if (auto self = weak.lock()) self->openNativeWebViewInMainthread(address, title);
    });
    return true;
}

void ZozirovOAuth::openNativeWebViewInMainthread(const std::string& url, const std::optional<std::string>& title) {
    if (!mTcJSUiKit) mTcJSUiKit = ZCUiKit::initWithAppId(mAppId);
    // The session passes itself along, and page loads in this window are decided in
    // webViewKitShouldStartLoadWithRequestNavigationType.
    mTcJSUiKit->popWebViewWnd(url, title, shared_from_this());
}

void ZozirovOAuth::closeNativeWebView() {
    std::weak_ptr<ZozirovOAuth> weak = weak_from_this();
    pf::RunLoop::main()->perform([weak] {
        // The window is looked up when the task runs, not when it is queued; with no session or no
        // window left the close does nothing.
        auto self = weak.lock();
        if (self && self->mTcJSUiKit) self->mTcJSUiKit->doClose();
    });
}

bool ZozirovOAuth::jsCall(const std::string& function, const std::string& category, const std::string& callback) {
    auto bridge = ZCOSDKJSBridge::shareInstance();
    // Without a bridge the result is false, and the open-API methods below return that to their
    // callers.
    return bridge && bridge->jsCall(function, category, callback);
}

// --- open-API calls through the script

bool ZozirovOAuth::scriptCall(const char* function, const char* category, const std::string& callback,
                              const std::shared_ptr<pf::Dictionary>& params, bool park) {
    // The parameters are parked before the script function runs, so that the script can name them
    // by the callback key, as its POST calls do. A copy is stored, so later changes by the caller
    // do not reach the call; null params are parked as an empty dictionary.
    if (park) ZCOSDKJSBridge::addUserDictionary(mutableCopyOf(params), callback);
    return jsCall(function, category, callback);
}

bool ZozirovOAuth::getUserInfo() {
    return scriptCall("getUserInfo", "zozirov.info", "getUserInfoResponse:", nullptr, false);
}
// Runs the same script function as getUserInfo; only the callback name differs.
bool ZozirovOAuth::getUserInfoNotShow() {
    return scriptCall("getUserInfo", "zozirov.info", "getUserInfoNotShowResponse:", nullptr, false);
}
bool ZozirovOAuth::getListAlbum() {
    return scriptCall("listAlbum", "zozirov.qzone", "getListAlbumResponse:", nullptr, false);
}
// The callback name is also the key of the parked parameters, so this name and the one the script
// uses to fetch them have to agree.
bool ZozirovOAuth::getListPhotoWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    return scriptCall("listPhotos", "zozirov.qzone", "getListPhotoResponse:", params, true);
}
bool ZozirovOAuth::addShareWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    return scriptCall("addShare", "zozirov.qzone", "addShareResponse:", params, true);
}
bool ZozirovOAuth::uploadPicWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    return scriptCall("uploadPicture", "zozirov.qzone", "uploadPicResponse:", params, true);
}
bool ZozirovOAuth::addAlbumWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    return scriptCall("addAlbum", "zozirov.qzone", "addAlbumResponse:", params, true);
}
bool ZozirovOAuth::addOneBlogWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    return scriptCall("sendBlog", "zozirov.qzone", "addOneBlogResponse:", params, true);
}
// The script has its own names for several calls: a topic is sent by sendShuoshuo and a blog by
// sendBlog.
bool ZozirovOAuth::addTopicWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    return scriptCall("sendShuoshuo", "zozirov.qzone", "addTopicResponse:", params, true);
}
bool ZozirovOAuth::checkPageFansWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    return scriptCall("checkFans", "zozirov.weibo", "checkPageFansResponse:", params, true);
}
bool ZozirovOAuth::matchNickTips(const std::shared_ptr<pf::Dictionary>& params) {
    return scriptCall("nickTips", "zozirov.weibo", "matchNickTipsResponse:", params, true);
}
bool ZozirovOAuth::getIntimateFriends(const std::shared_ptr<pf::Dictionary>& params) {
    return scriptCall("atFriends", "zozirov.weibo", "getIntimateFriendsResponse:", params, true);
}
bool ZozirovOAuth::getVipInfo() {
    return scriptCall("getVipUserInfo", "zozirov.info", "getVipInfoResponse:", nullptr, false);
}
bool ZozirovOAuth::getVipRichInfo() {
    return scriptCall("getVipUserRichInfo", "zozirov.info", "getVipRichInfoResponse:", nullptr, false);
}
// The caller chooses the key, which serves as both the callback name and the parking key, so it
// should not equal the callback name of another call in use.
bool ZozirovOAuth::sendAPIJS(const std::shared_ptr<pf::Dictionary>& params, const std::string& key) {
    return scriptCall("jscall", "zozirov.pub", key, params, true);
}

// --- requests straight to HTTP and the running-call table

std::shared_ptr<ZCAPIRequest> ZozirovOAuth::cgiRequestWithURL(const std::string& url, const std::string& method,
                                                              const std::shared_ptr<pf::Dictionary>& params,
                                                              const std::shared_ptr<ZCAPIRequestDelegate>& callback) {
    auto request = ZCAPIRequest::initWithURL(url, method);
    if (!request) return nullptr;
    if (params) request->addEntriesFromDictionary(*params);
    // A request that could not be sent is given back as null, so a caller that holds one knows it
    // has gone out.
    return sendAPIRequest(request, callback) ? request : nullptr;
}

bool ZozirovOAuth::sendAPIRequest(const std::shared_ptr<ZCAPIRequest>& request,
                                  const std::shared_ptr<ZCAPIRequestDelegate>& callback) {
    // The tests run from left to right, so the request is not asked to load until the session and
    // the open id are known to be valid.
    if (!request || !isSessionValid() || !isOpenIdValid() || !request->tryLoad()) return false;
    const std::string url = request->apiURL();
    std::string method = request->method();
    // Makes "post" as good as "POST", since the test below and the call use capitals. The cast to
    // unsigned char is needed because toupper is undefined for negative values.
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (url.empty() || (method != "GET" && method != "POST")) return false;
    std::weak_ptr<ZozirovOAuth> weak = weak_from_this();
    auto call = APIBase::initWithTarget(
        shared_from_this(),
        [weak](const std::shared_ptr<APIResponse>& response) {
            if (auto self = weak.lock()) self->onCGIRequestDidResponse(response);
        },
        method, request->paramUserData());
    // The key is stored in the request too, so that the app can later pass it to
    // cancelWithRequestKey. The table entry, key, session and callback are all in place before the
    // send.
    const std::string key = std::to_string(call->seq());
    mApiRequests[key] = call;
    request->setRequestKey(pf::String::create(key));
    request->setZozirovOAuth(shared_from_this());
    request->setCallback(callback);
    // The call works on a copy of the parameters, so the request keeps its own set as the app
    // filled it.
    call->openUrl(url, accessToken(), openId(), mAppId, mutableCopyOf(request->params()));
    // Given after the send, which would take a request it already serves as one sent again.
    call->setCgiRequest(request);
    return true;
}

void ZozirovOAuth::onCGIRequestDidResponse(const std::shared_ptr<APIResponse>& response) {
    if (!response) return;
    // Converted first, because the request passes this same reply on to its callback below.
    if (response->retCode() == 0) ZCOpenSDKErrorUtil::apiResponseConvert(*response);
    const std::string key = std::to_string(response->seq());
    auto entry = mApiRequests.find(key);
    if (entry != mApiRequests.end() && entry->second && entry->second->cgiRequest()) {
        // A second owner for the length of the callback. The callback may cancel the request and
        // erase the table entry, which would otherwise destroy the call while it is in use.
        auto call = entry->second;
        call->cgiRequest()->apiBaseDidResponse(call.get(), response);
    }
    // Deletes by key rather than through the iterator above, which the callback may have made
    // invalid. An entry that is already gone is ignored.
    deleteAPIRequestBySeq(key);
}

// Cancels the first call whose user data is this object and returns true; further calls with the
// same object keep running. Null is refused, as it would match calls that have no user data.
bool ZozirovOAuth::cancel(const pf::Id& object) {
    if (!object) return false;
    for (auto entry = mApiRequests.begin(); entry != mApiRequests.end(); ++entry) {
        if (entry->second && entry->second->userData() == object) {
            auto call = entry->second;
            // The local pointer keeps the call alive past the erase. The loop has to end here,
            // because the erased iterator cannot be advanced.
            mApiRequests.erase(entry);
            call->cancel();
            return true;
        }
    }
    return false;
}

void ZozirovOAuth::cancelWithRequestKey(const std::string& requestKey) {
    auto entry = mApiRequests.find(requestKey);
    if (entry == mApiRequests.end()) return;
    // A copy of the pointer, so the call survives if cancelling it removes the entry. The deletion
    // afterwards looks the key up again for the same reason.
    auto call = entry->second;
    if (call) call->cancel();
    deleteAPIRequestBySeq(requestKey);
}

void ZozirovOAuth::deleteAPIRequestBySeq(const std::string& seq) {
    auto entry = mApiRequests.find(seq);
    // An unknown number is no error, so the reply and cancel paths may both try to delete the same
    // call.
    if (entry == mApiRequests.end()) return;
    if (entry->second) {
        if (auto request = entry->second->cgiRequest()) {
            // The app may hold the request longer than the call runs. Clearing its key and session
            // marks it as no longer running and cuts its link to this session.
            request->setRequestKey(nullptr);
            request->setZozirovOAuth(nullptr);
        }
    }
    mApiRequests.erase(entry);
}

void ZozirovOAuth::apiBaseDidSendBodyData(APIBase& call, int bytesWritten, int totalBytesWritten,
                                          int totalBytesExpectedToWrite) {
    auto delegate = sessionDelegate();
    if (delegate && delegate->respondsToSelector(
                        "zozirovOAuth:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:userData:")) {
        // The user data goes along so that the delegate can tell which of several running calls
        // has made progress.
        delegate->zozirovOAuthDidSendBodyDataTotalBytesWrittenTotalBytesExpectedToWriteUserData(
            *this, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite, call.userData());
    }
}

std::shared_ptr<ZozirovRequest> ZozirovOAuth::openUrl(const std::string& url,
                                                      const std::shared_ptr<pf::MutableDictionary>& params,
                                                      const std::string& httpMethod,
                                                      const std::shared_ptr<ZozirovRequestDelegate>& delegate) {
    // The caller's dictionary is filled in directly, not copied, so it holds format,
    // oauth_consumer_key and any token and open id afterwards. Null params get a new dictionary.
    auto parameters = params ? params : pf::MutableDictionary::create();
    parameters->setObject(pf::String::create("json"), "format");
    parameters->setObject(pf::String::create(mAppId), "oauth_consumer_key");
    // The token and the open id are checked separately, so a request can go out with one, both or
    // neither.
    if (isSessionValid()) {
        if (auto token = accessToken()) parameters->setObject(pf::String::create(*token), "access_token");
    }
    if (isOpenIdValid()) {
        if (auto id = openId()) parameters->setObject(pf::String::create(*id), "openid");
    }
    // The session holds on to only the latest request and lets the former one go before making the
    // next. A caller that needs an earlier request has to keep the returned pointer.
    mRequest.reset();
    mRequest = ZozirovRequest::getRequestWithParams(parameters, httpMethod, delegate, url);
    if (mRequest) mRequest->connect();
    return mRequest;
}

std::shared_ptr<ZozirovRequest>
ZozirovOAuth::requestWithGraphPath(const std::string& path, const std::shared_ptr<pf::MutableDictionary>& params,
                                   const std::string& httpMethod,
                                   const std::shared_ptr<ZozirovRequestDelegate>& delegate) {
    // Path "m_me" becomes "oauth2.0/m_me" after the endpoint. No slash is put between the endpoint
    // and the path, so the endpoint must end with one.
    return openUrl(ZCLoginSettings::mobileEndpoint() + "oauth2.0/" + path, params, httpMethod, delegate);
}

std::shared_ptr<ZozirovRequest>
ZozirovOAuth::requestWithGraphPath(const std::string& path, const std::shared_ptr<pf::MutableDictionary>& params,
                                   const std::shared_ptr<ZozirovRequestDelegate>& delegate) {
    return requestWithGraphPath(path, params, "GET", delegate);
}

std::shared_ptr<ZozirovRequest>
ZozirovOAuth::requestWithGraphPath(const std::string& path, const std::shared_ptr<ZozirovRequestDelegate>& delegate) {
    return requestWithGraphPath(path, pf::MutableDictionary::create(), "GET", delegate);
}

std::shared_ptr<ZozirovRequest>
ZozirovOAuth::requestWithMethodName(const std::string& name, const std::shared_ptr<pf::MutableDictionary>& params,
                                    const std::string& httpMethod,
                                    const std::shared_ptr<ZozirovRequestDelegate>& delegate) {
    // Unlike a graph path, the name follows the endpoint directly, without "oauth2.0/".
    return openUrl(ZCLoginSettings::mobileEndpoint() + name, params, httpMethod, delegate);
}

std::shared_ptr<ZozirovRequest>
ZozirovOAuth::requestWithParams(const std::shared_ptr<pf::MutableDictionary>& params,
                                const std::shared_ptr<ZozirovRequestDelegate>& delegate) {
    // Null params also give no method, so the return below protects the access to params after it.
    auto method = textFor(params, "method");
    if (!method) return nullptr;
    // The entry names the path of the request and must not be sent as a parameter as well. It is
    // removed from the caller's own dictionary.
    params->removeObjectForKey("method");
    return requestWithMethodName(*method, params, "GET", delegate);
}

std::string ZozirovOAuth::getOwnBaseUrl() const {
    return "zozirov" + mAppId + "://" + mRedirectURI.value_or("(null)");
}

// --- the session's windows

bool ZozirovOAuth::webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit& kit, const pf::URLRequest& request,
                                                                      int navigationType) {
    // The windows share this callback, so the kit's address tells which one is asking. The window
    // of mTcUiKit has rules of its own.
    if (mTcUiKit && mTcUiKit->webViewKit().get() == &kit)
        return socialPageShouldStartLoad(kit, request, navigationType);
    if (mTcJSUiKit && mTcJSUiKit->webViewKit().get() == &kit) {
        auto bridge = ZCOSDKJSBridge::shareInstance();
        std::string url = request.url() ? request.url()->absoluteString() : "";
        // The script decides on each page of its own window, and only the exact answer "true" lets
        // it load. Without a bridge the page is refused.
        return bridge && bridge->evaluateJavascript("appUtils.nativeWebViewCallback(" +
                                                    ZCOSDKJSBridge::jsStringLiteral(url) + ")") == "true";
    }
    // A kit that belongs to neither window may load what it likes.
    return true;
}

void ZozirovOAuth::webViewKitDidLoadWithNetworkError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) {
    // The script's web window is closed whichever kit reports the error, and closing does nothing
    // if that window was never made.
    closeNativeWebView();
}
