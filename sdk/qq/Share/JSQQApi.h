#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"

class QQApiMessage;
class ZozirovJSObject;
class ZozirovNativeTarget;

// The natives the share script calls (namespace "nativeApi"): questions about QQ and the app, the check of the
// pending message (the one the bridge's pool holds under "shareToQQ_Message"), its large data, a missing preview,
// and opening QQ.
class JSQQApi {
public:
    static std::string js_isRegistScheme();
    static std::string js_checkQQApiURLMessage();
    static int js_resendUrlObjectSyncShare();
    static std::string js_getQQScheme();
    static std::string js_getAPPName();
    static void setImageObjectPasteBoardDatas();
    static void setURLObjectPasteBoardDatas();
    static void setExtendObjectPasteBoardDatas();
    static void setCommonObjectPasteBoardDatas();
    static std::string js_getSDKInfo();
    static int js_openH5QQToShare(const std::string& address);
    static int js_openURL(const std::string& address);
    static std::string js_isLargeDataLengthLegal(const std::string& kind);
    static std::string js_appCanOpenURL(const pf::Id& dictionary);

    static std::string js_isQQInstalled();
    static std::string js_isQQSupportApi();
    static std::string js_isQQSupportApiForWallet();
    static std::string js_isQQSupportApiGeneralPastboard();
    static std::string js_getQQInstallURL();
    static std::string js_isQQAppSatisfy(const std::string& address);
    static int js_handleWPAMessageShare(const std::string& address);
    static int js_sendMessageToQQ(const std::shared_ptr<QQApiMessage>& message);
    static bool isPureInt(const std::string& text);
    static bool isNewQQBrowserInstall();
    static bool isOldQQBrowserInstall();

    // The message the bridge's pool holds under "shareToQQ_Message".
    static std::shared_ptr<QQApiMessage> pendingMessage();

    // The namespace "nativeApi": its target and its description, in registration order.
    static std::shared_ptr<ZozirovNativeTarget> nativeTarget();
    static std::shared_ptr<ZozirovJSObject> jsObject(const std::shared_ptr<ZozirovNativeTarget>& target);
};
