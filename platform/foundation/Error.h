#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace pf {

class Dictionary;

inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

// A failure: a domain, a code and user info.
class Error : public Object {
public:
    static std::shared_ptr<Error> create(std::string domain, long code, std::shared_ptr<Dictionary> userInfo = nullptr);
    // An error whose user info holds only the text under kLocalizedDescriptionKey.
    static std::shared_ptr<Error> createWithDescription(std::string domain, long code,
                                                        std::string localizedDescription);

    Error(std::string domain, long code, std::shared_ptr<Dictionary> userInfo);

    const std::string& domain() const { return mDomain; }
    long code() const { return mCode; }
    // Never null (an empty dictionary when made without one).
    const std::shared_ptr<Dictionary>& userInfo() const { return mUserInfo; }
    // The text under kLocalizedDescriptionKey, else
    // "The operation couldn’t be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;
    // The error under kUnderlyingErrorKey, or null.
    std::shared_ptr<Error> underlyingError() const;

    const char* className() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    // "Error Domain=<domain> Code=<code> "<localized description>" UserInfo={...}".
    std::string description() const override;

private:
    std::string mDomain;
    long mCode;
    std::shared_ptr<Dictionary> mUserInfo;
};

} // namespace pf
