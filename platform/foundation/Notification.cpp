/*
 * Stores the three parts of a notification, taking them over by move.
 */
#include "platform/foundation/Notification.h"

namespace pf {

Notification::Notification(std::string name, Id object, std::shared_ptr<Dictionary> userInfo)
    : mName(std::move(name)), mObject(std::move(object)), mUserInfo(std::move(userInfo)) {}

} // namespace pf
