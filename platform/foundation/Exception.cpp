/*
 * Moves the name, reason and user info into the exception object, and keeps the throw itself in
 * one function that the header's raise template calls.
 */
#include "platform/foundation/Exception.h"

#include "platform/foundation/Dictionary.h"

namespace pf {

Exception::Exception(std::string name, std::string reason, std::shared_ptr<Dictionary> userInfo)
    : mName(std::move(name)), mReason(std::move(reason)), mUserInfo(std::move(userInfo)) {}

void raiseException(std::string name, std::string reason, std::shared_ptr<Dictionary> userInfo) {
    throw Exception(std::move(name), std::move(reason), std::move(userInfo));
}

} // namespace pf
