#include "social/notices/ReplyViewController.h"

#include "app/globals/ZRGlobals.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRNotice.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/notices/NoticeCell.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr pf::CGFloat kRowHeight = 82;
// The row: the notice's text and the name, time and margins around it.
constexpr pf::CGFloat kRowExtra = 58;

} // namespace

std::shared_ptr<ReplyViewController> ReplyViewController::create(const std::shared_ptr<ZRNotice>& notice) {
    auto screen = std::make_shared<ReplyViewController>();
    if (!screen->initWithNotice(notice)) {
        return nullptr;
    }
    return screen;
}

ReplyViewController::~ReplyViewController() {
    ReplyViewController::releaseOthers();
}

bool ReplyViewController::initWithNotice(const std::shared_ptr<ZRNotice>& notice) {
    if (!notice || !ZRInputBoxViewController::init()) {
        return false;
    }
    mAryNotices.push_back(notice);
    setTitle(pf::localizedString("NOTICE_CENTER"));
    setHidesBottomBarWhenPushed(true);
    loadBackBarButtonItem();
    setAutoHidesInputBox(false);
    return true;
}

std::string ReplyViewController::strippedReplyText(const std::string& text) {
    std::string stripped = text;
    for (const char c : {' ', '\r', '\n'}) {
        const auto first = stripped.find_first_not_of(c);
        stripped.erase(0, first == std::string::npos ? stripped.size() : first);
    }
    return stripped;
}

// ---- views

void ReplyViewController::loadView() {
    ZRInputBoxViewController::loadView();
    auto self = std::static_pointer_cast<ReplyViewController>(selfRef());
    if (auto table = tableView()) {
        table->setRowHeight(kRowHeight);
        table->setBackgroundColor(gColorBackground);
        table->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
        table->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
        table->setAllowsSelection(true);
    }
    activateInput(true);
}

void ReplyViewController::viewDidLoad() {
    ZRInputBoxViewController::viewDidLoad();
    if (auto table = tableView()) {
        table->reloadData();
        table->selectRowAtIndexPath(pf::NSIndexPath{0, 0}, false, pf::UITableViewScrollPositionNone);
        table->setScrollEnabled(false);
    }
    if (!mReplyingNotice) {
        beginReplying(true);
    }
}

void ReplyViewController::viewWillAppear(bool animated) {
    ZRInputBoxViewController::viewWillAppear(animated);
    resumeEditingIfNeeded();
}

void ReplyViewController::viewDidAppear(bool animated) {
    ZRInputBoxViewController::viewDidAppear(animated);
    resumeEditingIfNeeded();
}

void ReplyViewController::resumeEditingIfNeeded() {
    // The keyboard asked for at load comes up once the input box is in a window.
    auto* box = inputBox();
    if (!mRepliedNickName || !box || !box->window() || box->isFirstResponder()) {
        return;
    }
    beginEditingWithPlaceHolder(*mRepliedNickName);
}

void ReplyViewController::releaseOthers() {
    stopObservingSubmission();
    mReplyingNotice.reset();
    mRepliedNickName.reset();
    ZRInputBoxViewController::releaseOthers();
}

void ReplyViewController::beginReplying(bool activate) {
    if (mAryNotices.empty()) {
        return;
    }
    mReplyingNotice = mAryNotices.front();
    mRepliedNickName = pf::localizedString("REPLY") + " @" + mReplyingNotice->nickName().value_or(std::string());
    activateInput(activate);
    beginEditingWithPlaceHolder(*mRepliedNickName);
}

// ---- table

long ReplyViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long ReplyViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mAryNotices.size());
}

std::shared_ptr<pf::UITableViewCell> ReplyViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                                         const pf::NSIndexPath& path) {
    const bool inRows = path.row >= 0 && static_cast<std::size_t>(path.row) < mAryNotices.size();
    auto cell = NoticeCell::dequeue(table, std::static_pointer_cast<ZRViewController>(selfRef()),
                                    inRows ? mAryNotices[static_cast<std::size_t>(path.row)] : nullptr);
    if (cell) {
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
    }
    return cell;
}

std::optional<pf::CGFloat> ReplyViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                 const pf::NSIndexPath& path) {
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= mAryNotices.size()) {
        return kRowHeight;
    }
    return mAryNotices[static_cast<std::size_t>(path.row)]->contentHeight() + kRowExtra;
}

void ReplyViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& path) {
    if (mReplyingNotice) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    beginReplying(false);
}

// ---- the input box

void ReplyViewController::inputBoxWillDrawBack() {
    ZRInputBoxViewController::inputBoxWillDrawBack();
    clearInputBox();
    if (auto table = tableView()) {
        table->deselectIfNeeded(true);
    }
    mReplyingNotice.reset();
    mRepliedNickName.reset();
}

void ReplyViewController::inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight,
                                                                             float inputBarHeight) {
    ZRInputBoxViewController::inputBoxShouldResizeByKeyboardHeightInputBarHeight(keyboardHeight, inputBarHeight);
    if (auto table = tableView()) {
        if (auto selected = table->indexPathForSelectedRow()) {
            scrollToIndexPath(*selected);
        }
    }
}

void ReplyViewController::inputBoxDidFinishText(const std::string& text) {
    const std::string stripped = strippedReplyText(text);
    if (stripped.empty() || mAryNotices.empty()) {
        return;
    }
    // A text typed after the answer ended still goes to the video of the notice shown.
    const auto notice = mReplyingNotice ? mReplyingNotice : mAryNotices.front();
    // No waiting overlay: the screen leaves at once, and an overlay (which shows for a second at least) would only
    // hold back the word of the answer, which a toast gives as soon as the answer comes.
    observeSubmission();
    announceOutcome();
    const std::string content =
        mRepliedNickName && !mRepliedNickName->empty() ? *mRepliedNickName + ": " + stripped : stripped;
    KXAPI::submitCommentWithVideoID(static_cast<std::int32_t>(notice->movieId()), content);
    endEditing();
    // Back to the screen the reply was opened from (the notice centre).
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void ReplyViewController::observeSubmission() {
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<ReplyViewController> weak = std::static_pointer_cast<ReplyViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    for (const char* name : {ZRNotificationName::kSubmitCommentFailed, ZRNotificationName::kSubmitCommentOK}) {
        center.removeObserver(observer, name);
        center.addObserver(observer, name, nullptr, [weak](const pf::Notification& note) {
            if (auto me = weak.lock()) {
                me->onCommentSubmitted(note.object());
            }
        });
    }
}

namespace {

// A toast shown while a waiting overlay is up would land in the overlay's window and go with it: the text waits
// until no overlay is up (at most 30 s), then shows.
void toastWhenNoOverlay(const std::string& text, int tries) {
    auto overlay = ZRViewController::sharedActivityView();
    if (tries <= 0 || !overlay || !overlay->superview()) {
        KXToastView::sharedInstance()->showTitle(text);
        return;
    }
    pf::RunLoop::main()->performAfterDelay([text, tries] { toastWhenNoOverlay(text, tries - 1); }, 0.1,
                                           {pf::kRunLoopCommonModes});
}

} // namespace

void ReplyViewController::announceOutcome() {
    // The screen has left by the time the answer comes: the word that the reply went (or did not) is a toast over
    // whatever shows then, heard once whether or not the screen still exists.
    struct Watch {
        pf::ObserverToken sent, failed;
    };
    auto watch = std::make_shared<Watch>();
    auto& center = pf::NotificationCenter::defaultCenter();
    auto told = [watch](bool sent) {
        auto& center = pf::NotificationCenter::defaultCenter();
        const Watch tokens = *watch;
        center.removeObserver(tokens.sent);
        center.removeObserver(tokens.failed);
        toastWhenNoOverlay(pf::localizedString(sent ? "REPLY_SENT" : "REPLY_NOT_SENT"), 300);
    };
    watch->sent = center.addObserverForName(ZRNotificationName::kSubmitCommentOK, nullptr, nullptr,
                                            [told](const pf::Notification&) { told(true); });
    watch->failed = center.addObserverForName(ZRNotificationName::kSubmitCommentFailed, nullptr, nullptr,
                                              [told](const pf::Notification&) { told(false); });
}

void ReplyViewController::stopObservingSubmission() {
    auto self = selfRef();
    if (!self) {
        return;
    }
    std::weak_ptr<const void> observer = self;
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(observer, ZRNotificationName::kSubmitCommentFailed);
    center.removeObserver(observer, ZRNotificationName::kSubmitCommentOK);
}

void ReplyViewController::onCommentSubmitted(const pf::Id&) {
    // The screen shows no overlay of its own: an indicator shown now is another screen's, left to it.
    stopObservingSubmission();
}
