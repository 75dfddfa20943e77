#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The upload policy of the cloud storage service and the token that signs it: what may be written (the scope, a
// bucket) and until when. The token is the access key, the HMAC-SHA1 of the policy under the secret key and the
// policy itself, both in web-safe Base64.
class CirroAuthPolicy {
public:
    // Lifetime of a token whose expiry is 0 or less.
    static constexpr std::int32_t kDefaultExpires = 3600;

    const std::optional<std::string>& scope() const { return mScope; }
    void setScope(std::optional<std::string> value) { mScope = std::move(value); }
    const std::optional<std::string>& callbackUrl() const { return mCallbackUrl; }
    void setCallbackUrl(std::optional<std::string> value) { mCallbackUrl = std::move(value); }
    const std::optional<std::string>& callbackBodyType() const { return mCallbackBodyType; }
    void setCallbackBodyType(std::optional<std::string> value) { mCallbackBodyType = std::move(value); }
    const std::optional<std::string>& customer() const { return mCustomer; }
    void setCustomer(std::optional<std::string> value) { mCustomer = std::move(value); }
    // Seconds the token is valid; 0 or less means kDefaultExpires.
    std::int32_t expires() const { return mExpires; }
    void setExpires(std::int32_t value) { mExpires = value; }
    // 0 leaves the member out.
    std::int32_t escape() const { return mEscape; }
    void setEscape(std::int32_t value) { mEscape = value; }

    // The policy as compact JSON: the members that are set, then "deadline" (the Unix time in whole seconds plus
    // the lifetime), then "escape" when it is not 0. Absent when it cannot be written.
    std::optional<std::string> marshal() const;
    // "<access key>:<signature>:<policy>"; absent when the policy cannot be written.
    std::optional<std::string> makeToken(const std::string& accessKey, const std::string& secretKey) const;

private:
    std::optional<std::string> mScope;
    std::optional<std::string> mCallbackUrl;
    std::optional<std::string> mCallbackBodyType;
    std::optional<std::string> mCustomer;
    std::int32_t mExpires = 0;
    std::int32_t mEscape = 0;
};
