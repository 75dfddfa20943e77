/*
 * Runs a screen that shows one video above its comments, with refresh, paging and an input box.
 * The first comments come with the detail model's answer through the record callbacks; further
 * pages are requested separately and answered by notifications, and both routes fill mAryComments.
 * mCurrentPage is 0 until a first page is taken over, and mRequesting keeps loads from
 * overlapping. The initialisers attach the screen to the model and the video, and releaseOthers()
 * detaches it. A sent comment waits in mSuspendingComment until the answer moves it into the list
 * or its text back into the box.
 */
#include "feed/pages/comments/CommentListViewController.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRFailureToast.h"
#include "app/shell/ZRObserveOnce.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/model/ZRActivityDetailModel.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRComment.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/activity/ZRActivityListView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/util/NSString+Match.h"
#include "widgets/util/UtilFunctions.h"

namespace {

constexpr long kVideoSection = 0;
constexpr long kCommentSection = 1;
// A comment row: the content's height and the name and margins around it.
constexpr pf::CGFloat kCommentRowExtra = 45;

// True when the text holds nothing but blanks and line breaks.
bool isBlank(const std::string& text) {
    // An empty text counts as blank too, since all_of is true for an empty range; a text holding a
    // tab does not.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
}

} // namespace

// The screen must already be owned by a shared pointer when it is initialised, because the
// initialiser attaches it as a delegate through selfRef(). A refused initialisation gives null.
std::shared_ptr<CommentListViewController>
CommentListViewController::createWithUserMovie(const std::shared_ptr<ZRUser>& user,
                                               const std::shared_ptr<ZRMovie>& movie) {
    auto screen = std::make_shared<CommentListViewController>();
    if (!screen->initWithUserMovie(user, movie)) {
        return nullptr;
    }
    return screen;
}

std::shared_ptr<CommentListViewController> CommentListViewController::createWithMovieId(std::uint32_t movieId) {
    auto screen = std::make_shared<CommentListViewController>();
    if (!screen->initWithMovieId(movieId)) {
        return nullptr;
    }
    return screen;
}

bool CommentListViewController::beginCommentInput(ZRViewController& host, const std::string& placeHolder) {
    // A host of another kind is left untouched and answered with false, so the caller can tell
    // that no editing began.
    auto* screen = dynamic_cast<CommentListViewController*>(&host);
    if (!screen) {
        return false;
    }
    screen->beginEditingWithPlaceHolder(placeHolder);
    return true;
}

CommentListViewController::~CommentListViewController() {
    // Virtual calls in a destructor stop at this class, and the qualified names make that plain.
    // No shared pointer to the screen can be had by now, which is why the release code tests
    // selfRef() before detaching and drops its references either way.
    CommentListViewController::releaseUI();
    CommentListViewController::releaseOthers();
}

bool CommentListViewController::initCommon() {
    if (!ZRInputBoxViewController::init()) {
        return false;
    }
    setAutoHidesInputBox(false);
    setTitle(pf::localizedString("ACTIVITY_DETAIL"));
    setHidesBottomBarWhenPushed(true);
    loadBackBarButtonItem();
    return true;
}

bool CommentListViewController::initWithUserMovie(const std::shared_ptr<ZRUser>& user,
                                                  const std::shared_ptr<ZRMovie>& movie) {
    // The arguments are tested first, so a missing user or video is refused before the base class
    // has been set up.
    if (!user || !movie || !initCommon()) {
        return false;
    }
    mUser = user;
    // Attached before the detail is asked for, so the first row can show the video passed in
    // without waiting for an answer.
    attachToMovie(movie);
    // A user without videos has no detail to ask for.
    mActivityDetailModel = ZRActivityDetailModel::initWithUser(user);
    // Going on without a model is allowed: the screen still opens, a refresh has nothing to ask,
    // and load-more starts at comment page 1.
    if (mActivityDetailModel) {
        mActivityDetailModel->attachDelegate(std::static_pointer_cast<CommentListViewController>(selfRef()));
    }
    return true;
}

bool CommentListViewController::initWithMovieId(std::uint32_t movieId) {
    if (!initCommon()) {
        return false;
    }
    // Here the screen starts with neither user nor video. Both are filled in by
    // recordModelDidUpdateRecords(); until then the video row has height 0 and comments cannot be
    // sent or paged.
    mActivityDetailModel = ZRActivityDetailModel::initWithMovieId(movieId);
    if (mActivityDetailModel) {
        mActivityDetailModel->attachDelegate(std::static_pointer_cast<CommentListViewController>(selfRef()));
    }
    return true;
}

// Does not detach from a video already held, so a caller replacing one has to call
// detachFromMovie() first.
void CommentListViewController::attachToMovie(const std::shared_ptr<ZRMovie>& movie) {
    mMovie = movie;
    if (mMovie) {
        mMovie->attachDelegate(std::static_pointer_cast<CommentListViewController>(selfRef()));
        mMovie->registerRecord();
    }
}

void CommentListViewController::detachFromMovie() {
    if (!mMovie) {
        return;
    }
    // Dropping the reference alone would leave the screen listed as a delegate of a video that
    // others may still hold.
    if (auto self = selfRef()) {
        mMovie->detachDelegate(std::static_pointer_cast<CommentListViewController>(self));
    }
    mMovie.reset();
}

// ---- views

void CommentListViewController::loadView() {
    ZRInputBoxViewController::loadView();
    auto self = std::static_pointer_cast<CommentListViewController>(selfRef());
    auto table = tableView();
    if (!table) {
        return;
    }
    table->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    // Missing controls mean a first load or one after releaseUI(), which dropped them; controls
    // that still exist are kept rather than built twice.
    if (!mControls.loadMoreButton()) {
        mControls.makeControls(*table, gScreenBounds.size.width, self, self);
        // Views made again after a memory warning show the state the screen holds.
        if (mCurrentPage > 0) {
            updateLoadMoreButton();
        }
        table->setTableFooterView(mControls.footer());
    }
}

void CommentListViewController::viewWillAppear(bool animated) {
    ZRInputBoxViewController::viewWillAppear(animated);
    // Page 0 means no first page has been taken over yet, so coming back from a pushed screen
    // keeps the list and its position instead of loading again.
    if (!mRequesting && mCurrentPage == 0 && mActivityDetailModel) {
        mActivityDetailModel->loadFirstPage();
        // Read back from the model instead of being set to true: a load that did not start must
        // not block load-more.
        mRequesting = mActivityDetailModel->isLoading();
    }
}

void CommentListViewController::viewDidAppear(bool animated) {
    ZRInputBoxViewController::viewDidAppear(animated);
    if (auto table = tableView()) {
        table->deselectIfNeeded(animated);
    }
}

void CommentListViewController::releaseUI() {
    ZRInputBoxViewController::releaseUI();
    mControls.releaseControls();
}

void CommentListViewController::releaseOthers() {
    ZRInputBoxViewController::releaseOthers();
    // Model and video are detached before their references go, so neither goes on reporting to a
    // screen that has given up its data.
    if (mActivityDetailModel) {
        if (auto self = selfRef()) {
            mActivityDetailModel->detachDelegate(std::static_pointer_cast<CommentListViewController>(self));
        }
        mActivityDetailModel.reset();
    }
    detachFromMovie();
    mUser.reset();
    mSuspendingComment.reset();
    mRepliedNickName.reset();
}

// ---- table

long CommentListViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 2;
}

long CommentListViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long section) {
    // The row exists even before there is a video; its height of 0 keeps it out of sight, and the
    // number of rows need not change when the detail arrives.
    if (section == kVideoSection) {
        return 1;
    }
    if (section == kCommentSection) {
        return static_cast<long>(mAryComments.size());
    }
    return 0;
}

std::optional<pf::CGFloat> CommentListViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                       const pf::NSIndexPath& path) {
    if (path.section == kVideoSection) {
        return mMovie ? mMovie->height() : 0;
    }
    if (path.section == kCommentSection && path.row >= 0 && static_cast<std::size_t>(path.row) < mAryComments.size()) {
        const auto& comment = mAryComments[static_cast<std::size_t>(path.row)];
        // A comment 32 high gets a row of 77: the content starts at y 35 in the cell, which leaves
        // 10 points below it.
        return comment ? comment->height() + kCommentRowExtra : 0;
    }
    return 0;
}

std::shared_ptr<pf::UITableViewCell>
CommentListViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& path) {
    auto self = std::static_pointer_cast<CommentListViewController>(selfRef());
    if (path.section == kVideoSection) {
        // A waiting cell of another type fails the cast and is treated like an empty queue, so a
        // new one is made.
        auto cell =
            std::dynamic_pointer_cast<ZRActivityCell>(table.dequeueReusableCellWithIdentifier(kActivityCellIdentifier));
        if (!cell) {
            cell = ZRActivityCell::create(kActivityCellIdentifier, std::static_pointer_cast<ZRViewController>(self));
        }
        if (cell) {
            cell->setUser(mUser);
            cell->setMovie(mMovie);
        }
        return cell;
    }
    if (path.section == kCommentSection) {
        auto cell =
            std::dynamic_pointer_cast<CommentCell>(table.dequeueReusableCellWithIdentifier(kCommentCellIdentifier));
        if (!cell) {
            cell = CommentCell::create(kCommentCellIdentifier);
        }
        if (cell) {
            cell->setDelegate(std::static_pointer_cast<ZRViewController>(self));
            // A row beyond the list gets a null comment, which empties a reused cell instead of
            // leaving the earlier comment in it.
            const bool inRows = path.row >= 0 && static_cast<std::size_t>(path.row) < mAryComments.size();
            cell->setCommentInfo(inRows ? mAryComments[static_cast<std::size_t>(path.row)] : nullptr);
        }
        return cell;
    }
    return ZRTableViewCell::create(pf::UITableViewCellStyleDefault, "EmptyCellIdentifier");
}

void CommentListViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& path) {
    // While a reply is being written mRepliedNickName is set and further selections are ignored,
    // so the person addressed cannot change under the text already typed.
    if (path.section != kCommentSection || mRepliedNickName || path.row < 0 ||
        static_cast<std::size_t>(path.row) >= mAryComments.size()) {
        return;
    }
    const auto& comment = mAryComments[static_cast<std::size_t>(path.row)];
    if (!comment) {
        return;
    }
    // Holds the whole lead-in and not just the name: with "Reply" as the localised word and anna
    // as the nickname it is "Reply @anna". It serves as the placeholder now and as the start of
    // the text sent later.
    mRepliedNickName = pf::localizedString("REPLY") + " @" + comment->nickName().value_or(std::string());
    beginEditingWithPlaceHolder(*mRepliedNickName);
}

// ---- scrolling, refresh and load more

void CommentListViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    mControls.scrollViewDidScroll(scrollView, bounds().size.height);
}

void CommentListViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    mControls.scrollViewDidEndDragging(scrollView);
}

void CommentListViewController::refreshControlDidBeginRefresh(KMRefreshControl&) {
    // A comment page still under way is no longer listened to.
    onCommentsFailed(nullptr);
    // Going back to 0 lets the detail's answer replace the list; the comments already shown stay
    // in place until then.
    mCurrentPage = 0;
    if (!mActivityDetailModel) {
        // Nothing to ask again: the next load-more asks for the first comment page.
        return;
    }
    // Must follow onCommentsFailed(), which clears the flag through stopIndicators(); set any
    // earlier, it would be lost and a second load could start.
    mRequesting = true;
    mActivityDetailModel->loadFirstPage();
}

void CommentListViewController::clickForMoreButtonPressed() {
    if (mRequesting || !mMovie) {
        return;
    }
    // The flag and both observers are in place before the request goes out, so a quick second
    // press is ignored and an early answer is heard.
    mRequesting = true;
    observe(ZRNotificationName::kVideoCommentsOK, &CommentListViewController::onCommentsOK);
    observe(ZRNotificationName::kVideoCommentsFailed, &CommentListViewController::onCommentsFailed);
    // With two pages taken over this asks for page 3; with mCurrentPage at 0 it asks for page 1.
    KXAPI::getVideoCommentsWithID(static_cast<std::int32_t>(mMovie->movieId()),
                                  static_cast<std::int32_t>(mCurrentPage + 1));
    mControls.beginLoadingMore();
}

// ---- the detail model and the video

void CommentListViewController::recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>& model) {
    if (!model) {
        return;
    }
    // Once a first page is in, mRequesting belongs to the comment requests, and a model reporting
    // itself idle must not clear it while one of them is under way.
    if (mCurrentPage == 0) {
        mRequesting = model->isLoading();
        // The model keeps the count of its last answer while it asks again: the page is taken over once the answer
        // is in, so the detail's first comments replace the list after a refresh.
        if (!mRequesting) {
            mCurrentPage = model->currentPage();
        }
    }
    // The refresh indicator follows the model's first page, and load-more stops spinning
    // meanwhile. In other states the refresh control is told to stop, even if it was not running.
    if (model->loadingPage() == 1) {
        mControls.beginRefreshing(tableView().get());
        if (auto* more = mControls.loadMoreButton()) {
            more->stopAnimating();
        }
    } else if (auto* refresh = mControls.refreshControl()) {
        refresh->stopRefreshing(tableView().get());
    }
    updateLoadMoreButton();
    // The model reports its state repeatedly, so the count tells a new failure from one already
    // told: going from 1 to 2 speaks once, and further calls at 2 stay silent.
    if (model->failureCount() != mToldFailures) {
        mToldFailures = model->failureCount();
        if (model->failureText()) {
            ZRSayListFailure(*this, *model->failureText());
        }
    }
}

void CommentListViewController::recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>& model) {
    if (!model || model->records().empty()) {
        return;
    }
    // The detail arrives as a user record whose first video is the one shown; a record of another
    // type is ignored.
    auto owner = std::dynamic_pointer_cast<ZRUser>(model->records().front());
    if (!owner) {
        return;
    }
    // A detail that does not describe the video asked for (a malformed reply) takes nothing over.
    const auto& videos = owner->aryVideos();
    if (mActivityDetailModel &&
        (videos.empty() || !videos.front() || videos.front()->movieId() != mActivityDetailModel->movieId())) {
        return;
    }
    // A screen opened by video id takes its user from here. Otherwise the new values are copied
    // into the user already held, so whoever shares that object sees them too.
    if (!mUser) {
        mUser = owner;
    } else if (mUser != owner) {
        mUser->updateValuesFromUser(owner);
    }
    if (!owner->aryVideos().empty() && owner->aryVideos().front()) {
        const auto video = owner->aryVideos().front();
        if (mMovie != video) {
            // The earlier video object receives the new values before it is let go, so others
            // still holding it are not left with old ones.
            if (mMovie) {
                mMovie->updateValuesFromMovie(video);
            }
            // Detaching works on whatever mMovie points to, so it has to come before the new video
            // is attached.
            detachFromMovie();
            attachToMovie(video);
        }
        // Only a detail the model has just taken in brings first comments: the model also tells its records again
        // without a reply (an accepted comment anywhere, a failed request), and those must not drop a comment shown.
        if (mCurrentPage == 0 && model->currentPage() > 0) {
            // Depends on order: recordModelDidUpdateStates() raises mCurrentPage, so for one
            // answer the records have to be told before the states. Once the page is above 0 this
            // list is left alone, including pages loaded since.
            mAryComments = video->aryComments();
        }
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void CommentListViewController::recordDidUpdate(const std::shared_ptr<ZRRecord>&) {
    // The video's row shows the change itself. The rows are made again only when its height changed: a reload takes
    // the row off screen until the next layout, and a row off screen says nothing (a like taken back at once, with
    // no connection, would go unexplained).
    auto table = tableView();
    // The row count is tested first, because a table that has not loaded its rows yet has no
    // rectangle to compare. A row laid out at 300 for a video now 320 high leads to a reload;
    // equal heights do not.
    if (table && mMovie && table->numberOfRowsInSection(kVideoSection) == 1 &&
        table->rectForRowAtIndexPath(pf::NSIndexPath{kVideoSection, 0}).size.height != mMovie->height()) {
        table->reloadData();
    }
    // The comment count can change without changing the height, so the button is checked even when
    // nothing was reloaded.
    updateLoadMoreButton();
}

void CommentListViewController::recordDidChangeHeight(const std::shared_ptr<ZRRecord>&) {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void CommentListViewController::updateLoadMoreButton() {
    auto* more = mControls.loadMoreButton();
    if (!more) {
        return;
    }
    // The button stays the footer, hidden once every comment the video counts is shown.
    const std::size_t count = mMovie ? mMovie->commentCount() : 0;
    // With 20 comments shown the button stays for a count of 35 and hides at 20. Without a video
    // the count is 0, which hides it as well.
    more->setHidden(mAryComments.size() >= count);
}

void CommentListViewController::useSeparators() {
    if (auto table = tableView()) {
        table->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
        table->setSeparatorColor(gColorSeparator);
    }
}

// ---- the input box

void CommentListViewController::inputBoxWillDrawBack() {
    ZRInputBoxViewController::inputBoxWillDrawBack();
    if (auto table = tableView()) {
        table->deselectIfNeeded(true);
    }
    // Giving up a reply discards its text together with the person addressed, since the words
    // would make no sense as a plain comment, and rows can be selected again. The text of a plain
    // comment is not cleared here.
    if (mRepliedNickName) {
        clearInputBox();
        mRepliedNickName.reset();
    }
}

void CommentListViewController::inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight,
                                                                                   float inputBarHeight) {
    ZRInputBoxViewController::inputBoxShouldResizeByKeyboardHeightInputBarHeight(keyboardHeight, inputBarHeight);
    if (auto table = tableView()) {
        // A row stays selected while it is being replied to, so it is scrolled back into view when
        // the keyboard changes the space left. A plain comment has no selected row and causes no
        // scrolling.
        if (auto selected = table->indexPathForSelectedRow()) {
            scrollToIndexPath(*selected);
        }
    }
}

std::string CommentListViewController::unsentTextQuestion() const {
    return pf::localizedString(mRepliedNickName ? "REPLY_SEND_PROMPT" : "COMMENT_SEND_PROMPT");
}

void CommentListViewController::inputBoxDidFinishText(const std::string& text) {
    auto stripped = pf::String::create(text);
    for (const char* prefix : {" ", "\r", "\n"}) {
        stripped = NSString_Match::stringByRemovingPrefix(stripped, prefix);
    }
    const std::string body = stripped ? stripped->utf8() : std::string();
    // Blanks and line breaks in any order are no comment either.
    if (body.empty() || isBlank(body) || !mMovie) {
        // Leaves before startWaiting(), as no request would follow to end the wait; editing is not
        // ended either.
        return;
    }
    startWaiting();
    // Registered ahead of the request, so that an immediate answer is not missed.
    observe(ZRNotificationName::kSubmitCommentFailed, &CommentListViewController::onSubmitCommentFailed);
    observe(ZRNotificationName::kSubmitCommentOK, &CommentListViewController::onSubmitCommentOK);
    // Built while the lead-in is still set, because inputBoxWillDrawBack() resets it. Answering
    // anna with "thanks" sends "Reply @anna: thanks".
    const std::string content = mRepliedNickName ? *mRepliedNickName + ": " + body : body;

    // The success handler takes nothing from the server's reply, so the row to show is put
    // together here from the signed-in user and the text. Without a current user it has no author.
    mSuspendingComment = ZRComment::initWithDictionary(pf::Dictionary::create());
    if (auto me = ZRCoreServices::currentUser()) {
        mSuspendingComment->setUserId(me->userId());
        mSuspendingComment->setNickName(me->nickName());
        mSuspendingComment->setAvatarURL(me->avatarURL());
    }
    mSuspendingComment->setContent(content);
    pf::DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    // The helper takes a date as text, so the current time is formatted first and then turned into
    // the relative wording the rows show.
    mSuspendingComment->setTimeString(relativeTimeStringFromDateText(formatter.stringFromDate(pf::Date::date())));

    // Sent after mSuspendingComment is complete, since either answer handler reads it.
    KXAPI::submitCommentWithVideoID(static_cast<std::int32_t>(mMovie->movieId()), content);
    endEditing();
}

// ---- rows

void CommentListViewController::avatarDidClickWithUserId(std::uint32_t) {}

// ---- replies

void CommentListViewController::observe(const char* name, void (CommentListViewController::*handler)(const pf::Id&)) {
    ZRObserveOnce(*this, name, handler);
}

// Removes one name and leaves the rest, so the end of a comment page does not cut off the answer
// to a comment being submitted.
void CommentListViewController::stopObserving(const char* name) {
    std::weak_ptr<const void> observer = selfRef();
    pf::NotificationCenter::defaultCenter().removeObserver(observer, name);
}

void CommentListViewController::stopIndicators() {
    mControls.stopIndicators(tableView().get());
    // Load-more refuses to run while the flag is set, so both endings of a page request have to
    // come through here.
    mRequesting = false;
}

void CommentListViewController::onCommentsOK(const pf::Id& reply) {
    // Whichever answer arrives, both names are removed; a registration left behind would react to
    // a later request's answer as well.
    stopObserving(ZRNotificationName::kVideoCommentsOK);
    stopObserving(ZRNotificationName::kVideoCommentsFailed);
    auto comments = ZRPacketQueryRecordsRecv::recordsOfClass<ZRComment>(reply);
    // An empty page leaves the list and the page number alone, so the next press asks for the same
    // page again.
    if (!comments.empty()) {
        KMPagedListControls::appendPage(mAryComments, std::move(comments), mCurrentPage);
        useSeparators();
        mControls.didTakeRows(tableView().get());
        updateLoadMoreButton();
        if (mMovie) {
            // The video is given the whole list collected so far, not just the page that arrived.
            mMovie->commitComments(mAryComments);
        }
    }
    stopIndicators();
}

void CommentListViewController::onCommentsFailed(const pf::Id& reply) {
    // Also called with null by a refresh, to stop listening to a page still under way; an answer
    // arriving later then finds no handler and cannot mix into the new list.
    stopObserving(ZRNotificationName::kVideoCommentsOK);
    stopObserving(ZRNotificationName::kVideoCommentsFailed);
    stopIndicators();
    ZRSayListFailure(*this, reply);
}

void CommentListViewController::onSubmitCommentOK(const pf::Id&) {
    stopObserving(ZRNotificationName::kSubmitCommentOK);
    stopObserving(ZRNotificationName::kSubmitCommentFailed);
    // The comment may be gone already, because releaseOthers() drops it even while its request is
    // out.
    if (mSuspendingComment) {
        // Placed at the front, so the user sees the new comment directly under the video.
        mAryComments.insert(mAryComments.begin(), mSuspendingComment);
        mSuspendingComment.reset();
    }
    if (mMovie) {
        // The video's count on this page and on every row of the video.
        mMovie->didAddComment();
    }
    useSeparators();
    if (auto table = tableView()) {
        table->reloadData();
    }
    stopWaiting();
    pf::NotificationCenter::defaultCenter().postNotification(kTableViewReloadDataNotification);
}

void CommentListViewController::onSubmitCommentFailed(const pf::Id& reply) {
    stopObserving(ZRNotificationName::kSubmitCommentOK);
    stopObserving(ZRNotificationName::kSubmitCommentFailed);
    stopWaitingWithTitle(ZRFailureText(reply));
    // The refused text goes back into the box as it was sent (a reply with its mention), so nothing typed is lost.
    auto refused = std::move(mSuspendingComment);
    // The member was emptied by the move above, so the refused comment cannot be inserted by a
    // later success. If the reply's lead-in has been reset by now, sending the restored text does
    // not add it a second time.
    if (refused && refused->content() && inputBox()) {
        inputBox()->insertText(*refused->content());
    }
}
