/*
 * Shows one notice in a table of its own with an input box, and sends the text typed there as a
 * comment on the notice's video. Finished text is stripped, the waiting indicator opens, the two
 * submit notifications are subscribed to and the request goes out; either answer reaches
 * onCommentSubmitted, which unsubscribes and closes the indicator. Unlike ReplyViewController,
 * this code does not leave the screen after sending.
 */
#include "social/notices/ZRReplyNoticeViewController.h"

#include "app/globals/ZRGlobals.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRNotice.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "social/notices/NoticeCell.h"
#include "social/notices/ReplyViewController.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr pf::CGFloat kRowHeight = 82;

} // namespace

std::shared_ptr<ZRReplyNoticeViewController>
ZRReplyNoticeViewController::create(const std::shared_ptr<ZRNotice>& notice) {
    auto screen = std::make_shared<ZRReplyNoticeViewController>();
    // A null notice or a base init that fails makes the result null, so callers must test it.
    if (!screen->initWithNotice(notice)) {
        return nullptr;
    }
    return screen;
}

ZRReplyNoticeViewController::~ZRReplyNoticeViewController() {
    ZRReplyNoticeViewController::releaseUI();
    ZRReplyNoticeViewController::releaseOthers();
}

bool ZRReplyNoticeViewController::initWithNotice(const std::shared_ptr<ZRNotice>& notice) {
    if (!notice || !ZRInputBoxViewController::init()) {
        return false;
    }
    mNotice = notice;
    // As every pushed screen of the app: its title, the shared back button, no bottom bar.
    setTitle(pf::localizedString("NOTICE_CENTER"));
    setHidesBottomBarWhenPushed(true);
    loadBackBarButtonItem();
    return true;
}

void ZRReplyNoticeViewController::loadView() {
    // The base goes first: mWrapperView and the input box, used below, belong to it.
    ZRInputBoxViewController::loadView();
    auto self = std::static_pointer_cast<ZRReplyNoticeViewController>(selfRef());
    // The table is set up once and kept until releaseUI; a repeated loadView only places it again.
    if (!mTableView) {
        mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
        if (!mTableView) {
            return;
        }
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setClipsToBounds(true);
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
        configTableView(*mTableView);
    }
    // Over the base's list but under the input box, which must stay within reach.
    if (inputBox()) {
        mWrapperView->insertSubviewBelowSubview(mTableView, inputBox());
    } else {
        mWrapperView->addSubview(mTableView);
    }
}

void ZRReplyNoticeViewController::releaseUI() {
    if (mTableView) {
        // Unhooked before it is let go, so a table still held elsewhere no longer calls this
        // screen.
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
        mTableView->removeFromSuperview();
        mTableView.reset();
    }
    ZRInputBoxViewController::releaseUI();
}

void ZRReplyNoticeViewController::releaseOthers() {
    // The destructor also calls this method, when no shared pointer to the screen can be had. A
    // handler still subscribed then does nothing, as its weak pointer no longer locks.
    if (auto self = selfRef()) {
        std::weak_ptr<const void> observer = self;
        auto& center = pf::NotificationCenter::defaultCenter();
        center.removeObserver(observer, ZRNotificationName::kSubmitCommentFailed);
        center.removeObserver(observer, ZRNotificationName::kSubmitCommentOK);
    }
    ZRInputBoxViewController::releaseOthers();
}

void ZRReplyNoticeViewController::configTableView(ZRTableView& tableView) {
    tableView.setRowHeight(kRowHeight);
}

long ZRReplyNoticeViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long ZRReplyNoticeViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    // The row exists only with a notice, which is why the cell method can ignore the index path.
    return mNotice ? 1 : 0;
}

std::shared_ptr<pf::UITableViewCell>
ZRReplyNoticeViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath&) {
    return NoticeCell::dequeue(table, std::static_pointer_cast<ZRViewController>(selfRef()), mNotice);
}

// Text left unsent is dropped when the box goes down. A sent reply loses nothing, as its content
// is handed over before endEditing is called.
void ZRReplyNoticeViewController::inputBoxWillDrawBack() {
    ZRInputBoxViewController::inputBoxWillDrawBack();
    clearInputBox();
    activateInput(false);
}

void ZRReplyNoticeViewController::inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight,
                                                                                     float inputBarHeight) {
    ZRInputBoxViewController::inputBoxShouldResizeByKeyboardHeightInputBarHeight(keyboardHeight, inputBarHeight);
    if (mTableView) {
        // The selected row is brought to the table's bottom edge; with nothing selected the table
        // stays where it is.
        if (auto selected = mTableView->indexPathForSelectedRow()) {
            mTableView->scrollToRowAtIndexPath(*selected, pf::UITableViewScrollPositionBottom, false);
        }
    }
}

void ZRReplyNoticeViewController::inputBoxDidFinishText(const std::string& text) {
    // Only the front is stripped: two spaces, a line feed and "Hi " give "Hi ", with the last
    // space kept. Text of spaces alone comes back empty and returns before the indicator opens.
    const std::string stripped = ReplyViewController::strippedReplyText(text);
    if (stripped.empty() || !mNotice) {
        return;
    }
    startWaiting();
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<ZRReplyNoticeViewController> weak = std::static_pointer_cast<ZRReplyNoticeViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    for (const char* name : {ZRNotificationName::kSubmitCommentFailed, ZRNotificationName::kSubmitCommentOK}) {
        // Removing first keeps one handler a name when a second text is sent before the first is
        // answered; otherwise one answer would run onCommentSubmitted twice.
        center.removeObserver(observer, name);
        center.addObserver(observer, name, nullptr, [weak](const pf::Notification& note) {
            if (auto me = weak.lock()) {
                me->onCommentSubmitted(note.object());
            }
        });
    }
    const std::string nickName = mNotice->nickName().value_or(std::string());
    // With the nickname "fox" and the text "Hi" the comment reads "fox: Hi"; without a nickname it
    // is "Hi", with no stray colon.
    const std::string content = nickName.empty() ? stripped : nickName + ": " + stripped;
    // Called after the subscriptions, so an early answer still finds its handler and closes the
    // indicator.
    KXAPI::submitCommentWithVideoID(static_cast<std::int32_t>(mNotice->movieId()), content);
    endEditing();
}

// Accepted and refused answers end alike, as the reply is not read.
void ZRReplyNoticeViewController::onCommentSubmitted(const pf::Id&) {
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    // Both names go, though one of them brought the answer: the other, left in place, would react
    // to the outcome of a later comment.
    center.removeObserver(observer, ZRNotificationName::kSubmitCommentFailed);
    center.removeObserver(observer, ZRNotificationName::kSubmitCommentOK);
    stopWaiting();
}
