/*
 * Describes a failure by domain, code and a dictionary of details. The factories all end in the
 * constructor, which guarantees a non-null dictionary, so the reads use it without checks. The
 * description and the underlying error are looked up there by key on each call.
 */
#include "platform/foundation/Error.h"

#include <functional>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

namespace pf {

Error::Error(std::string domain, long code, std::shared_ptr<Dictionary> userInfo)
    : mDomain(std::move(domain)), mCode(code), mUserInfo(userInfo ? std::move(userInfo) : Dictionary::create()) {}

std::shared_ptr<Error> Error::create(std::string domain, long code, std::shared_ptr<Dictionary> userInfo) {
    return std::make_shared<Error>(std::move(domain), code, std::move(userInfo));
}

std::shared_ptr<Error> Error::createWithDescription(std::string domain, long code, std::string localizedDescription) {
    return create(std::move(domain), code,
                  Dictionary::create(
                      {{std::string_view(kLocalizedDescriptionKey), String::create(std::move(localizedDescription))}}));
}

std::string Error::localizedDescription() const {
    // A missing or non-string entry falls through to a sentence built from domain and code.
    if (auto text = mUserInfo->stringForKey(kLocalizedDescriptionKey)) return text->utf8();
    return "The operation couldn\u2019t be completed. (" + mDomain + " error " + std::to_string(mCode) + ".)";
}

std::shared_ptr<Error> Error::underlyingError() const {
    return as<Error>(mUserInfo->objectForKey(std::string_view(kUnderlyingErrorKey)));
}

const char* Error::className() const {
    return "NSError";
}

bool Error::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* error = dynamic_cast<const Error*>(&other);
    return error && error->mCode == mCode && error->mDomain == mDomain && mUserInfo->isEqual(*error->mUserInfo);
}

std::size_t Error::hash() const {
    // Leaving userInfo out is allowed: equal errors still hash alike, and errors differing only in
    // details collide.
    return std::hash<std::string>()(mDomain) ^ static_cast<std::size_t>(mCode);
}

std::string Error::description() const {
    std::string out =
        "Error Domain=" + mDomain + " Code=" + std::to_string(mCode) + " \"" + localizedDescription() + "\"";
    if (mUserInfo->count()) out += " UserInfo=" + mUserInfo->description();
    return out;
}

} // namespace pf
