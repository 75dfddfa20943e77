#include "social/conversations/KMChatHistoryViewController.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/chat/ChatTables.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRMessage.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/chat/ChatViewController.h"
#include "social/conversations/LatestMsgCell.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr const char* kCellIdentifier = "cellIdentifier";
constexpr pf::CGFloat kBarsHeight = 64;

} // namespace

KMChatHistoryViewController::~KMChatHistoryViewController() {
    KMChatHistoryViewController::releaseUI();
}

bool KMChatHistoryViewController::init() {
    return initList("CHAT", kBarsHeight);
}

bool KMChatHistoryViewController::initList(const char* titleKey, pf::CGFloat pageHeightInset) {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString(titleKey));
    setPageHeight(gScreenBounds.size.height - pageHeightInset);
    setHidesBottomBarWhenPushed(true);
    UIViewController_ZR::loadBackBarButtonItem(*this);
    mMessages.reserve(kCapacity);

    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<KMChatHistoryViewController> weak = std::static_pointer_cast<KMChatHistoryViewController>(selfRef());
    auto reload = [weak](const pf::Notification&) {
        if (auto me = weak.lock()) {
            me->reloadLatestMessages();
        }
    };
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, MessagesMgr::kUpdateLatestMsgNotification, nullptr, reload);
    // Signed in again: rows whose peers could not be asked about while the server was away ask now.
    center.addObserver(observer, ZRClient::kHostUserAuthorizedNotification, nullptr, reload);
    return true;
}

// ---- views

void KMChatHistoryViewController::loadView() {
    ZRViewController::loadView();
    if (!mTableView) {
        auto self = std::static_pointer_cast<KMChatHistoryViewController>(selfRef());
        mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setClipsToBounds(true);
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
        mTableView->setRowHeight(kRowHeight);
        mTableView->setAutoresizingMask(pf::UIViewAutoresizingNone);
        if (drawsSeparators()) {
            mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
            mTableView->setSeparatorColor(gColorSeparator);
        } else {
            mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
        }
    }
    mWrapperView->addSubview(mTableView);
    reloadLatestMessages();
}

void KMChatHistoryViewController::layoutSubviews() {
    if (mTableView) {
        mTableView->setFrame(bounds());
    }
}

void KMChatHistoryViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    reloadLatestMessages();
}

void KMChatHistoryViewController::releaseUI() {
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
        mTableView->removeFromSuperview();
    }
    mTableView.reset();
    ZRViewController::releaseUI();
}

// ---- rows and counts

void KMChatHistoryViewController::reloadLatestMessages() {
    mMessages.clear();
    std::vector<std::shared_ptr<ZRMessage>> rows;
    rows.reserve(kCapacity);
    MessagesMgr::sharedInstance()->loadAllLatestMsgs(rows, windowState() != 0);
    const std::uint32_t window = windowState();
    for (auto& row : rows) {
        if (row && row->windowState() == window) {
            mMessages.push_back(std::move(row));
        }
    }
    if (mTableView) {
        mTableView->reloadData();
    }
    updateUnreadCount();
}

std::uint32_t KMChatHistoryViewController::unreadSum() const {
    std::uint32_t sum = 0;
    for (const auto& message : mMessages) {
        sum += message->unreadCount();
    }
    return sum;
}

void KMChatHistoryViewController::updateUnreadCount() {
    const std::uint32_t sum = unreadSum();
    if (auto me = ZRCoreServices::currentUser()) {
        me->setUnreadMessageCount(sum);
    }
    pf::NotificationCenter::defaultCenter().postNotification(kUnreadMsgCountNotification, pf::num(sum));
    FindLatesMsgTable::sharedInstance()->unreadMsgCount();
}

std::shared_ptr<ZRMessage> KMChatHistoryViewController::messageAt(const pf::NSIndexPath& indexPath) const {
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mMessages.size()) {
        return nullptr;
    }
    return mMessages[static_cast<std::size_t>(indexPath.row)];
}

// ---- table

long KMChatHistoryViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mMessages.size());
}

std::shared_ptr<pf::UITableViewCell>
KMChatHistoryViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<LatestMsgCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = LatestMsgCell::create(kCellIdentifier);
    }
    if (cell) {
        cell->setMessageInfo(messageAt(indexPath));
    }
    return cell;
}

std::optional<pf::CGFloat> KMChatHistoryViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                         const pf::NSIndexPath&) {
    return kRowHeight;
}

void KMChatHistoryViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                                   const pf::NSIndexPath& indexPath) {
    auto message = messageAt(indexPath);
    if (message) {
        // In memory only: the chat screen stores the conversation when it loads it.
        message->setUnreadCount(0);
        if (message->receiverId() == ZRChatMyUserId()) {
            message->setState(ZRMessage::kStateRead);
        }
        auto chat = ChatViewController::createWithUser(message->peerUser(), windowState() != 0);
        if (auto* navigation = navigationController(); navigation && chat) {
            navigation->pushViewController(chat, true);
        }
    }
    table.deselectRowAtIndexPath(indexPath, false);
}

bool KMChatHistoryViewController::tableViewCanEditRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) {
    return true;
}

void KMChatHistoryViewController::tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView&,
                                                                               pf::UITableViewCellEditingStyle style,
                                                                               const pf::NSIndexPath& indexPath) {
    auto message = messageAt(indexPath);
    if (!message || !deletesOnCommit(style)) {
        return;
    }
    if (message->windowState() != 0) {
        FindLatesMsgTable::sharedInstance()->deleteMessage(message);
    } else {
        LatestMsgTable::sharedInstance()->deleteMessage(message);
    }
    MessageTable::sharedInstance()->deleteMessagesWithId(message, windowState() != 0);
    mMessages.erase(mMessages.begin() + indexPath.row);
    if (mTableView) {
        mTableView->reloadData();
    }
    updateUnreadCount();
}
