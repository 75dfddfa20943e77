#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
class Pasteboard;
} // namespace pf

class ZozirovJSObject;
class ZozirovLoginDelegate;
class ZozirovNativeTarget;
class ZozirovOAuth;
class ZozirovSessionDelegate;

// Pasteboard type of a request written to a named pasteboard.
inline constexpr const char* kQZAppDataType = "qzappDataType";
// Prefix of the general pasteboard's type of a request ("com.zozirov." and a scheme).
inline constexpr const char* kOpenApiGeneralPasteboardTypePrefix = "com.zozirov.";
// Host of the apps' replies and of the QZone commands.
inline constexpr const char* kOpenApiReplyHost = "qzapp";

// Login through the QQ or QZone app: the request is archived onto a pasteboard and the app is opened with a URL
// naming it; the app answers by opening "zozirov<application id>://qzapp/<name>/<command>?generalpastboard=0|1" and
// leaves its answer on the same pasteboard. Also the probes of the installed apps' versions, the test of which
// incoming URLs belong to the login kit, the commands sent to QZone and the natives of the namespaces "openapi" and
// "openApi". Class operations only; the process-wide values live on the main thread.
class OpenApi {
public:
    OpenApi() = delete;

    // --- registration and URL entry
    static bool registerApp(const std::string& appId);
    static bool registerApp(const std::string& appId, const std::shared_ptr<ZozirovSessionDelegate>& delegate,
                            const std::shared_ptr<ZozirovOAuth>& oldApi);
    static void clearParam();
    static bool handleOpenURL(const std::string& url);
    static bool canHandleOpenURL(const std::string& url);
    static bool processMessage(const std::string& url);
    static bool processMessageCallByOAuth(const std::string& url, ZozirovOAuth& handler);
    static bool canParseURL(const std::string& url);
    // The query after the first occurrence of the separator: pieces of exactly one "=" with a non-empty key, both
    // sides percent-decoded; a later key wins. Empty when the separator does not occur.
    static std::shared_ptr<pf::Dictionary> dictionaryByParseUrlFromSeparator(const std::string& text,
                                                                             const std::string& separator);

    // --- process-wide values
    static const std::string& applicationScheme();
    static const std::optional<std::string>& lastPasteboard();
    static std::shared_ptr<ZozirovOAuth> registeredSession();
    static std::shared_ptr<ZozirovSessionDelegate> registeredDelegate();
    static std::shared_ptr<ZozirovLoginDelegate> currentSession();
    static void setCurrentSession(const std::shared_ptr<ZozirovLoginDelegate>& session);

    // --- pasteboard storage
    static std::optional<std::string> saveDictionary(const std::shared_ptr<pf::Dictionary>& dictionary,
                                                     const std::shared_ptr<pf::Pasteboard>& pasteboard);
    static std::optional<std::string>
    saveDictionaryByGeneralPastboard(const std::shared_ptr<pf::Dictionary>& dictionary);
    static std::optional<std::string>
    saveDictionaryByGeneralPastboardWithSchema(const std::shared_ptr<pf::Dictionary>& dictionary,
                                               const std::string& appSchema);
    static pf::Id getDictionaryFromPasteBoard(const std::string& name);
    static pf::Id getDictionaryFromGeneralPasteBoard(const std::string& type);

    // --- script natives ("openapi" unless said otherwise)
    static std::optional<std::string> JS_saveDictionary(const std::shared_ptr<pf::Dictionary>& params);
    static std::optional<std::string>
    JS_saveDictionaryByGeneralPastboardWithSchema(const std::shared_ptr<pf::Dictionary>& params);
    static std::string JS_openURL(const std::shared_ptr<pf::Dictionary>& params);
    static bool JS_isSupportPastboard(const std::shared_ptr<pf::Dictionary>& params);
    static std::string JS_getAppName(const std::shared_ptr<pf::Dictionary>& params);
    static int js_getSystemOSVersion();
    static std::string JS_getBundleIdentifier();
    static std::string JS_getJSVersion();
    // "openApi"
    static std::string isAppVersion(const std::shared_ptr<pf::Dictionary>& params);
    static std::string handleOpenUrlJudge(const std::shared_ptr<pf::Dictionary>& params);
    // The request dictionary of the script's arguments (see the natives above).
    static std::shared_ptr<pf::Dictionary> requestDictionary(const std::shared_ptr<pf::Dictionary>& params);

    // The namespaces "openapi" and "openApi": their target and descriptions.
    static std::shared_ptr<ZozirovNativeTarget> nativeTarget();
    static std::shared_ptr<ZozirovJSObject> openapiObject(const std::shared_ptr<ZozirovNativeTarget>& target);
    static std::shared_ptr<ZozirovJSObject> openApiObject(const std::shared_ptr<ZozirovNativeTarget>& target);

    // --- app probes and launchers
    static int qqVersion();
    static int qzoneVersion();
    static bool isQZoneInstalled();
    static bool isSupportGeneralPastboard();
    static bool isQZoneSupportGeneralPastboard();
    static bool canParseApplicationUrlStr(const std::string& url);
    static bool openQQWithCommand(unsigned command, const std::optional<std::string>& pasteBoardName,
                                  const std::shared_ptr<pf::Dictionary>& data);
    static bool openQZoneWithCommand(unsigned command, const std::optional<std::string>& pasteBoardName,
                                     const std::shared_ptr<pf::Dictionary>& data);
    static bool openQZoneWithCommandStr(const std::string& command, const std::optional<std::string>& pasteBoardName,
                                        const std::shared_ptr<pf::Dictionary>& data);
    static bool sendCommandToQZone(const std::string& command, const std::shared_ptr<pf::Dictionary>& params);
    static bool shareWithQZoneWithData(const std::shared_ptr<pf::Dictionary>& data);
    static std::string sendCommandToQQWith(const std::shared_ptr<pf::Dictionary>& params);
    static std::string sendCommandToQZoneWith(const std::shared_ptr<pf::Dictionary>& params);
    static bool authorizeWithPermission(const pf::Id& permissions,
                                        const std::shared_ptr<ZozirovLoginDelegate>& delegate, bool firstCall);
    static bool niceAuthorizeWithPermission(const std::optional<std::string>& permissions,
                                            const std::shared_ptr<ZozirovLoginDelegate>& delegate,
                                            std::int32_t firstCall, const std::optional<std::string>& appId);
    static bool openQZone();
    static std::string getQZoneInstallUrl() { return ""; }
    static std::string getSupportingMaxApiVersion() { return "10.0"; }
    static std::string getApiVersion() { return "1.1"; }

    // The expiry of a login reply's "expires_in" (nothing: missing), in seconds since the reference date: the text
    // "0" (or the number 0) never expires; a whole number N of seconds gives now plus N; a missing value and a text
    // that is no number give now plus 30 days.
    static double expiryForExpiresIn(const pf::Id& expiresIn);

private:
    static bool processReply(const std::string& url, ZozirovOAuth* handler);
};
