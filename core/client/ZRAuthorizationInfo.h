#pragma once

#include "platform/foundation/Object.h"

#include <memory>

namespace pf {
class Dictionary;
}

// The keys of a sign-in dictionary (the authorization info).
namespace ZRAuthorizationKeys {
inline constexpr const char* kAccount = "KMAccount";
inline constexpr const char* kPassword = "KMPassword"; // MD5 of the password, 32 upper-case hexadecimal digits
inline constexpr const char* kSex = "sex";
inline constexpr const char* kUserName = "username";
inline constexpr const char* kHeadURL = "headurl";
inline constexpr const char* kUserType = "userType"; // the other platform's name
inline constexpr const char* kMediaUid = "media_uid";
inline constexpr const char* kBirthday = "birthday";
} // namespace ZRAuthorizationKeys

// True when the value is a dictionary that can be used to sign in: either "KMAccount" and "KMPassword" are both
// non-empty strings, or "userType" is a non-empty string whose platform the social login module holds a valid login
// for, and "media_uid" is a non-empty string.
bool isValidAuthorizationInfo(const pf::Id& info);

// The keys of a sign-in dictionary that say how to sign in: the account and password when both are there, else
// the other-platform keys. Null for null.
std::shared_ptr<pf::Dictionary> signInKeysOfAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info);
