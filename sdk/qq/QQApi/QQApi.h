#pragma once

#include <cstdarg>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

class QQApiMessage;
class QQApiAdItem;
class QQPluginMetadata;
class QQApiInterfaceDelegate;

// Names of the QQ pasteboards.
inline constexpr const char* kQQRegisterAppPluginPasteboard = "com.zozirov.mqq.api.registerAppPlugin";
inline constexpr const char* kQQAdItemsPasteboard = "com.zozirov.mqq.api.aditems";
inline constexpr const char* kQQApiMessagePasteboard = "com.zozirov.mqq.api.apiMessage";
inline constexpr const char* kQQApiLargeDataPasteboard = "com.zozirov.mqq.api.apiLargeData";

// Info keys of the QQ deployment: the QQ app's store page and the hosts of the presence, preview upload and OAuth
// services.
inline constexpr const char* kQQInstallURLInfoKey = "ZozirovQQInstallURL";
inline constexpr const char* kQQPresenceHostInfoKey = "ZozirovQQPresenceHost";
inline constexpr const char* kQQUploadHostInfoKey = "ZozirovQQUploadHost";
inline constexpr const char* kQQOAuthHostInfoKey = "ZozirovQQOAuthHost";

// The SDK's log: standard output and "QQApi.log" in Documents (cut to its last 512 KiB when it has grown past 1 MiB
// at first open).
void QQApiLog(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Closes the log file, so the next line opens (and rotates) it again.
void QQApiLogClose();

// The registration values of the app and the access to the four QQ pasteboards.
class QQApiDatastore {
public:
    static QQApiDatastore& instance();

    int registerWithMetadata(const std::shared_ptr<QQPluginMetadata>& metadata);
    int setAdItemArray(const std::optional<std::vector<std::shared_ptr<QQApiAdItem>>>& items);
    std::vector<std::shared_ptr<QQApiAdItem>> getAdItemArray();
    int setApiMessage(const std::shared_ptr<QQApiMessage>& message);
    std::shared_ptr<QQApiMessage> getApiMessage();
    void clearApiMessage();
    int setApiLargeData(const std::shared_ptr<pf::Dictionary>& data);
    std::shared_ptr<pf::Dictionary> getApiLargeData();
    std::shared_ptr<pf::Dictionary> getApiLargeDataByGeneralPastboard();
    void clearApiLargeData();
    bool isQQSupportApiGeneralPastboard();
    // The registration entries on the registration pasteboard, in order.
    std::vector<std::shared_ptr<QQPluginMetadata>> registeredPlugins();

    const std::string& scheme() const { return mScheme; }
    void setScheme(std::string value) { mScheme = std::move(value); }
    const std::string& appId() const { return mAppId; }
    void setAppId(std::string value) { mAppId = std::move(value); }
    const std::string& openId() const { return mOpenId; }
    void setOpenId(std::string value) { mOpenId = std::move(value); }
    const std::string& appName() const { return mAppName; }
    void setAppName(std::string value) { mAppName = std::move(value); }

private:
    std::string mScheme;
    std::string mAppId;
    std::string mOpenId;
    std::string mAppName;
};

// The entry into the QQ app: registration, probes, the share check and the URLs QQ opens.
class QQApi {
public:
    static void registerROVevevirAppId(const std::string& appId);
    static void registerROVevevirOpenId(const std::string& openId);
    static void registerPluginWithId(const std::string& scheme);
    static bool checkQQApiURLMessage(const std::shared_ptr<QQApiMessage>& message);
    static int sendMessage(const std::shared_ptr<QQApiMessage>& message);
    static std::shared_ptr<QQApiMessage> handleOpenURL(const std::string& url);
    static std::vector<std::shared_ptr<QQApiAdItem>> getAdItemArray();
    static bool isQQInstalled();
    static bool isQQSupportApi();
    static bool isQQSupportApiForWallet();
    static bool isQQSupportApiForWPA();
    static void getQQUinOnlineStatues(const std::vector<std::string>& uins,
                                      const std::shared_ptr<QQApiInterfaceDelegate>& delegate);
    static std::string getQQInstallURL();
    static bool openQQApp();
    static bool appCanOpenURL(const std::shared_ptr<pf::Dictionary>& dictionary);
};

class QQOpenApiUtility {
public:
    static bool canOpenURL(const std::string& url);
    static int openURL(const std::string& url);
    static std::string base64EncodedStringWithData(const std::string& bytes);
    static std::optional<std::string> base64EncodedStringWithUTF8String(const std::optional<std::string>& text);
    static std::optional<std::string> dataWithBase64EncodedString(const std::string& text);
    static std::optional<std::string> UTF8StringWithBase64String(const std::string& text);
    static std::string urlStringWithQQUinsArray(const std::vector<std::string>& uins);
    // QQ number -> "YES" or "NO". Pieces too short to hold a state are skipped; pieces beyond the numbers given
    // are not read.
    static std::map<std::string, std::string> dictionaryWithReturnString(const std::string& reply,
                                                                         const std::vector<std::string>& uins);
};
