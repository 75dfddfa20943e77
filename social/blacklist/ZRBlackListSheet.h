#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/kit/UIActionSheet.h"

namespace pf {
class Notification;
}
class ZRUser;
class ZRViewController;

// Posted when the signed-in user put a peer on the black list or took it off: the object is the peer's new state (a
// boolean number), the user info names the peer ("userId", a number). Chats and centres apply it only to that peer.
inline constexpr const char* kUserIsblackNotification = "userIsblack";
inline constexpr const char* kUserIsblackUserIdKey = "userId";

// The "more" sheet a chat and another user's centre show over their user: "ADD_TO_BLACK_LIST" (or
// "REMOVE_FROM_BLACK_LIST" while the user is on the black list), "REPORT" and "CANCEL". A choice sends its request
// (commands 14, 29 and 51) with the screen's waiting indicator up until the answer; each request observes its own two
// reply names from just before it goes out to its answer. A black-list change that succeeds marks every record of
// the user (blocked and on the black list, its follow ended, or neither), closes the indicator on the server's text
// (without one, on what happened: added, added and unfollowed, or removed), lets the screen follow and posts
// "userIsblack"; a failed addition closes the indicator, a failed removal and a report's answer close it on the
// server's text. The screen owns it; the screen and its user are not retained. Main thread only.
class ZRBlackListSheet : public pf::UIActionSheetDelegate, public std::enable_shared_from_this<ZRBlackListSheet> {
public:
    // `didChange` runs once a change has succeeded, with the user's new state, before the post.
    static std::shared_ptr<ZRBlackListSheet> create(const std::shared_ptr<ZRViewController>& screen,
                                                    const std::shared_ptr<ZRUser>& user,
                                                    std::function<void(bool black)> didChange = {});

    // Shows the sheet over the screen (nothing without a user).
    void show();
    void addToBlackList();
    void removeFromBlackList();
    void report();

    // The first button adds or removes, the second reports; cancel does nothing.
    void actionSheetClickedButtonAtIndex(pf::UIActionSheet& sheet, long index) override;

    // The user id a "userIsblack" notification names; none when it names none.
    static std::optional<std::uint32_t> namedUserId(const pf::Notification& notification);

private:
    using Handler = void (ZRBlackListSheet::*)(const pf::Notification&);
    // With the user and the screen there: the indicator goes up, the request's two reply names are observed (once
    // each), then the request goes out.
    void request(const char* ok, Handler onOK, const char* failed, Handler onFailed,
                 const std::function<void(std::uint32_t userId)>& send);
    void stopObserving(const char* ok, const char* failed);
    // Marks the user, closes the indicator on the reply's text, lets the screen follow and posts the new state.
    void changed(bool black, const pf::Notification& reply);

    void onAddOK(const pf::Notification& notification);
    void onAddFailed(const pf::Notification& notification);
    void onRemoveOK(const pf::Notification& notification);
    void onRemoveFailed(const pf::Notification& notification);
    void onReportOK(const pf::Notification& notification);
    void onReportFailed(const pf::Notification& notification);

    std::weak_ptr<ZRViewController> mScreen;
    std::weak_ptr<ZRUser> mUser;
    std::function<void(bool)> mDidChange;
};
