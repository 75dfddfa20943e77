/*
 * Builds the signed token that lets a client upload. makeToken runs marshal for the JSON, encodes
 * it, signs the encoded text and joins the parts; a failing step ends it with nullopt. The
 * deadline is taken from the clock on each marshal call, so two calls can give different tokens.
 */
#include "media/transfer/CirroAuthPolicy.h"

#include "platform/base/Clock.h"
#include "platform/crypto/Digest.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "widgets/util/ZRBase64.h"

#include <cmath>

std::optional<std::string> CirroAuthPolicy::marshal() const {
    const double unixNow = pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
    // Fractions of a second are dropped: at 1000.9 with mExpires 0 the deadline is 1000 + 3600 =
    // 4600.
    const long long deadline =
        static_cast<long long>(std::floor(unixNow)) + (mExpires > 0 ? mExpires : kDefaultExpires);
    auto policy = pf::MutableDictionary::create();
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {{"scope", &mScope},
                                                                               {"callbackUrl", &mCallbackUrl},
                                                                               {"callbackBodyType", &mCallbackBodyType},
                                                                               {"customer", &mCustomer}};
    // Only presence is tested, so a text that is set but empty is still written.
    for (const auto& [key, value] : texts)
        if (*value) policy->setObject(pf::String::create(**value), key);
    policy->setObject(pf::Number::numberWithLongLong(deadline), "deadline");
    if (mEscape != 0) policy->setObject(pf::Number::numberWithInt(mEscape), "escape");
    return pf::PlatformJson::stringWithJSONObject(policy);
}

std::optional<std::string> CirroAuthPolicy::makeToken(const std::string& accessKey,
                                                      const std::string& secretKey) const {
    const auto policy = marshal();
    if (!policy) return std::nullopt;
    const auto encodedPolicy = ZRBase64::stringByWebSafeEncodingBytes(policy->data(), policy->size(), true);
    if (!encodedPolicy) return std::nullopt;
    // The signature covers the encoded policy, not the JSON, so the very same string must go into
    // the token below; calling marshal again could change the deadline and break the match.
    const std::string digest = pf::hmacSHA1Digest(secretKey, *encodedPolicy);
    const auto encodedDigest = ZRBase64::stringByWebSafeEncodingBytes(digest.data(), digest.size(), true);
    if (!encodedDigest) return std::nullopt;
    return accessKey + ":" + *encodedDigest + ":" + *encodedPolicy;
}
