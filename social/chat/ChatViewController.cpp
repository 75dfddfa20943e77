/*
 * Runs a one-to-one chat screen over a message manager shared between chats. The list drawn is the
 * manager's own array, and only while this screen is the manager's delegate, so showing a chat
 * again first takes the manager back. Typed text passes two refusal checks before the manager
 * sends it. A video goes through a chain of steps: relation request, notification, delayed start,
 * picker, upload, and the message once the screen has appeared again. Delayed calls are keyed to
 * the screen and cancelled when it is released.
 */
#include "social/chat/ChatViewController.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRFailureToast.h"
#include "app/shell/ZRObserveOnce.h"
#include "core/chat/ChatTables.h"
#include "core/chat/ChatVideoTransfer.h"
#include "core/chat/ZRMessage.h"
#include "core/client/ZRClient.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketAttentionRecv.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRWebImageCacheInterface.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/chat/ChatMessageDateCell.h"
#include "social/conversations/LatestMsgCell.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/ZRTableView.h"

namespace {

// The process-wide message sequence, read from its file on first use.
struct MessageSequence {
    // Set before the file is read, so a missing or unreadable file is not tried again on each use.
    bool loaded = false;
    std::uint32_t value = 0;
};

// A function-local static handed out by reference: callers change the one shared value in place,
// and it exists from the first call on.
MessageSequence& sequence() {
    static MessageSequence s;
    return s;
}

// The whole file must be one decimal number that fits 32 bits. "42" gives 42, while "42" with a
// line break after it leaves the parser short of the end and counts as 0, as does a number too
// large.
void loadSequence() {
    auto& s = sequence();
    if (s.loaded) {
        return;
    }
    s.loaded = true;
    s.value = 0;
    const auto text = pf::FileUtil::readFile(ChatViewController::messageSequencePath());
    if (!text || text->empty()) {
        return;
    }
    std::uint32_t value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    const auto parsed = std::from_chars(begin, end, value);
    if (parsed.ec == std::errc() && parsed.ptr == end) {
        s.value = value;
    }
}

std::shared_ptr<ZRClientUser> signedInUser() {
    return ZRCoreServices::currentUser();
}

// 0 stands for nobody signed in.
std::uint32_t signedInUserId() {
    auto user = signedInUser();
    return user ? user->userId() : 0;
}

} // namespace

// ---- the message sequence

std::string ChatViewController::messageSequencePath() {
    return pf::Paths::homeDirectory() + "/Library/__message_sequence__";
}

std::uint32_t ChatViewController::messageSequence() {
    loadSequence();
    return sequence().value;
}

// Loading first matters: a commit before any other use then writes back the number already on file
// instead of overwriting it with 0. The buffer is large enough, as a 32-bit number has at most ten
// digits.
void ChatViewController::commitMessageSequence() {
    loadSequence();
    char text[16];
    std::snprintf(text, sizeof text, "%u", sequence().value);
    const std::string directory = pf::Paths::homeDirectory() + "/Library";
    if (!pf::FileUtil::isDirectory(directory)) {
        pf::FileUtil::createDirectories(directory);
    }
    // A failed write is ignored: the next increment or departure writes again.
    (void)pf::FileUtil::writeFileAtomically(messageSequencePath(), text);
}

// Drops the value in memory without writing it, so an increment not yet committed is lost.
void ChatViewController::resetMessageSequenceForTesting() {
    sequence() = MessageSequence{};
}

// ---- creation

std::shared_ptr<ChatViewController> ChatViewController::createWithUser(const std::shared_ptr<ZRUser>& user,
                                                                       bool windowState) {
    // Set up in two steps, since initWithUser hands out shared and weak pointers to the screen and
    // these need an owning shared pointer to exist already.
    auto screen = std::make_shared<ChatViewController>();
    if (!screen->initWithUser(user, windowState)) {
        return nullptr;
    }
    return screen;
}

// Both releases may have run before; they test their pointers, so a second run finds nothing left
// to let go and just writes the sequence again. The calls are qualified because a destructor does
// not reach overrides of a derived class.
ChatViewController::~ChatViewController() {
    ChatViewController::releaseUI();
    ChatViewController::releaseOthers();
}

std::shared_ptr<ChatViewController> ChatViewController::me() const {
    return std::static_pointer_cast<ChatViewController>(selfRef());
}

// Returns false without a peer, before the base class is set up. The order below counts: the peer
// must be stored before the sheet, the title, the current chat and the message counts, which all
// read it.
bool ChatViewController::initWithUser(const std::shared_ptr<ZRUser>& user, bool windowState) {
    if (!user || !ZRInputBoxViewController::init()) {
        return false;
    }
    auto self = me();
    setHidesBottomBarWhenPushed(true);
    loadBackBarButtonItem();
    setTakeVideo(true);

    // The button belongs to the screen, so its handler holds the screen weakly; a strong capture
    // would keep both alive for good.
    std::weak_ptr<ChatViewController> weak = self;
    mBarButtonItem = AppUtils::createBarButtonItemWithImage(
        pf::UIImage::imageNamed("buttons/nav_btn_more_1.png"), pf::UIImage::imageNamed("buttons/nav_btn_more_2.png"),
        std::nullopt, std::weak_ptr<const void>(self), [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onOther();
            }
        });
    navigationItem().setRightBarButtonItem(mBarButtonItem);

    mUser = user;
    mBlackListSheet = ZRBlackListSheet::create(self, mUser);
    // Listening starts before the request, so that the answer finds this screen attached and
    // reaches recordDidUpdate.
    mUser->attachDelegate(std::static_pointer_cast<ZRRecordDelegate>(self));
    mUser->requestUserInfo();
    mWindowState = windowState;
    updateTitle();
    setAutoHidesInputBox(false);
    if (auto signedIn = signedInUser()) {
        signedIn->setCurChatUserId(mUser->userId());
    }
    recount();
    mMsgManager = ZRMessageManager::shareMessageManager();
    mMsgManager->setDelegate(std::static_pointer_cast<ZRMessageManagerDelegate>(self));
    // The text shown if a video is refused before a reply has set a more fitting one.
    mAlertStr = pf::localizedString("NETWORK_IS_UNUSED_PLEASE_CHECK");

    observe(kUserIsblackNotification, &ChatViewController::getuserBlackState);
    observe(ZRClient::kHostUserAuthorizedNotification, &ChatViewController::onHostUserAuthorized);
    observe(ZRNotificationName::userAttentionStateOK, &ChatViewController::getUserAttentionStateOK);
    observe(ZRNotificationName::userAttentionStateFailed, &ChatViewController::getUserAttentionStateFailed);
    return true;
}

// The cast to the delegate base is needed because the class has several bases, and the address of
// that part can differ from the address of the screen. A chat whose manager was taken by another
// chat reports no rows rather than the other's conversation. The reference is into the manager's
// array, so don't keep it across a call that replaces the rows.
const std::vector<pf::Id>& ChatViewController::rows() const {
    // Once loaded, the list is the manager's array, while this screen owns the manager.
    if (mLoaded && mMsgManager && mMsgManager->delegate().get() == static_cast<const ZRMessageManagerDelegate*>(this)) {
        return mMsgManager->messageArray();
    }
    return mNoRows;
}

// ---- views

void ChatViewController::loadView() {
    // Wires the table to this screen, then fills it. The conversation is loaded before the
    // first-chat test, as that test looks at whether the manager's array is empty, and the table
    // is reloaded last so that it sees the final rows.
    ZRInputBoxViewController::loadView();
    auto self = me();
    auto table = tableView();
    if (!table) {
        return;
    }
    table->setDelaysContentTouches(false);
    table->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    table->setAllowsSelection(false);
    table->setShowsVerticalScrollIndicator(true);
    table->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
    // Made only when there is none; releaseUI drops it, so a view loaded again gets a fresh
    // header. Its y of minus its own height puts it just above the first row, out of sight until
    // the list is pulled.
    if (!mRefreshControl) {
        mRefreshControl = pf::UIView::create<ChatRefreshHeaderView>(
            pf::CGRectMake(0, -kRefreshHeaderHeight, gScreenBounds.size.width, kRefreshHeaderHeight));
        mRefreshControl->setDelegate(std::static_pointer_cast<ChatRefreshHeaderDelegate>(self));
        table->addSubview(mRefreshControl);
    }
    loadChatRecord();
    if (mFirstChat) {
        if (!mMsgManager->messageArray().empty()) {
            // The conversation exists already.
            mFirstChat = false;
        } else {
            loadUserFirstChatVideo();
        }
    }
    table->reloadData();
}

// The flag goes up before the load, so that rows() already answers with the manager's array if the
// load calls back into this screen.
void ChatViewController::loadChatRecord() {
    mLoaded = true;
    mMsgManager->loadChatRecordWithUser(mUser, mWindowState);
}

// The flag reaches each message cell through setPrepareToSend, and stays up until messageReceipt
// reports a delivery.
void ChatViewController::loadUserFirstChatVideo() {
    mPrepareToSend = true;
    mMsgManager->creatFirstVideoChat();
}

// Makes this screen the delegate before loading, because rows() is empty for a screen that is not.
// With no view yet it stops after the delegate and the current chat: loadView loads the
// conversation itself.
void ChatViewController::takeOverManager() {
    auto self = me();
    if (!mMsgManager) {
        mMsgManager = ZRMessageManager::shareMessageManager();
    }
    mMsgManager->setDelegate(std::static_pointer_cast<ZRMessageManagerDelegate>(self));
    if (auto signedIn = signedInUser()) {
        signedIn->setCurChatUserId(mUser ? mUser->userId() : 0);
    }
    if (!isViewLoaded()) {
        return;
    }
    loadChatRecord();
    // A first chat whose pair is shown but not sent shows it again.
    if (mFirstChat && mMsgManager->messageArray().empty()) {
        loadUserFirstChatVideo();
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void ChatViewController::viewWillAppear(bool animated) {
    // Either the manager belongs to another chat and everything is taken back, or it is still ours
    // and only the current chat's id is set again. The scroll comes after both, as it depends on
    // the rows.
    ZRInputBoxViewController::viewWillAppear(animated);
    // Back on top after another chat took the manager: this conversation and this peer again.
    if (mMsgManager && mMsgManager->delegate().get() != static_cast<ZRMessageManagerDelegate*>(this)) {
        takeOverManager();
    } else if (auto signedIn = signedInUser(); signedIn && mUser) {
        signedIn->setCurChatUserId(mUser->userId());
    }
    scrollTableViewToBottom();
}

void ChatViewController::viewDidAppear(bool animated) {
    ZRInputBoxViewController::viewDidAppear(animated);
    // Only a road that handed back a video makes a message: a cancelled one or a saved draft shows this screen
    // again before it tells so.
    if (mChatVideoTransfer && mChatVideoTransfer->isTransfer() && mVideoPicked) {
        // Both flags are cleared in this block, so the next time the screen appears no second
        // message is made from the same video.
        mVideoPicked = false;
        mMsgManager->sendVideoMessage();
        mChatVideoTransfer->setIsTransfer(false);
        // An upload that ended while the road was closing found no message to send: it is sent now.
        if (mChatVideoTransfer->state() == ChatVideoTransfer::kStateUploaded && mChatVideoTransfer->transferItem()) {
            mChatVideoTransfer->transferItemDidUploadFile(mChatVideoTransfer->transferItem());
        }
    }
}

void ChatViewController::viewDidDisappear(bool animated) {
    ZRInputBoxViewController::viewDidDisappear(animated);
    commitMessageSequence();
}

// The header may outlive this call if something else holds it, so its delegate is cleared before
// it is dropped.
void ChatViewController::releaseUI() {
    ZRInputBoxViewController::releaseUI();
    if (mRefreshControl) {
        mRefreshControl->setDelegate(nullptr);
        mRefreshControl->removeFromSuperview();
    }
    mRefreshControl.reset();
    mBarButtonItem.reset();
}

// Also runs from the destructor, so it must cope with a screen that no longer has a shared pointer
// to itself. Pending delayed calls are cancelled first, before the state they use is taken apart.
void ChatViewController::releaseOthers() {
    ZRInputBoxViewController::releaseOthers();
    cancelDelayed();
    // Worked out before the delegate is cleared, as the test below would otherwise no longer tell
    // an owner from a chat that lost the manager. A manager without a delegate is handled too, but
    // then only the current chat's id is reset.
    const bool owner = mMsgManager && mMsgManager->delegate().get() == static_cast<ZRMessageManagerDelegate*>(this);
    // Only the screen that owns the manager lets it go: a chat below keeps what it took back.
    if (owner || (mMsgManager && !mMsgManager->delegate())) {
        if (owner) {
            mMsgManager->setDelegate(nullptr);
        }
        // Reset only if the id is still this peer's, so that a chat opened since then keeps its
        // own.
        if (auto signedIn = signedInUser(); signedIn && mUser && signedIn->curChatUserId() == mUser->userId()) {
            signedIn->setCurChatUserId(0);
        }
    }
    mMsgManager.reset();
    if (mUser) {
        // During destruction there is no shared pointer to pass, and the detach is skipped.
        if (auto self = selfRef()) {
            mUser->detachDelegate(std::static_pointer_cast<ChatViewController>(self));
        }
        mUser.reset();
    }
    mAlertStr.clear();
    if (mChatVideoTransfer) {
        mChatVideoTransfer.reset();
    }
    commitMessageSequence();
}

// Cancels by the same key, this screen's address, that each performAfterDelay here passes as its
// last argument. A new delayed call must pass it too, or it will not be cancelled here.
void ChatViewController::cancelDelayed() {
    if (auto loop = pf::RunLoop::main()) {
        loop->cancelPreviousPerformRequests(this);
    }
}

// ---- the message manager and the peer

void ChatViewController::recount() {
    // Zeroed first, so that without a peer or a message table both counts are 0, which
    // inputBoxDidFinishText reads as nothing sent yet and lets a text through.
    mSentCount = 0;
    mReceivedCount = 0;
    if (!mUser) {
        return;
    }
    auto table = MessageTable::sharedInstance();
    if (!table) {
        return;
    }
    mSentCount = table->messagesCountSentToUserId(mUser->userId());
    mReceivedCount = table->messagesCountReceivedFromUserId(mUser->userId());
}

// The counts are taken again here, so an answer from the peer lifts the refusal of further texts.
void ChatViewController::messageReloadData() {
    recount();
    if (auto table = tableView()) {
        table->reloadData();
    }
    scrollTableViewToBottom();
}

// A failed send leaves mPrepareToSend as it was, and the rows are redrawn in either case.
void ChatViewController::messageReceipt(bool delivered) {
    if (mPrepareToSend && delivered) {
        mPrepareToSend = false;
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
    scrollTableViewToBottom();
}

// The localized sentence is itself the format string, with the reason filled into it, so each
// translation must keep its placeholder.
void ChatViewController::messagesDidFail(const std::string& why) {
    ZRSayListFailure(*this, pf::stringWithFormat(pf::localizedString("MESSAGE_NOT_SENT").c_str(), why));
}

void ChatViewController::recordDidUpdate(const std::shared_ptr<ZRRecord>& record) {
    // Compares objects, not ids: an update of another object for the same user is ignored.
    if (!record || record.get() != static_cast<ZRRecord*>(mUser.get())) {
        return;
    }
    updateTitle();
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// Three outcomes: the name if there is one, an empty title while connected without a name, and the
// not-connected words when nobody is signed in or the client is not authorized.
void ChatViewController::updateTitle() {
    const std::string name = mUser ? mUser->nickName().value_or(std::string()) : std::string();
    if (!name.empty()) {
        setTitle(name);
        return;
    }
    // A peer the app has no record of, while the server cannot be asked: the title says why no name shows.
    auto signedIn = signedInUser();
    setTitle(signedIn && signedIn->isAuthorized() ? std::string() : pf::localizedString("NOT_CONNECTED_TITLE"));
}

void ChatViewController::onHostUserAuthorized(const pf::Notification&) {
    if (!mUser) {
        return;
    }
    // Connected again: a peer still without a name is asked for now.
    if (mUser->nickName().value_or(std::string()).empty()) {
        mUser->requestUserInfo();
    }
    updateTitle();
}

// ---- the table

long ChatViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long ChatViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(rows().size());
}

std::optional<pf::CGFloat> ChatViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                const pf::NSIndexPath& path) {
    // A row outside the array gets height 0 instead of reading past its end. An entry that is not
    // a message is a text, whose row has the fixed height.
    const auto& items = rows();
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= items.size()) {
        return 0;
    }
    if (auto message = std::dynamic_pointer_cast<ZRMessage>(items[static_cast<std::size_t>(path.row)])) {
        return message->fullHeight();
    }
    return kTimeRowHeight;
}

std::shared_ptr<pf::UITableViewCell> ChatViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                                        const pf::NSIndexPath& path) {
    // The entry's type picks the cell: a message gets a chat cell, anything else a date cell,
    // which also shows prompts and alerts. An index outside the array gives a null entry and so a
    // date cell with empty text.
    const auto& items = rows();
    const pf::Id item = path.row >= 0 && static_cast<std::size_t>(path.row) < items.size()
                            ? items[static_cast<std::size_t>(path.row)]
                            : nullptr;
    if (auto message = std::dynamic_pointer_cast<ZRMessage>(item)) {
        auto cell =
            std::dynamic_pointer_cast<ChatMessageCell>(table.dequeueReusableCellWithIdentifier(kChatCellIdentifier));
        if (!cell) {
            cell = ChatMessageCell::create(pf::UITableViewCellStyleDefault, kChatCellIdentifier, mUser);
        }
        if (!cell) {
            // A plain cell stands in when the chat cell could not be made, so the table still gets
            // one.
            return ZRTableViewCell::create(pf::UITableViewCellStyleDefault, kChatCellIdentifier);
        }
        // Set on each pass, for reused cells as well as new ones, since a dequeued cell still
        // carries what its last row gave it.
        cell->setCellDelegate(std::static_pointer_cast<ChatMessageCellDelegate>(me()));
        const bool mine = message->senderId() == signedInUserId();
        std::vector<std::string> avatar;
        if (mine) {
            if (auto signedIn = signedInUser()) {
                avatar.push_back(signedIn->avatarThumbnailURL().value_or(std::string()));
            }
        } else if (mUser) {
            // No record of the peer yet (never seen while connected): the avatar its message brought. Without a
            // connection the picture shows from where the cache holds it: the row of Private chats, or the picture
            // itself.
            std::string picture = mUser->avatarURL().value_or(std::string());
            if (picture.empty()) {
                picture = message->avatarUrl().value_or(std::string());
            }
            // Candidates in order: the thumbnail of the peer's record, the address used by the
            // conversation row, then the full picture. An unknown one is passed as an empty
            // string, with gDefaultAvatarImage as the default image.
            avatar = {mUser->avatarThumbnailURL().value_or(std::string()), LatestMsgCell::avatarURLOfRow(picture),
                      picture};
        }
        if (auto* view = cell->avatar()) {
            UIImageView_WebCache::setImageWithURLStrings(*view, avatar, gDefaultAvatarImage);
        }
        cell->setWindowState(mWindowState ? 1 : 0);
        cell->setPrepareToSend(mPrepareToSend ? 1 : 0);
        cell->setMessage(message);
        return cell;
    }
    auto cell =
        std::dynamic_pointer_cast<ChatMessageDateCell>(table.dequeueReusableCellWithIdentifier(kTimeCellIdentifier));
    if (!cell) {
        cell = ChatMessageDateCell::create(pf::UITableViewCellStyleDefault, kTimeCellIdentifier);
    }
    if (!cell) {
        return ZRTableViewCell::create(pf::UITableViewCellStyleDefault, kTimeCellIdentifier);
    }
    cell->setInfoWithText(item ? pf::stringValue(item) : std::string());
    return cell;
}

void ChatViewController::scrollViewDidScroll(pf::UIScrollView&) {
    // The header relies on these calls to follow the pull; without them it would not trigger.
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidScroll();
    }
}

void ChatViewController::scrollTableViewToBottom() {
    // Does nothing for an empty list, where there is no last row to show.
    auto table = tableView();
    if (!table || rows().empty()) {
        return;
    }
    // The newest row ends at the list's bottom edge, right above the input bar.
    const pf::CGFloat end = table->contentSize().height - table->bounds().size.height;
    // Worked example for a table 500 high with a keyboard of 216: content of 900 gives an end of
    // 400 and scrolls there; content of 400 gives -100, which is kept; content of 200 gives -300,
    // which is raised to -216. With the keyboard down the last two are left where they are.
    const pf::CGFloat keyboard = static_cast<pf::CGFloat>(keyboardHeight());
    if (keyboard > 0) {
        // With a keyboard (or the face keyboard) up the list's top part lies under the title: a list whose rows
        // fill only that part and the rest above the bar still ends at the bar, and a shorter one starts below the
        // title (the keyboard's inset), as the keyboard rule places it.
        table->setContentOffset(pf::CGPointMake(0, std::max(end, -keyboard)));
    } else if (end > 0) {
        table->setContentOffset(pf::CGPointMake(0, end));
    }
}

// ---- the cells and the header

void ChatViewController::chatMessageCellDidPressAvatar(ChatMessageCell& cell) {
    // The row is looked up from the cell at the moment of the press, because cells are reused and
    // rows move as messages arrive. Only the peer's avatar leads on; the user's own does nothing,
    // even if the peer is the user.
    auto table = tableView();
    if (!table || !mUser) {
        return;
    }
    const auto path = table->indexPathForCell(cell);
    const auto& items = rows();
    if (!path || path->row < 0 || static_cast<std::size_t>(path->row) >= items.size()) {
        return;
    }
    auto message = std::dynamic_pointer_cast<ZRMessage>(items[static_cast<std::size_t>(path->row)]);
    if (message && message->senderId() == mUser->userId() && message->senderId() != signedInUserId()) {
        navigateToUserCenterWithUserId(mUser->userId());
    }
}

void ChatViewController::chatMessageDidRemoveMessage(const std::shared_ptr<ZRMessage>& message) {
    if (!message || !mMsgManager) {
        return;
    }
    // The message leaves the manager's array first; reloading before that would draw it again.
    mMsgManager->removeMessage(message);
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void ChatViewController::chatMessageReload(const std::shared_ptr<ZRMessage>&) {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// The header is stopped by a fixed delay, not by the end of the load, and the table is reloaded at
// that same moment. The screen is held weakly, so a chat closed within the delay is neither kept
// alive nor touched.
void ChatViewController::chatRefreshOnTriggerRefresh() {
    if (!mMsgManager) {
        return;
    }
    mMsgManager->loadMoreChatRecord();
    std::weak_ptr<ChatViewController> weak = me();
    pf::RunLoop::main()->performAfterDelay(
        [weak] {
            auto screen = weak.lock();
            if (!screen) {
                return;
            }
            if (screen->mRefreshControl) {
                screen->mRefreshControl->stopRefresh();
            }
            if (auto table = screen->tableView()) {
                table->reloadData();
            }
        },
        kRefreshStopDelay, {pf::kDefaultRunLoopMode}, this);
}

// ---- the input box

void ChatViewController::showAlertRow(const std::string& text) {
    // Kept in mAlertStr too, so alertString() gives the last refusal shown.
    mAlertStr = text;
    if (!mMsgManager) {
        return;
    }
    // Works on a copy that is then handed back whole through setMessageArray. The new entry is a
    // plain string, not a ZRMessage, which is why it is drawn by a date cell at the fixed row
    // height.
    auto items = mMsgManager->messageArray();
    items.push_back(pf::str(text));
    mMsgManager->setMessageArray(std::move(items));
    auto table = tableView();
    if (!table) {
        return;
    }
    table->reloadData();
    // At least 0, since a row was just added: with five rows the last index is 4.
    const long last = static_cast<long>(mMsgManager->messageArray().size()) - 1;
    scrollToIndexPath(pf::NSIndexPath::indexPathForRowInSection(last, 0));
}

std::string ChatViewController::unsentTextQuestion() const {
    return pf::localizedString("MESSAGE_SEND_PROMPT");
}

// A missing published video is checked first, so its prompt wins when both rules would refuse. For
// the second rule, 1 sent and 0 received is refused, while 0 and 0, or 3 and 1, go through: a
// single message from the peer is enough to lift it.
void ChatViewController::inputBoxDidFinishText(const std::string& text) {
    auto signedIn = signedInUser();
    std::optional<std::string> alertKey;
    if (!signedIn || signedIn->activityCount() == 0) {
        alertKey = "CHAT_NEEDS_ACTIVITY_PROMPT";
    } else if (mSentCount != 0 && mReceivedCount == 0) {
        alertKey = "NEEDS_ANSWER_PROMPT";
    }
    if (!alertKey) {
        // The video pair goes out before the text so that it opens the conversation, and the flag
        // is cleared so that the second text does not send it again.
        if (mFirstChat) {
            mMsgManager->sendFirstChatVideo();
            mFirstChat = false;
        }
        mMsgManager->sendTextMessageWithContent(text);
        clearInputBox();
        return;
    }
    showAlertRow(pf::localizedString(*alertKey));
    // The input box empties itself once this returns: the text goes back on the next pass.
    std::weak_ptr<ChatViewController> weak = me();
    // The text is captured by value, as the caller's string may be gone by then. The input box is
    // tested again inside, because the view can be released in between.
    pf::RunLoop::main()->performAfterDelay(
        [weak, text] {
            if (auto screen = weak.lock(); screen && screen->inputBox()) {
                screen->inputBox()->insertText(text);
            }
        },
        0, {pf::kRunLoopCommonModes}, this);
}

void ChatViewController::inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight,
                                                                            float inputBarHeight) {
    // Measured before the base class runs, since the resize changes the very sizes compared. Half
    // a point is allowed for rounding: with content of 900 in a table of 500, an offset from 399.5
    // on counts as the end.
    auto table = tableView();
    // A list showing its end keeps showing it when the bar grows or shrinks with the keyboard down.
    const bool atEnd = table && table->contentSize().height > table->bounds().size.height &&
                       table->contentOffset().y >= table->contentSize().height - table->bounds().size.height - 0.5;
    ZRInputBoxViewController::inputBoxShouldResizeByKeyboardHeightInputBarHeight(keyboardHeight, inputBarHeight);
    const auto& items = rows();
    if (!table || items.empty()) {
        return;
    }
    if (keyboardHeight <= 0) {
        if (atEnd) {
            scrollTableViewToBottom();
        }
        return;
    }
    // Uses the last row's own rectangle to put its bottom at the table's lower edge. The offset
    // never goes below minus the keyboard height, so a short list starts under the title, as in
    // scrollTableViewToBottom.
    const auto last =
        table->rectForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(static_cast<long>(items.size()) - 1, 0));
    const pf::CGFloat bottom = last.origin.y + last.size.height;
    const pf::CGFloat y = std::max<pf::CGFloat>(bottom - table->frame().size.height, -keyboardHeight);
    table->setContentOffset(pf::CGPointMake(0, y));
}

// ---- the video road

void ChatViewController::inputBoxTakeVideo() {
    // First step of the video chain. The answer comes back as a notification, to
    // getUserAttentionStateOK or getUserAttentionStateFailed, and the screen shows its waiting
    // state until onTakeVideo ends it.
    auto signedIn = signedInUser();
    if (!signedIn || signedIn->activityCount() == 0) {
        showAlertRow(pf::localizedString("CHAT_NEEDS_ACTIVITY_PROMPT"));
        return;
    }
    startWaiting();
    // Raised before the request goes out, so that a reply arriving at once is not taken for
    // another chat's.
    mWaitingAttention = true;
    KXAPI::getUserAttentionStateWithUserReceiverId(mUser ? mUser->userId() : 0);
}

void ChatViewController::getUserAttentionStateOK(const pf::Notification& notification) {
    // Replies to another chat's request are not this screen's.
    if (!mWaitingAttention) {
        return;
    }
    mWaitingAttention = false;
    // A reply object of another type counts as relation 0, the same as no relation. The chain goes
    // on even then, and takeChatVideo turns the 0 into an alert row.
    auto reply = std::dynamic_pointer_cast<ZRPacketAttentionRecv>(notification.object());
    mRelation = reply ? reply->relation() : 0;
    if (mRelation == 0) {
        mAlertStr = pf::localizedString("MUST_BE_MUTUAL_CONCERN_CAN_SEND_VIDEO");
    }
    onTakeVideo();
}

void ChatViewController::getUserAttentionStateFailed(const pf::Notification&) {
    if (!mWaitingAttention) {
        return;
    }
    // A failed request takes the same path as a refusal, differing only in the text that the alert
    // row will show.
    mWaitingAttention = false;
    mRelation = 0;
    mAlertStr = pf::localizedString("NETWORK_IS_UNUSED_PLEASE_CHECK");
    onTakeVideo();
}

void ChatViewController::onTakeVideo() {
    // Waiting ends at once, while the next step follows after kTakeVideoDelay. If the screen is
    // released in the meantime, cancelDelayed drops the step.
    stopWaiting();
    std::weak_ptr<ChatViewController> weak = me();
    pf::RunLoop::main()->performAfterDelay(
        [weak] {
            if (auto screen = weak.lock()) {
                screen->takeChatVideo();
            }
        },
        kTakeVideoDelay, {pf::kDefaultRunLoopMode}, this);
}

// A relation of 0 ends here with the text chosen earlier, before the shared transfer is touched.
void ChatViewController::takeChatVideo() {
    if (mRelation == 0) {
        showAlertRow(mAlertStr);
        return;
    }
    mChatVideoTransfer = ChatVideoTransfer::shareTransfer();
    mChatVideoTransfer->setIsTransfer(true);
    // Clears what an earlier recording may have left, so that coming back without a video cannot
    // make a message.
    mVideoPicked = false;
    mChatVideoTransfer->setReceId(mUser ? mUser->userId() : 0);
    loadSequence();
    sequence().value += 1;
    // Written at once, so a relaunch after a crash never numbers a transfer twice.
    commitMessageSequence();
    // The seconds lose their fraction and are cut to 32 bits. The message id is their sum with the
    // sequence: a sequence of 8 at second 1700000000 gives 1700000008, and a second transfer
    // within the same second gets 1700000009. The sum is unsigned, so an overflow wraps around.
    const auto now = static_cast<std::uint32_t>(static_cast<std::uint64_t>(pf::Date::date()->timeIntervalSince1970()));
    mChatVideoTransfer->setMsgId(sequence().value + now);
    mChatVideoTransfer->setWindowState(mWindowState);
    auto picker = ZRVideoPickerController::create();
    if (!picker) {
        // The transfer was marked as running above, so each way out that shows no picker has to
        // take the mark back.
        mChatVideoTransfer->setIsTransfer(false);
        return;
    }
    picker->setVideoPickerDelegate(std::static_pointer_cast<ZRVideoPickerControllerDelegate>(me()));
    if (auto* navigation = navigationController()) {
        navigation->presentViewController(picker, true);
    } else {
        mChatVideoTransfer->setIsTransfer(false);
    }
}

void ChatViewController::videoPickerControllerDidFinishPickingVideoWithInfo(
    ZRVideoPickerController& picker, const std::shared_ptr<pf::Dictionary>& info) {
    // Each entry of the dictionary is optional: without a cover or frame the defaults are
    // uploaded, while without an address nothing is.
    std::string url;
    ZRPicture cover;
    std::uint32_t frame = 0;
    if (info) {
        if (auto path = pf::as<pf::String>(info->objectForKey(std::string_view("url")))) {
            url = path->utf8();
        }
        if (auto image = pf::as<pf::UIImage>(info->objectForKey(std::string_view("image")))) {
            cover = ZRPicture{image, image->size()};
        }
        frame = static_cast<std::uint32_t>(pf::intValue(info->objectForKey(std::string_view("frame"))));
    }
    // The screen's own pointer is empty once releaseOthers has run, so the shared transfer is used
    // in its place. The two handlers below do the same.
    auto transfer = mChatVideoTransfer ? mChatVideoTransfer : ChatVideoTransfer::shareTransfer();
    if (url.empty()) {
        // No movie: nothing to upload, no message.
        transfer->setIsTransfer(false);
    } else {
        // The new upload belongs to the message made when the chat shows again, not to the previous video's.
        transfer->setMessage(nullptr);
        transfer->uploadVideo(url, cover, frame);
        // Read by viewDidAppear once the picker is gone; it is set before the dismissal below so
        // that it is in place when the chat shows again.
        mVideoPicked = true;
    }
    pf::UIApplication::sharedApplication().setStatusBarHidden(false);
    picker.dismissViewControllerAnimated(true);
}

void ChatViewController::videoPickerControllerDidCancel(ZRVideoPickerController&) {
    auto transfer = mChatVideoTransfer ? mChatVideoTransfer : ChatVideoTransfer::shareTransfer();
    // With the mark gone and mVideoPicked still false, viewDidAppear makes no message.
    transfer->setIsTransfer(false);
}

void ChatViewController::videoPickerControllerDidSaveDraft(ZRVideoPickerController&) {
    auto transfer = mChatVideoTransfer ? mChatVideoTransfer : ChatVideoTransfer::shareTransfer();
    // A draft ends this transfer just as a cancel does: saving one sends nothing to the peer.
    transfer->setIsTransfer(false);
}

// ---- the "more" sheet

void ChatViewController::onOther() {
    if (mUser && mBlackListSheet) {
        mBlackListSheet->show();
    }
}

void ChatViewController::getuserBlackState(const pf::Notification& notification) {
    if (!mUser) {
        return;
    }
    // Only the state of this chat's peer.
    const auto named = ZRBlackListSheet::namedUserId(notification);
    // A notification that names no user is taken to be about this peer; one naming somebody else
    // is ignored.
    if (named && *named != mUser->userId()) {
        return;
    }
    const bool black = pf::boolValue(notification.object());
    // Written only on a real change, so a repeated notification leaves the record alone.
    if (mUser->isblack() != black) {
        mUser->setBlackListed(black);
    }
}

// ---- observations

void ChatViewController::observe(const char* name, void (ChatViewController::*handler)(const pf::Notification&)) {
    ZRObserveOnce(*this, name, handler);
}
