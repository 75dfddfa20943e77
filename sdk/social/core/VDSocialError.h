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

    static constexpr const char* kMessageUnknownAuthorization = "授权过程发生未知错误";
    static constexpr const char* kMessageInvalidToken = "此platform的 access token 是无效的";
    static constexpr const char* kMessageNotInitialized = "组件还没有进行初始化";
    static constexpr const char* kMessageNoNetworkLogin = "目前网络不可用";
    static constexpr const char* kMessageUnsupportedPlatform = "组件不支持此platform";
    static constexpr const char* kMessageInvalidApiKeyLogin = "无效的 apiKey";
    static constexpr const char* kMessageInvalidAppId = "无效的appId";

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
