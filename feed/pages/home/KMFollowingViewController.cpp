/*
 * Shows the upload queue above the followed users' feed in one table, by answering the table's
 * questions for the upload section and passing the others to the styled list. The queue is not
 * copied: row count and cells are read from the transfer manager whenever the table asks, so a
 * queue event needs only a reload. The manager is held weakly and taken again when a host user is
 * set up. A finished upload reaches the feed section through a new request for the first page, not
 * by moving its row.
 */
#include "feed/pages/home/KMFollowingViewController.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "feed/lists/activity/KMNoFollowingPanel.h"
#include "feed/pages/home/KMHomeViewController.h"
#include "feed/lists/transfer/VideoTransferCell.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "media/transfer/ZRVideoTransferManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/users/KMSearchViewController.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"

KMFollowingViewController::KMFollowingViewController() = default;

KMFollowingViewController::~KMFollowingViewController() {
    // During destruction this call runs this class's version, not a subclass's. It may follow an
    // earlier release: the manager pointer is then already empty and the delegate step is skipped.
    releaseOthers();
}

bool KMFollowingViewController::init() {
    // A failed base stops here, before the observer is registered or the manager's delegate is
    // taken.
    if (!KMStyledActivitiesViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("HOME_PAGE"));
    setPageHeight(gScreenBounds.size.height - KMHomeViewController::kPageHeightInset);
    mHidesFollowButton = true;
    setRecordModel(std::dynamic_pointer_cast<KMRecordModel>(ZRClient::sharedClient()->followingActivitiesModel()));

    // Registered under the controller's own pointer, which the base's destructor removes.
    std::weak_ptr<KMFollowingViewController> weak = std::static_pointer_cast<KMFollowingViewController>(selfRef());
    pf::NotificationCenter::defaultCenter().addObserver(std::weak_ptr<const void>(selfRef()),
                                                        ZRClientUser::kHostUserDidSetupNotification, nullptr,
                                                        [weak](const pf::Notification&) {
                                                            // The weak capture keeps the notification centre
                                                            // from holding the page alive; a notice that comes
                                                            // after the page is gone does nothing.
                                                            if (auto me = weak.lock()) {
                                                                me->updateTransferManager();
                                                            }
                                                        });
    // A user may already be set up, in which case waiting for the notification alone would leave
    // the queue unshown.
    updateTransferManager();
    return true;
}

void KMFollowingViewController::viewDidLoad() {
    KMStyledActivitiesViewController::viewDidLoad();
    if (mTableView) {
        mTableView->setClipsToBounds(true);
    }
}

void KMFollowingViewController::releaseOthers() {
    // The observer is matched by bare address. With several base classes the address can differ
    // from one base to another, so the cast goes through UIViewController before the type is
    // dropped.
    pf::NotificationCenter::defaultCenter().removeObserver(
        static_cast<const void*>(static_cast<const pf::UIViewController*>(this)),
        ZRClientUser::kHostUserDidSetupNotification);
    // The manager forgets this page only when the page is still its delegate.
    if (auto manager = mTransferManager.lock()) {
        auto delegate = manager->delegate();
        // Both sides are compared as delegate pointers, since this base can lie at another address
        // than the object itself. If another page has taken over as delegate, it stays in place.
        if (!delegate || delegate.get() == static_cast<ZRVideoTransferManagerDelegate*>(this)) {
            manager->setDelegate(nullptr);
        }
    }
    mTransferManager.reset();
    KMStyledActivitiesViewController::releaseOthers();
}

void KMFollowingViewController::updateTransferManager() {
    auto manager = ZRVideoTransferManager::sharedManager();
    mTransferManager = manager;
    if (manager) {
        manager->setDelegate(std::static_pointer_cast<ZRVideoTransferManagerDelegate>(
            std::static_pointer_cast<KMFollowingViewController>(selfRef())));
    }
    // Reloads even without a manager, so that rows of an earlier queue disappear.
    reloadTable();
}

long KMFollowingViewController::transferItemCount() const {
    auto manager = mTransferManager.lock();
    // A manager that is unset or already destroyed counts as an empty queue, giving the section no
    // rows.
    return manager ? static_cast<long>(manager->transferItems().size()) : 0;
}

void KMFollowingViewController::reloadTable() {
    if (mTableView) {
        mTableView->reloadData();
    }
}

// ---- the empty feed

void KMFollowingViewController::updateDataSource(const std::vector<pf::Id>& records) {
    KMStyledActivitiesViewController::updateDataSource(records);
    // Only an empty feed with no placeholder yet goes on; a later empty update keeps the panel
    // already built.
    if (mPlaceholderView || !records.empty()) {
        return;
    }
    std::weak_ptr<KMFollowingViewController> weak = std::static_pointer_cast<KMFollowingViewController>(selfRef());
    // The panel is kept by the page, so a strong capture in its button handler would make the two
    // keep each other alive.
    setPlaceholderView(KMNoFollowingPanel(gColorWhite, weak, [weak] {
        if (auto me = weak.lock()) {
            me->onFindMore();
        }
    }));
}

void KMFollowingViewController::onFindMore() {
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(pf::UIViewController::create<KMSearchViewController>(), true);
    }
}

void KMFollowingViewController::showNewestUpload() {
    const long count = transferItemCount();
    if (!mTableView || count == 0) {
        return;
    }
    // The reload and the layout come first, so the row rectangle asked for below covers an upload
    // just added.
    mTableView->reloadData();
    mTableView->layoutIfNeeded();
    // Starts from the top, which lies above zero by the inset: an inset of 20 gives an offset of
    // -20. Neither move is animated, so the second starts from the settled position.
    mTableView->setContentOffset(pf::CGPointMake(0, -mTableView->contentInset().top), false);
    // Rows count from zero: with three uploads the newest is row 2.
    mTableView->scrollRectToVisible(mTableView->rectForRowAtIndexPath({kTransferSection, count - 1}), false);
}

// ---- the table: uploads, then the feed

long KMFollowingViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 2;
}

long KMFollowingViewController::tableViewNumberOfRowsInSection(pf::UITableView& table, long section) {
    if (section == kTransferSection) {
        return transferItemCount();
    }
    // The section number goes on unchanged, so the styled list is asked about section 1, not 0.
    return KMStyledActivitiesViewController::tableViewNumberOfRowsInSection(table, section);
}

std::optional<pf::CGFloat>
KMFollowingViewController::tableViewHeightForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    if (indexPath.section == kTransferSection) {
        return kTransferRowHeight;
    }
    return KMStyledActivitiesViewController::tableViewHeightForRowAtIndexPath(table, indexPath);
}

std::shared_ptr<pf::UITableViewCell>
KMFollowingViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    if (indexPath.section != kTransferSection) {
        return KMStyledActivitiesViewController::tableViewCellForRowAtIndexPath(table, indexPath);
    }
    auto cell =
        std::dynamic_pointer_cast<VideoTransferCell>(table.dequeueReusableCellWithIdentifier(kTransferCellIdentifier));
    // Covers both an empty reuse pool and a pooled cell of another type, as the cast gives null
    // for either.
    if (!cell) {
        cell = VideoTransferCell::create(kTransferCellIdentifier);
    }
    auto manager = mTransferManager.lock();
    // The queue is live and may have become shorter since the table counted its rows. With two
    // items left, a request for row 2 skips the assignment instead of reading past the end.
    if (cell && manager && indexPath.row >= 0 &&
        static_cast<std::size_t>(indexPath.row) < manager->transferItems().size()) {
        cell->setTransferItem(manager->transferItems()[static_cast<std::size_t>(indexPath.row)]);
    }
    return cell;
}

// ---- the upload queue

void KMFollowingViewController::transferManagerDidAddItem(const std::shared_ptr<ZRVideoTransferManager>&,
                                                          const std::shared_ptr<ZRVideoTransferItem>&) {
    // Reloading the whole table spares any matching of the item to a row index.
    reloadTable();
}

void KMFollowingViewController::transferManagerDidRemoveItem(const std::shared_ptr<ZRVideoTransferManager>&,
                                                             const std::shared_ptr<ZRVideoTransferItem>&) {
    reloadTable();
}

void KMFollowingViewController::transferManagerDidUpdateItems(const std::shared_ptr<ZRVideoTransferManager>&) {
    reloadTable();
}

void KMFollowingViewController::transferManagerDidFailItem(const std::shared_ptr<ZRVideoTransferManager>&,
                                                           const std::shared_ptr<ZRVideoTransferItem>& item) {
    // Whichever screen is up: a publish or a retry that fails is told at once; the row keeps the reason. A refusal
    // in the server's words is told by its own alert, not a second time here.
    if (item && item->failureAlerted()) {
        return;
    }
    // A null item and an item without a failure text both end as an empty reason, which selects
    // the general message below.
    const std::string why = item ? item->failureText().value_or(std::string()) : std::string();
    const std::string format = pf::localizedString("TRANSFER_FAILED_BECAUSE");
    KXToastView::sharedInstance()->showTitle(why.empty() ? pf::localizedString("TRANSFERING_FAILED")
                                                         : pf::stringWithFormat(format.c_str(), why));
}

void KMFollowingViewController::transferManagerDidFinishUploadItem(const std::shared_ptr<ZRVideoTransferManager>&,
                                                                   const std::shared_ptr<ZRVideoTransferItem>&) {
    if (mRecordModel) {
        // The new video is not inserted locally; its feed row comes with the reply to this
        // request.
        mRecordModel->loadFirstPage();
    }
}
