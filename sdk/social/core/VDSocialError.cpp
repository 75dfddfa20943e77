/*
 * Builds the kit's errors from a code and an optional message, which is kept twice: in the
 * platform error's info dictionary and in the kit's own field.
 */
#include "sdk/social/core/VDSocialError.h"

#include "platform/foundation/Literals.h"

namespace {
std::shared_ptr<pf::Dictionary> infoFor(const std::optional<std::string>& message) {
    if (!message) {
        return nullptr;
    }
    return pf::dict({{pf::kLocalizedDescriptionKey, pf::str(*message)}});
}
} // namespace

// The base is initialised before the member, so infoFor reads the message before it is moved away.
VDSocialError::VDSocialError(long code, std::optional<std::string> message)
    : pf::Error(kDomain, code, infoFor(message)), mDevErrorDescription(std::move(message)) {}

std::shared_ptr<VDSocialError> VDSocialError::errorWithResponseInfo(const pf::Dictionary& responseInfo) {
    auto value = responseInfo.objectForKey("error_msg");
    std::optional<std::string> message;
    // A numeric message is turned into text; a missing one or another kind leaves the error
    // without a message.
    if (pf::is<pf::String>(value) || pf::is<pf::Number>(value)) {
        message = pf::stringValue(value);
    }
    return std::make_shared<VDSocialError>(pf::intValue(responseInfo.objectForKey("error_code")), std::move(message));
}

std::shared_ptr<VDSocialError> VDSocialError::errorWithErrorCode(long code, std::optional<std::string> message) {
    return std::make_shared<VDSocialError>(code, std::move(message));
}
