#pragma once

#include <memory>

#include "feed/lists/activity/KMStyledActivitiesViewController.h"
#include "media/transfer/ZRVideoTransferManagerDelegate.h"

class ZRVideoTransferManager;

// The followed users' videos (the client's following feed), with one's own uploads in progress on top: section 0
// holds a 54-point upload row per item of the shared transfer manager's live queue, section 1 the feed rows of the
// styled list. The page is the transfer manager's delegate from its creation and again each time a user is set
// up; it reloads on every change of the queue, says at once in a toast why an upload failed, and asks for page 1
// again once an upload is recorded. A user who
// follows nobody sees a placeholder, built once, that leads to the user search. Main thread only.
class KMFollowingViewController : public KMStyledActivitiesViewController, public ZRVideoTransferManagerDelegate {
public:
    static constexpr pf::CGFloat kTransferRowHeight = 54;
    static constexpr const char* kTransferCellIdentifier = "TransferCell";
    static constexpr long kTransferSection = 0;
    static constexpr long kFeedSection = 1;

    KMFollowingViewController();
    ~KMFollowingViewController() override;

    // Titled "HOME_PAGE", bound to the following feed, follow buttons hidden; becomes the transfer manager's
    // delegate.
    bool init() override;
    void viewDidLoad() override;
    void releaseOthers() override;

    // The styled list's rows; the placeholder, the first time the feed is empty.
    void updateDataSource(const std::vector<pf::Id>& records) override;

    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;

    // Becomes the shared transfer manager's delegate and shows its queue (none before a user is set up).
    void updateTransferManager();
    // The placeholder's button: pushes the user search.
    void onFindMore();
    // Scrolls the list from its top as far as the newest upload row (the last one) shows whole: a publish is seen
    // where the person looks, its progress or its failure on that row.
    void showNewestUpload();

    // The manager whose queue is shown; null before a user is set up.
    std::shared_ptr<ZRVideoTransferManager> transferManager() const { return mTransferManager.lock(); }
    // The number of upload rows: the live queue's length.
    long transferItemCount() const;

    void transferManagerDidAddItem(const std::shared_ptr<ZRVideoTransferManager>& manager,
                                   const std::shared_ptr<ZRVideoTransferItem>& item) override;
    void transferManagerDidRemoveItem(const std::shared_ptr<ZRVideoTransferManager>& manager,
                                      const std::shared_ptr<ZRVideoTransferItem>& item) override;
    void transferManagerDidFinishUploadItem(const std::shared_ptr<ZRVideoTransferManager>& manager,
                                            const std::shared_ptr<ZRVideoTransferItem>& item) override;
    void transferManagerDidUpdateItems(const std::shared_ptr<ZRVideoTransferManager>& manager) override;
    void transferManagerDidFailItem(const std::shared_ptr<ZRVideoTransferManager>& manager,
                                    const std::shared_ptr<ZRVideoTransferItem>& item) override;

    const char* className() const override { return "KMFollowingViewController"; }

private:
    void reloadTable();

    std::weak_ptr<ZRVideoTransferManager> mTransferManager;
};
