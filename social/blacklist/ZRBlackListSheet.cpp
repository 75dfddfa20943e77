/*
 * Carries a block, unblock or report of one user from a button press to the server's answer. Each
 * of the three actions hands request() a pair of reply names, the two matching handlers and a
 * lambda that sends the command. Whichever reply arrives, its handler first drops both observers
 * of the pair and then deals with the screen's waiting indicator. A successful block or unblock
 * goes on through changed(), which updates the user, runs the owner's callback and posts the new
 * state. The screen and the user are held weakly and locked again at each step, since either may
 * go away between a request and its answer.
 */
#include "social/blacklist/ZRBlackListSheet.h"

#include <string>
#include <string_view>

#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRViewController.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRResponseText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"

std::shared_ptr<ZRBlackListSheet> ZRBlackListSheet::create(const std::shared_ptr<ZRViewController>& screen,
                                                           const std::shared_ptr<ZRUser>& user,
                                                           std::function<void(bool black)> didChange) {
    // The sheet must live in a shared_ptr: show() and request() rely on weak_from_this(), which is
    // empty for an object that no shared_ptr owns.
    auto sheet = std::make_shared<ZRBlackListSheet>();
    sheet->mScreen = screen;
    sheet->mUser = user;
    sheet->mDidChange = std::move(didChange);
    return sheet;
}

std::optional<std::uint32_t> ZRBlackListSheet::namedUserId(const pf::Notification& notification) {
    auto info = notification.userInfo();
    // Without user info, or without a number under the key, the answer is nullopt and not 0, so a
    // caller can tell "names nobody" from a real id.
    auto number = info ? pf::as<pf::Number>(info->objectForKey(std::string_view(kUserIsblackUserIdKey))) : nullptr;
    if (!number) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number->unsignedIntValue());
}

// ---- the sheet

void ZRBlackListSheet::show() {
    auto user = mUser.lock();
    auto screen = mScreen.lock();
    if (!user || !screen) {
        return;
    }
    const std::string first = pf::localizedString(user->isblack() ? "REMOVE_FROM_BLACK_LIST" : "ADD_TO_BLACK_LIST");
    // The order of the two titles is a contract with actionSheetClickedButtonAtIndex(): the add or
    // remove title is button 0 and the report title is button 1.
    auto sheet = pf::UIActionSheet::createWithTitle(std::string(), weak_from_this(), pf::localizedString("CANCEL"),
                                                    std::nullopt, {first, pf::localizedString("REPORT")});
    if (!sheet) {
        return;
    }
    sheet->showInView(UIViewController_ZR::actionSheetHostView(*screen));
}

void ZRBlackListSheet::actionSheetClickedButtonAtIndex(pf::UIActionSheet& sheet, long index) {
    auto user = mUser.lock();
    // The cancel index is asked of the sheet and ruled out before 0 and 1 are compared, so cancel
    // can never be taken for an action, wherever the sheet numbers it.
    if (index == sheet.cancelButtonIndex() || !user) {
        return;
    }
    if (index == 0) {
        if (user->isblack()) {
            removeFromBlackList();
        } else {
            addToBlackList();
        }
    } else if (index == 1) {
        report();
    }
}

// ---- requests

void ZRBlackListSheet::addToBlackList() {
    request(ZRNotificationName::kAddToBlackListOK, &ZRBlackListSheet::onAddOK,
            ZRNotificationName::kAddToBlackListFailed, &ZRBlackListSheet::onAddFailed,
            [](std::uint32_t userId) { KXAPI::addToBlackListWithUserId(userId); });
}

void ZRBlackListSheet::removeFromBlackList() {
    request(ZRNotificationName::kCancelBlackListOK, &ZRBlackListSheet::onRemoveOK,
            ZRNotificationName::kCancelBlackListFailed, &ZRBlackListSheet::onRemoveFailed,
            [](std::uint32_t userId) { KXAPI::cancelBlackListWithUserId(userId); });
}

void ZRBlackListSheet::report() {
    request(ZRNotificationName::kReportOK, &ZRBlackListSheet::onReportOK, ZRNotificationName::kReportFailed,
            &ZRBlackListSheet::onReportFailed,
            [](std::uint32_t userId) { KXAPI::reportUser(static_cast<std::int32_t>(userId)); });
}

void ZRBlackListSheet::request(const char* ok, Handler onOK, const char* failed, Handler onFailed,
                               const std::function<void(std::uint32_t userId)>& send) {
    auto user = mUser.lock();
    auto screen = mScreen.lock();
    if (!user || !screen) {
        return;
    }
    // The indicator goes up before the send because the reply handlers take it down; raised
    // afterwards, it would stay up if an answer came during the send itself.
    screen->startWaiting();
    // Two weak pointers to the same sheet: the untyped one is the key under which the center files
    // the observer, the typed one lets the lambda call the member handler.
    std::weak_ptr<const void> observer = weak_from_this();
    std::weak_ptr<ZRBlackListSheet> weak = weak_from_this();
    auto& center = pf::NotificationCenter::defaultCenter();
    for (const auto& [name, handler] : {std::pair{ok, onOK}, std::pair{failed, onFailed}}) {
        // Removing before adding keeps one registration per name. If the same action is started
        // twice before an answer, a single reply still runs its handler once, not twice. Other
        // actions under way use other names and are left alone.
        center.removeObserver(observer, name);
        center.addObserver(observer, name, nullptr, [weak, handler = handler](const pf::Notification& notification) {
            if (auto me = weak.lock()) {
                ((*me).*handler)(notification);
            }
        });
    }
    // Sent last, when both observers are in place, so even an immediate answer is heard.
    send(user->userId());
}

// Both names go, whichever one arrived. Reply names are not tied to a sender (ZRBlackListView
// listens to the cancel pair too), so an observer left behind would react to the answer to
// somebody else's request.
void ZRBlackListSheet::stopObserving(const char* ok, const char* failed) {
    std::weak_ptr<const void> observer = weak_from_this();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(observer, ok);
    center.removeObserver(observer, failed);
}

// ---- replies

void ZRBlackListSheet::changed(bool black, const pf::Notification& reply) {
    auto screen = mScreen.lock();
    auto user = mUser.lock();
    if (!screen) {
        return;
    }
    // With only the user gone there is nothing to mark or post, but the indicator that request()
    // raised still has to come down.
    if (!user) {
        screen->stopWaiting();
        return;
    }
    // Every record of the user takes the state (and a follow ends with the black list).
    const bool unfollowed = black && user->relation() != 0;
    // The relation is read before this call, because blocking ends the follow and the old relation
    // could no longer be told afterwards.
    user->setBlackListed(black);
    // The server's words when it sent some, else what happened in the app's: a change is never told as nothing.
    auto said = ZRResponseText(reply.object());
    if (!said || said->empty()) {
        // A removal ignores the relation. For an addition, a relation of 0 gives
        // "BLACK_LIST_ADDED" and any other value, such as 1, gives "BLACK_LIST_ADDED_UNFOLLOWED".
        said = pf::localizedString(!black       ? "BLACK_LIST_REMOVED"
                                   : unfollowed ? "BLACK_LIST_ADDED_UNFOLLOWED"
                                                : "BLACK_LIST_ADDED");
    }
    screen->stopWaitingWithTitle(said);
    if (mDidChange) {
        mDidChange(black);
    }
    auto info = pf::MutableDictionary::create();
    // The posted object holds only the new state, so the id has to travel in the user info, where
    // namedUserId() reads it back.
    info->setObject(pf::num(user->userId()), kUserIsblackUserIdKey);
    pf::NotificationCenter::defaultCenter().postNotification(kUserIsblackNotification, pf::boolean(black), info);
}

void ZRBlackListSheet::onAddOK(const pf::Notification& notification) {
    // The observers go before changed() runs the owner's callback. If that callback started the
    // same request again, removing them afterwards would also remove the new request's observers.
    stopObserving(ZRNotificationName::kAddToBlackListOK, ZRNotificationName::kAddToBlackListFailed);
    changed(true, notification);
}

// A failure leaves the user's state as it was, runs no callback and posts nothing.
void ZRBlackListSheet::onAddFailed(const pf::Notification& notification) {
    stopObserving(ZRNotificationName::kAddToBlackListOK, ZRNotificationName::kAddToBlackListFailed);
    if (auto screen = mScreen.lock()) {
        screen->stopWaitingWithTitle(ZRFailureText(notification.object()));
    }
}

void ZRBlackListSheet::onRemoveOK(const pf::Notification& notification) {
    stopObserving(ZRNotificationName::kCancelBlackListOK, ZRNotificationName::kCancelBlackListFailed);
    changed(false, notification);
}

void ZRBlackListSheet::onRemoveFailed(const pf::Notification& notification) {
    stopObserving(ZRNotificationName::kCancelBlackListOK, ZRNotificationName::kCancelBlackListFailed);
    if (auto screen = mScreen.lock()) {
        screen->stopWaitingWithTitle(ZRFailureText(notification.object()));
    }
}

// A report changes nothing about the user, so it does not pass through changed(): the text is
// shown and that is all.
void ZRBlackListSheet::onReportOK(const pf::Notification& notification) {
    stopObserving(ZRNotificationName::kReportOK, ZRNotificationName::kReportFailed);
    if (auto screen = mScreen.lock()) {
        screen->stopWaitingWithTitle(ZRResponseText(notification.object()));
    }
}

void ZRBlackListSheet::onReportFailed(const pf::Notification& notification) {
    stopObserving(ZRNotificationName::kReportOK, ZRNotificationName::kReportFailed);
    if (auto screen = mScreen.lock()) {
        screen->stopWaitingWithTitle(ZRFailureText(notification.object()));
    }
}
