/*
 * Fetches one batch of videos from the server and shows it as a table with three tiles to a row. A
 * refresh registers two observers, swaps the bar's refresh button for a spinner and sends the
 * request; the OK or the failed notification then drops the observers and swaps the button back.
 * An accepted answer is regrouped into mDataSource, which the table reads through its data source
 * methods. The first refresh starts in init, before this class has made its table, so the rows are
 * kept apart from the views and outlast releaseUI.
 */
#include "feed/pages/more/ZREncounterListViewController.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketEncounterActivitiesRecv.h"
#include "core/commands/ZRPacketEncounterActivitiesSend.h"
#include "core/model/ZRMovie.h"
#include "core/network/NFNetworkCenter.h"
#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "widgets/controls/UtilFunctions+Views.h"
#include "widgets/controls/ZRTableView.h"

namespace {

// The bar and the status bar above the page.
constexpr pf::CGFloat kTopBarsHeight = 64;
// Room for 45 videos (15 rows of three) before the outer vector has to grow; it sets no limit on
// the answer.
constexpr std::size_t kReservedRows = 15;

} // namespace

ZREncounterListViewController::ZREncounterListViewController() = default;

ZREncounterListViewController::~ZREncounterListViewController() = default;

bool ZREncounterListViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setPageHeight(gScreenBounds.size.height - kTopBarsHeight);
    setTitle(pf::localizedString("HAVE_AN_EXCHANGE"));
    setHidesBottomBarWhenPushed(true);
    UIViewController_ZR::loadBackBarButtonItem(*this);
    loadRefreshBarButtonItem();
    mDataSource.clear();
    mDataSource.reserve(kReservedRows);
    // Comes last: it puts the spinner in the place of the refresh button set above, and its answer
    // fills the data source prepared here.
    onRefresh();
    return true;
}

void ZREncounterListViewController::loadView() {
    ZRViewController::loadView();
    if (!mTableView) {
        auto self = std::static_pointer_cast<ZREncounterListViewController>(selfRef());
        mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
        mTableView->setRowHeight(kRowHeight);
    }
    // Stands outside the check, so a table kept from an earlier load is put into the wrapper view
    // as well.
    mWrapperView->addSubview(mTableView);
}

void ZREncounterListViewController::releaseUI() {
    // mDataSource is left alone here, so a table made by a later loadView shows the same rows
    // without a new request.
    mTableView.reset();
    ZRViewController::releaseUI();
}

void ZREncounterListViewController::releaseOthers() {
    mDataSource.clear();
    ZRViewController::releaseOthers();
}

// ---- the bar's right item

void ZREncounterListViewController::loadRefreshBarButtonItem() {
    // Weak, because the navigation item holds the button and the button holds this closure; a
    // strong reference would let the controller keep itself alive.
    std::weak_ptr<ZREncounterListViewController> weak =
        std::static_pointer_cast<ZREncounterListViewController>(selfRef());
    navigationItem().setRightBarButtonItem(barButtonItemWithImages(
        kRefreshImageName, std::string(kRefreshHighlightedImageName), weak, [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onRefresh();
            }
        }));
}

void ZREncounterListViewController::loadActivityIndicator() {
    if (!mActivityIndicatorView) {
        mActivityIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleWhite);
        mActivityIndicatorView->setHidesWhenStopped(true);
    }
    // The spinner is made once and reused, while each call wraps it in a new bar item.
    navigationItem().setRightBarButtonItem(pf::UIBarButtonItem::createWithCustomView(mActivityIndicatorView));
}

// ---- the request

void ZREncounterListViewController::onRefresh() {
    // Observed once, however often a refresh starts.
    stopObserving();
    // The closures lock this before each use, so a notification that arrives after the controller
    // is gone does nothing.
    std::weak_ptr<ZREncounterListViewController> weak =
        std::static_pointer_cast<ZREncounterListViewController>(selfRef());
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, ZRNotificationName::kEncounterActivitiesOK, nullptr,
                       [weak](const pf::Notification& notification) {
                           if (auto screen = weak.lock()) {
                               screen->onEncounterActivitiesOK(notification);
                           }
                       });
    center.addObserver(observer, ZRNotificationName::kEncounterActivitiesFailed, nullptr,
                       [weak](const pf::Notification& notification) {
                           if (auto screen = weak.lock()) {
                               screen->onEncounterActivitiesFailed(notification);
                           }
                       });
    // Must come before startAnimating, since the first call is what creates the spinner.
    loadActivityIndicator();
    mActivityIndicatorView->startAnimating();
    if (auto network = NFNetworkCenter::sharedCenter()) {
        network->sendPacket(ZRPacketEncounterActivitiesSend::create());
    }
}

void ZREncounterListViewController::stopObserving() {
    // No notification name is given, so the OK and the failed observers go together. An observer
    // added elsewhere under this same pointer would be dropped here too.
    pf::NotificationCenter::defaultCenter().removeObserver(std::weak_ptr<const void>(selfRef()));
}

void ZREncounterListViewController::onEncounterActivitiesOK(const pf::Notification& notification) {
    // Done before the answer is looked at, so even one that is turned down below ends this round
    // of observing.
    stopObserving();
    auto reply = std::dynamic_pointer_cast<ZRPacketEncounterActivitiesRecv>(notification.object());
    // An answer without a list of videos is no selection: the rows stay.
    if (reply && reply->status() == 0 && reply->activities()) {
        // The old rows go only once the answer is accepted. A status-0 answer with an empty list
        // therefore empties the table.
        mDataSource.clear();
        for (const pf::Id& record : *reply->activities()) {
            auto movie = std::dynamic_pointer_cast<ZRMovie>(record);
            if (!movie) {
                continue;
            }
            // A row is opened when there is none yet or the last one is full: seven videos give
            // rows of 3, 3 and 1. The test counts stored videos, so a skipped record leaves no gap
            // in a row.
            if (mDataSource.empty() || mDataSource.back().size() == kColumns) {
                mDataSource.emplace_back();
                mDataSource.back().reserve(kColumns);
            }
            mDataSource.back().push_back(movie);
        }
        // The answer to the request sent by init may come before loadView; the rows then wait in
        // mDataSource until a table asks for them.
        if (mTableView) {
            mTableView->reloadData();
        }
    }
    if (mActivityIndicatorView) {
        mActivityIndicatorView->stopAnimating();
    }
    // Outside the check on the answer, so the user can ask again after a rejected one too.
    loadRefreshBarButtonItem();
}

void ZREncounterListViewController::onEncounterActivitiesFailed(const pf::Notification&) {
    // Ends the round as the OK handler does, but leaves mDataSource and the table untouched.
    stopObserving();
    if (mActivityIndicatorView) {
        mActivityIndicatorView->stopAnimating();
    }
    loadRefreshBarButtonItem();
}

// ---- the rows

long ZREncounterListViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long ZREncounterListViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long section) {
    return section == 0 ? static_cast<long>(mDataSource.size()) : 0;
}

std::shared_ptr<pf::UITableViewCell>
ZREncounterListViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                              const pf::NSIndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<ZRUserActivityGridCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = ZRUserActivityGridCell::create(kCellIdentifier, std::static_pointer_cast<ZRViewController>(selfRef()));
    }
    // A row outside the data gets an empty list instead of an index past the end of the vector.
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mDataSource.size()) {
        cell->setMovies(mDataSource[static_cast<std::size_t>(indexPath.row)]);
    } else {
        cell->setMovies({});
    }
    return cell;
}

std::optional<pf::CGFloat> ZREncounterListViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                           const pf::NSIndexPath&) {
    // The same constant as the table's own row height set in loadView; change both through
    // kRowHeight.
    return kRowHeight;
}
