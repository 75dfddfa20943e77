#pragma once

#include "platform/foundation/Error.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}

// The social kit's error: domain "Dadid Ovariv UVU", a code and the message the kit or the service gave.
class VDSocialError : public pf::Error {
public:
    static constexpr const char* kDomain = "Dadid Ovariv UVU";

    // The kit's own codes; the service's codes reach callers unchanged.
    static constexpr long kCodeUnknownAuthorization = 1;
    static constexpr long kCodeInvalidToken = 102;
    static constexpr long kCodeNotInitialized = 1000;
    static constexpr long kCodeNoNetwork = 1001;
    static constexpr long kCodeInvalidArgument = 1002;
    // Client-app shares: raised by the WeChat and QQ handlers (1005, 1008) and by the share components.
    static constexpr long kCodeWeixinNotInstalled = 1003;
    static constexpr long kCodeWeixinTooOld = 1004;
    static constexpr long kCodeWeixinShareFailed = 1005;
    static constexpr long kCodeQQNotInstalled = 1006;
    static constexpr long kCodeQQTooOld = 1007;
    static constexpr long kCodeQQShareFailed = 1008;
    static constexpr long kCodeCannotSendSms = 1009;
    static constexpr long kCodeCannotSendMail = 1010;

    static constexpr const char* kMessageUnknownAuthorization = "授权过程发生未知错误";
    static constexpr const char* kMessageInvalidToken = "此platform的 access token 是无效的";
    static constexpr const char* kMessageNotInitialized = "组件还没有进行初始化";
    static constexpr const char* kMessageNoNetworkLogin = "目前网络不可用";
    static constexpr const char* kMessageUnsupportedPlatform = "组件不支持此platform";
    static constexpr const char* kMessageInvalidApiKeyLogin = "无效的 apiKey";
    static constexpr const char* kMessageInvalidAppId = "无效的appId";
    static constexpr const char* kMessageWeixinNotInstalled = "该手机还没有安装微信，请您进行确认";
    static constexpr const char* kMessageWeixinTooOld = "微信版本过低，无法分享到朋友圈，请您进行确认";
    static constexpr const char* kMessageWeixinShareFailed = "微信分享发生错误";
    static constexpr const char* kMessageQQNotInstalled = "该手机还没有QQ客户端，请您进行确认";
    static constexpr const char* kMessageQQTooOld = "QQ客户端版本过低，无法完成分享，请您进行确认";
    static constexpr const char* kMessageQQShareFailed = "QQ分享发生错误";
    static constexpr const char* kMessageCannotSendSms = "该手机目前无法发送短信，请您进行确认";
    static constexpr const char* kMessageCannotSendMail = "该手机暂时无法发送邮件，请您进行设置";

    // Code: the integer value of "error_code"; message: the text of "error_msg".
    static std::shared_ptr<VDSocialError> errorWithResponseInfo(const pf::Dictionary& responseInfo);
    static std::shared_ptr<VDSocialError> errorWithErrorCode(long code, std::optional<std::string> message);

    VDSocialError(long code, std::optional<std::string> message);

    // The message; localizedDescription() answers it when set, the platform's text otherwise.
    const std::optional<std::string>& devErrorDescription() const { return mDevErrorDescription; }

    const char* className() const override { return "VDSocialError"; }

private:
    std::optional<std::string> mDevErrorDescription;
};
