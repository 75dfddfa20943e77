/*
 * Shows a table of video albums under a hand-built top bar and opens the selected album's video
 * list. Rows come from a vector copied from the shared library manager when the screen is set up
 * and copied again in the manager's update callback, which then reloads the table. The table calls
 * back into the screen for row counts, cells and taps, and those calls index the same vector.
 * Setup has to run on an object already owned by a shared pointer, since the screen hands itself
 * out as delegate and data source.
 */
#include "app/recording/ZRAssetsGroupsViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRGroupItemCell.h"
#include "app/recording/ZRRecordingButtons.h"
#include "app/recording/ZRVideoSelectionViewController.h"
#include "media/capture/ALGroupItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRTableView.h"

namespace {
// Used three ways that must agree: the bar's height, the table's top offset and the side of the
// square back button.
constexpr pf::CGFloat kBarHeight = 44;
// Kept free on both sides so the title stays centred and clear of the back button: at a width of
// 320 the label runs from 80 to 240.
constexpr pf::CGFloat kTitleInset = 80;
} // namespace

std::shared_ptr<ZRAssetsGroupsViewController> ZRAssetsGroupsViewController::create() {
    auto screen = std::make_shared<ZRAssetsGroupsViewController>();
    if (!screen->initForFullScreenLayout()) {
        return nullptr;
    }
    return screen;
}

bool ZRAssetsGroupsViewController::initForFullScreenLayout() {
    if (!ZRViewController::initForFullScreenLayout()) {
        return false;
    }
    mManager = ALAssetsLibraryManager::sharedManager();
    mGroupItems = mManager->groupItems();
    // The delegate is passed as a shared pointer to this object, so calling this from a
    // constructor would not work; create() builds the object first.
    mManager->attachDelegate(std::dynamic_pointer_cast<ZRAssetsGroupsViewController>(selfRef()));
    return true;
}

// The qualified names pick this class's versions, as virtual dispatch no longer reaches further
// derived classes during destruction. Both tolerate having run before, because the pointers are
// tested before use.
ZRAssetsGroupsViewController::~ZRAssetsGroupsViewController() {
    ZRAssetsGroupsViewController::releaseUI();
    ZRAssetsGroupsViewController::releaseOthers();
}

void ZRAssetsGroupsViewController::loadView() {
    ZRViewController::loadView();
    const pf::CGFloat width = gScreenBounds.size.width;
    const pf::CGFloat height = gScreenBounds.size.height;
    mWrapperView->setBackgroundColor(gColorBackground);
    auto me = std::dynamic_pointer_cast<ZRAssetsGroupsViewController>(selfRef());
    // The back button gets a weak reference, so a view owned by the screen does not in turn own
    // the screen.
    std::weak_ptr<ZRAssetsGroupsViewController> weak = me;

    // On a screen 480 high the table starts at 44 and is 436 high, ending at the bottom edge.
    mTableView =
        ZRTableView::create(pf::CGRectMake(0, kBarHeight, width, height - kBarHeight), pf::UITableViewStylePlain);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setRowHeight(kRowHeight);
    mTableView->setSeparatorColor(gColorListSeparator);
    mTableView->setDataSource(me);
    mTableView->setDelegate(me);
    mWrapperView->addSubview(mTableView);

    mTopView = pf::UIView::create(pf::CGRectMake(0, 0, width, kBarHeight));
    mTopView->setBackgroundColor(gColorBackground);
    mWrapperView->addSubview(mTopView);

    auto title = pf::UIView::create<pf::UILabel>(pf::CGRectMake(kTitleInset, 10, width - 2 * kTitleInset, 24));
    title->setBackgroundColor(gColorBackground);
    title->setTextAlignment(pf::UITextAlignmentCenter);
    title->setTextColor(gColorWhite);
    title->setFont(gBoldFont19);
    title->setText(pf::localizedString("LOCAL_VIDEO"));
    mTopView->addSubview(title);

    auto back = ZRRecordingButtons::back(pf::CGRectMake(0, 0, kBarHeight, kBarHeight), weak,
                                         ZRRecordingButtons::call(weak, &ZRAssetsGroupsViewController::onBack));
    mTopView->addSubview(back);
}

void ZRAssetsGroupsViewController::releaseUI() {
    // The table may be held elsewhere for longer than this screen, so its links back are cut
    // before the pointer is dropped.
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
    mTableView.reset();
    mTopView.reset();
    ZRViewController::releaseUI();
}

void ZRAssetsGroupsViewController::releaseOthers() {
    mGroupItems.clear();
    if (mManager) {
        // Detaching by identity: a screen going away is no longer a shared object, and the manager forgets
        // delegates that are gone anyway.
        if (auto me = std::dynamic_pointer_cast<ZRAssetsGroupsViewController>(selfRef())) {
            mManager->detachDelegate(me);
        }
        mManager.reset();
    }
    ZRViewController::releaseOthers();
}

void ZRAssetsGroupsViewController::assetsLibraryManagerDidUpdateItems(
    const std::shared_ptr<ALAssetsLibraryManager>& manager) {
    // The albums are replaced even while no table exists, so a table built later starts from the
    // current ones. With a table, the reload must follow at once, since its rows are looked up by
    // index in this vector.
    mGroupItems = manager->groupItems();
    if (mTableView) {
        mTableView->reloadData();
    }
}

void ZRAssetsGroupsViewController::onBack() {
    if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

long ZRAssetsGroupsViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mGroupItems.size());
}

std::shared_ptr<pf::UITableViewCell>
ZRAssetsGroupsViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZRGroupItemCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = ZRGroupItemCell::create(kCellIdentifier);
    }
    // The sign is tested before the cast, because a negative row would turn into a huge unsigned
    // index. A row outside the vector gets the cell back unfilled.
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < mGroupItems.size()) {
        const auto& item = mGroupItems[static_cast<size_t>(indexPath.row)];
        cell->imageView()->setImage(item->posterImage());
        cell->textLabel()->setText(item->name());
    }
    return cell;
}

void ZRAssetsGroupsViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                                    const pf::NSIndexPath& indexPath) {
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < mGroupItems.size()) {
        auto list = ZRVideoSelectionViewController::createWithGroupItem(mGroupItems[static_cast<size_t>(indexPath.row)]);
        // Nothing is pushed when the list could not be made or the screen is in no navigation
        // controller.
        if (auto* navigation = navigationController(); navigation && list) {
            navigation->pushViewController(list, true);
        }
    }
    // Runs for a rejected row too, so the highlight does not stay behind when no screen opens.
    table.deselectRowAtIndexPath(indexPath, true);
}
