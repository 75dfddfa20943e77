#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
class Error;
} // namespace pf

class APIResponse;

// The SDK's error vocabulary: its codes and messages, the mapping of the server's "ret" codes and of URL-loading
// errors onto them, and the error dictionaries and responses built from them.
class ZCOpenSDKErrorUtil {
public:
    static constexpr const char* kExtraInfoKey = "ZCOpenSDKErrorExtraInfoKey";
    // The code of a head picture that is too large.
    static constexpr int kErrorCodeImageTooLarge = 0x10000;

    // The message of the code; nothing for a code the SDK does not know.
    static std::optional<std::string> openSDKErrorMsgForErrorCode(int code);
    // {"ret": code, "msg": message, "ZCOpenSDKErrorExtraInfoKey": extraInfo (when given)}; an unknown code becomes 1.
    static std::shared_ptr<pf::Dictionary> openSDKErrorWithCode(int code, const pf::Id& extraInfo);
    static std::shared_ptr<pf::Dictionary> openSDKErrorWithCommonServerCode(long long ret, const pf::Id& extraInfo);
    static std::shared_ptr<pf::Dictionary> openSDKErrorFromOSError(const pf::Error& error);
    static int filterURLErrorCode(long code);
    // A response of the error dictionary's "ret" and "msg"; nothing unless the argument is a dictionary.
    static std::shared_ptr<APIResponse> apiResponse(const pf::Id& error);
    static std::shared_ptr<APIResponse> apiResponseFromErrorCode(int code);
    // Maps the "ret" of the response's reply onto the SDK's code and message, in place.
    static void apiResponseConvert(APIResponse& response);
};
