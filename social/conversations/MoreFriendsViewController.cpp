#include "social/conversations/MoreFriendsViewController.h"

#include "core/chat/ChatTables.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// The page ends above the bottom bar.
constexpr pf::CGFloat kPageHeightInset = 113;

} // namespace

bool MoreFriendsViewController::init() {
    return initList("HAVE_A_LOOK", kPageHeightInset);
}

void MoreFriendsViewController::updateUnreadCount() {
    const std::uint32_t sum = unreadSum();
    if (auto me = ZRCoreServices::currentUser()) {
        me->setUnreadFindCount(sum);
    }
    pf::NotificationCenter::defaultCenter().postNotification(kFindUnreadMsgCountNotification, pf::num(sum));
}
