#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "media/capture/ALAssetsLibraryManager.h"
#include "platform/ui/kit/UITableView.h"

class ALGroupItem;
class ZRTableView;

namespace pf {
class Dictionary;
class UIButton;
class UILabel;
} // namespace pf

// The photo library's albums holding videos, first step of the library import: one row per album (poster and
// name) as the shared library manager lists them, replaced whole on each of its updates. A row pushes the album's
// video list. Main thread only.
class ZRAssetsGroupsViewController : public ZRViewController,
                                     public ALAssetsLibraryManagerDelegate,
                                     public pf::UITableViewDataSource,
                                     public pf::UITableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "CellIdentifier";
    static constexpr pf::CGFloat kRowHeight = 85;

    static std::shared_ptr<ZRAssetsGroupsViewController> create();
    // Takes the manager's albums as they are now and follows its updates.
    bool initForFullScreenLayout() override;
    ~ZRAssetsGroupsViewController() override;

    void loadView() override;
    void releaseUI() override;
    // Lets go of the albums and stops following the manager.
    void releaseOthers() override;

    void assetsLibraryManagerDidUpdateItems(const std::shared_ptr<ALAssetsLibraryManager>& manager) override;
    void onBack();

    // ---- the list
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    // What the screen holds (tests).
    const std::vector<std::shared_ptr<ALGroupItem>>& groupItems() const { return mGroupItems; }
    const std::shared_ptr<ZRTableView>& tableView() const { return mTableView; }
    const std::shared_ptr<pf::UIView>& topView() const { return mTopView; }

    const char* className() const override { return "ZRAssetsGroupsViewController"; }

private:
    std::vector<std::shared_ptr<ALGroupItem>> mGroupItems;
    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<pf::UIView> mTopView;
    std::shared_ptr<ALAssetsLibraryManager> mManager;
};
