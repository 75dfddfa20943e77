/*
 * Lists, page by page, the users who reacted to a video or a user. The two init paths store the
 * target and share initScreen, which observes the notifications for the mode and then requests
 * page 1. Each request marks itself as out in mRequesting and mRequestedPage; a reply is matched
 * against these before its users go through mControls into mUsers, and only then may the next
 * request start. mControls works the refresh and load-more views, while this class decides which
 * page to ask for.
 */
#include "feed/pages/praisers/AppraisementListViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRFailureToast.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketDislikeStatisticsSend.h"
#include "core/commands/ZRPacketPraiseStatisticsSend.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/commands/ZRPacketUserPraiseStatisticsSend.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "social/users/KMUserListCell.h"
#include "widgets/controls/ZRTableView.h"

std::shared_ptr<AppraisementListViewController>
AppraisementListViewController::createWithMovie(const std::shared_ptr<ZRMovie>& movie, bool isNegative) {
    auto controller = std::make_shared<AppraisementListViewController>();
    if (!controller->initWithMovie(movie, isNegative)) {
        return nullptr;
    }
    return controller;
}

std::shared_ptr<AppraisementListViewController>
AppraisementListViewController::createWithUser(const std::shared_ptr<ZRUser>& user) {
    auto controller = std::make_shared<AppraisementListViewController>();
    if (!controller->initWithUser(user)) {
        return nullptr;
    }
    return controller;
}

AppraisementListViewController::~AppraisementListViewController() {
    // Runs while mControls and mTableView still exist. The qualified name states which version is
    // meant, since a destructor does not reach an override in a derived class.
    AppraisementListViewController::releaseUI();
}

bool AppraisementListViewController::initWithMovie(const std::shared_ptr<ZRMovie>& movie, bool isNegative) {
    // The target is stored before initScreen, because that call already sends the first request
    // with mTargetId.
    mMovie = movie;
    mNegative = isNegative;
    // A null movie gives id 0, and the screen is still set up and its request sent with that id.
    mTargetId = movie ? movie->movieId() : 0;
    return initScreen(isNegative ? Mode::Dislikers : Mode::Praisers,
                      pf::localizedString(isNegative ? "DISLIKE" : "PRAISE"));
}

bool AppraisementListViewController::initWithUser(const std::shared_ptr<ZRUser>& user) {
    mUser = user;
    mTargetId = user ? user->userId() : 0;
    // Read once for the title, so a count of 12 shows as "(12)" after the word; pages loaded later
    // do not change it.
    const unsigned long count = user ? user->praiseCount() : 0;
    return initScreen(Mode::UserPraisers, pf::localizedString("PRAISE") + " (" + std::to_string(count) + ")");
}

bool AppraisementListViewController::initScreen(Mode mode, const std::string& title) {
    if (!ZRViewController::init()) {
        return false;
    }
    // Must be set before requestPage, which chooses the request by it.
    mMode = mode;

    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<AppraisementListViewController> weak =
        std::static_pointer_cast<AppraisementListViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    // Two name pairs serve three modes: praisers and dislikers listen to the same pair, and
    // answersRequestOut tells their replies apart.
    const bool userMode = mode == Mode::UserPraisers;
    center.addObserver(
        observer, userMode ? ZRNotificationName::kUserPraiseStatisticsOK : ZRNotificationName::kPraiseStatisticsOK,
        nullptr, [weak, userMode](const pf::Notification& note) {
            if (auto me = weak.lock()) {
                userMode ? me->onUserPraiseStatisticsOK(note.object()) : me->onPraiseStatisticsOK(note.object());
            }
        });
    center.addObserver(observer,
                       userMode ? ZRNotificationName::kUserPraiseStatisticsFailed
                                : ZRNotificationName::kPraiseStatisticsFailed,
                       nullptr, [weak, userMode](const pf::Notification& note) {
                           if (auto me = weak.lock()) {
                               userMode ? me->onUserPraiseStatisticsFailed(note.object())
                                        : me->onPraiseStatisticsFailed(note.object());
                           }
                       });

    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);
    setTitle(title);
    // Sent after the observers are in place, so that the reply finds them registered.
    requestPage(1);
    return true;
}

// ---- views

void AppraisementListViewController::loadView() {
    ZRViewController::loadView();
    mControls.loadTable(mTableView, bounds(), kRowHeight, true, bounds().size.width,
                        std::static_pointer_cast<AppraisementListViewController>(selfRef()));
    // Page 1 may have been taken before this table existed, so the footer is brought up to date
    // here as well.
    mControls.updateFooter(mTableView.get());
    mWrapperView->addSubview(mTableView);
}

void AppraisementListViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    // The first request goes out from initScreen, before there is a table to show it on. If it is
    // still unanswered when the screen appears, the refresh state is shown now.
    if (mRequesting && mCurrentPage == 0) {
        mControls.beginRefreshing(mTableView.get());
    }
}

void AppraisementListViewController::releaseUI() {
    // The users stay in mUsers, so a table loaded later can show them again at once.
    mControls.releaseTable(mTableView);
    ZRViewController::releaseUI();
}

void AppraisementListViewController::releaseOthers() {
    // mTargetId stays, and both the requests and the matching of replies use that id and not these
    // objects.
    mMovie.reset();
    mUser.reset();
    mUsers.clear();
    ZRViewController::releaseOthers();
}

// ---- table

long AppraisementListViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long AppraisementListViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mUsers.size());
}

std::shared_ptr<pf::UITableViewCell>
AppraisementListViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                               const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KMUserListCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = KMUserListCell::create(kCellIdentifier, KMUserListCell::kDisplayModeDate);
    }
    // The cell's create may return null, so the result is checked before the user is set.
    if (!cell) {
        return nullptr;
    }
    const bool inRows = indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mUsers.size();
    // A row outside the list gets a null user, so a reused cell is not left with the one it showed
    // before.
    cell->setUser(inRows ? mUsers[static_cast<std::size_t>(indexPath.row)] : nullptr);
    return cell;
}

void AppraisementListViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                                      const pf::NSIndexPath& indexPath) {
    std::shared_ptr<ZRUser> user;
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mUsers.size()) {
        user = mUsers[static_cast<std::size_t>(indexPath.row)];
    }
    // A user with id 0 cannot be opened; the row is deselected instead, so that it does not stay
    // highlighted.
    if (user && user->userId() != 0) {
        pushUserCenterWithUser(user);
    } else {
        table.deselectRowAtIndexPath(indexPath, true);
    }
}

// ---- scrolling, refresh and load more

void AppraisementListViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    // Scroll events are handed to mControls; what to load is decided below, in the refresh and
    // load-more callbacks.
    mControls.scrollViewDidScroll(scrollView, pageHeight());
}

void AppraisementListViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    mControls.scrollViewDidEndDragging(scrollView);
}

void AppraisementListViewController::refreshControlDidBeginRefresh(KMRefreshControl&) {
    // One request at a time: mRequestedPage remembers a single page, so a second request would
    // make the reply to the first unrecognisable.
    if (mRequesting) {
        return;
    }
    // Marks the list as starting over. mUsers is not cleared here, so the old rows stay in view
    // while the request is out.
    mCurrentPage = 0;
    // Goes before beginRefreshing, so mRequesting is already true should that call report a
    // refresh back to this method.
    requestPage(1);
    mControls.beginRefreshing(mTableView.get());
}

void AppraisementListViewController::clickForMoreButtonPressed() {
    if (mRequesting) {
        return;
    }
    // mCurrentPage is not moved yet: with page 2 loaded this asks for page 3, and the count is
    // left to mControls.takePage once the reply is in.
    requestPage(mCurrentPage + 1);
    mControls.beginLoadingMore();
}

void AppraisementListViewController::requestPage(std::uint32_t page) {
    // The state is recorded before sending, so a reply can be matched however soon it comes.
    mRequesting = true;
    mRequestedPage = page;
    switch (mMode) {
    case Mode::Praisers:
        KXAPI::getPraiseStatisticsWithVideoID(static_cast<std::int32_t>(mTargetId), static_cast<std::int32_t>(page));
        break;
    case Mode::Dislikers:
        KXAPI::getDislikeStatisticsWithVideoID(mTargetId, page);
        break;
    case Mode::UserPraisers:
        KXAPI::getUserPraiseStatisticsWithUserId(mTargetId, page);
        break;
    }
}

// ---- replies

bool AppraisementListViewController::answersRequestOut(const pf::Id& reply) const {
    // With nothing out, a late or repeated reply is dropped here.
    if (!mRequesting) {
        return false;
    }
    auto response = std::dynamic_pointer_cast<ZRPacketRecvBase>(reply);
    // The reply carries the request it answers; without one there is nothing to compare, so it is
    // turned down.
    if (!response || !response->outPacket()) {
        return false;
    }
    const auto& request = response->outPacket();
    switch (mMode) {
    case Mode::Praisers: {
        // The request class separates modes that share names: with a praisers and a dislikers
        // screen open on video 7, both hear each page 1 reply, and this cast fails for the dislike
        // one.
        auto sent = std::dynamic_pointer_cast<ZRPacketPraiseStatisticsSend>(request);
        // The cast to unsigned undoes the signed one made in requestPage: id 3000000000 goes out
        // as -1294967296 and compares equal again here.
        return sent && static_cast<std::uint32_t>(sent->movieId()) == mTargetId && sent->page() == mRequestedPage;
    }
    case Mode::Dislikers: {
        auto sent = std::dynamic_pointer_cast<ZRPacketDislikeStatisticsSend>(request);
        return sent && static_cast<std::uint32_t>(sent->movieId()) == mTargetId && sent->page() == mRequestedPage;
    }
    case Mode::UserPraisers: {
        auto sent = std::dynamic_pointer_cast<ZRPacketUserPraiseStatisticsSend>(request);
        return sent && static_cast<std::uint32_t>(sent->userId()) == mTargetId && sent->page() == mRequestedPage;
    }
    }
    // Each mode returns inside the switch, so this is reached only by a value outside the
    // enumeration.
    return false;
}

void AppraisementListViewController::takePage(const pf::Id& reply) {
    if (!answersRequestOut(reply)) {
        return;
    }
    // The table pointer is null if the reply comes before loadView. The page size lets a short
    // page be told from a full one: 20 users may be followed by more, 7 are the end.
    mControls.takePage(mTableView.get(), mUsers, ZRPacketQueryRecordsRecv::recordsOfClass<ZRUser>(reply), mCurrentPage,
                       kPageSize);
    // Cleared after the page is taken, so a refresh or load-more callback raised during that call
    // still finds the request out and sends nothing.
    mRequesting = false;
}

void AppraisementListViewController::takeFailure(const pf::Id& reply) {
    // Checked before the message, so a failure that belongs to another screen's request is not
    // reported on this one.
    if (!answersRequestOut(reply)) {
        return;
    }
    ZRSayListFailure(*this, reply);
    // A failure closes the request by the same path as an answer, with an empty list in place of
    // the users.
    mControls.takePage(mTableView.get(), mUsers, {}, mCurrentPage, kPageSize);
    mRequesting = false;
}

void AppraisementListViewController::onPraiseStatisticsOK(const pf::Id& reply) {
    // In dislikers mode this handler receives the dislike replies too, since initScreen registers
    // both video modes under the praise names.
    takePage(reply);
}

void AppraisementListViewController::onPraiseStatisticsFailed(const pf::Id& reply) {
    takeFailure(reply);
}

void AppraisementListViewController::onUserPraiseStatisticsOK(const pf::Id& reply) {
    takePage(reply);
}

void AppraisementListViewController::onUserPraiseStatisticsFailed(const pf::Id& reply) {
    takeFailure(reply);
}

// The rows here are KMUserListCell objects, and a user is opened by selecting the row, so there is
// nothing to do for this callback.
void AppraisementListViewController::avatarDidClickWithUserId(std::uint32_t) {}
