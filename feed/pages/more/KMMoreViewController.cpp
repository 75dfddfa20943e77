/*
 * Shows a fixed menu in a table and pushes a new screen for the row tapped. Row texts and pictures
 * come from kRows, while the targets come from a switch on the same row index, so the two must be
 * changed together. The page is its own table's data source and delegate, and therefore also
 * receives the table's scroll events, which it hands to whatever scroll-view delegate was set.
 * Home pager and scroll delegate are held weakly and locked at each use, so either may be gone by
 * then.
 */
#include "feed/pages/more/KMMoreViewController.h"

#include "app/globals/ZRGlobals.h"
#include "feed/pages/home/KMHomeViewController.h"
#include "feed/lists/menu/ZRDiscoveringCell.h"
#include "feed/lists/menu/ZRMenuTable.h"
#include "feed/pages/more/KMNearbyActivitiesViewController.h"
#include "feed/pages/more/KMPopViewController.h"
#include "feed/pages/more/ZREncounterListViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRTableView.h"

namespace {

struct MenuRow {
    const char* imageName;
    const char* textKey;
};

// The position is the row index: entry 0 must describe the screen that case 0 of
// tableViewDidSelectRowAtIndexPath opens, and so on. The array size is kNumberOfRows, which is
// also the row count reported to the table.
constexpr MenuRow kRows[KMMoreViewController::kNumberOfRows] = {
    {"discovering/find_icon_tag_b.png", "HAVE_AN_EXCHANGE"},
    {"discovering/find_icon_tag_c.png", "POP_VIDEO"},
    {"discovering/find_icon_tag_a.png", "NEARBY_VIDEO"},
};

} // namespace

std::shared_ptr<KMMoreViewController>
KMMoreViewController::create(const std::shared_ptr<KMHomeViewController>& homeViewController) {
    // The object is owned by a shared pointer before its init runs. A failed init yields null, so
    // callers never get a half-built page.
    auto page = std::make_shared<KMMoreViewController>();
    if (!page->initWithHomeViewController(homeViewController)) {
        return nullptr;
    }
    return page;
}

bool KMMoreViewController::initWithHomeViewController(const std::shared_ptr<KMHomeViewController>& homeViewController) {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("MORE"));
    // This class's own inset applies here, not the home's constant of the same name: a screen 480
    // high gives 480 - 113 = 367.
    setPageHeight(gScreenBounds.size.height - kPageHeightInset);
    mHomeViewController = homeViewController;
    return true;
}

void KMMoreViewController::loadView() {
    ZRViewController::loadView();
    // A table that already exists is kept and merely added to the wrapper view again below;
    // releaseUI clears the member so that the next load builds a new one.
    if (!mTableView) {
        auto self = std::static_pointer_cast<KMMoreViewController>(selfRef());
        // One object fills both roles, passed once through each interface it implements.
        mTableView = ZRMenuTableCreate(
            bounds(), {kRowHeight, kHeaderHeight, gColorBackground, 0.5, gColorSeparator, gColorBackground},
            std::static_pointer_cast<pf::UITableViewDataSource>(self),
            std::static_pointer_cast<pf::UITableViewDelegate>(self));
    }
    mWrapperView->addSubview(mTableView);
}

void KMMoreViewController::layoutSubviews() {
    // Layout may come before loadView or after releaseUI, when there is no table to size.
    if (mTableView) {
        mTableView->setFrame(bounds());
    }
}

void KMMoreViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (mTableView) {
        mTableView->deselectIfNeeded(animated);
    }
}

void KMMoreViewController::releaseUI() {
    mTableView.reset();
    ZRViewController::releaseUI();
}

// ---- the rows

long KMMoreViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long KMMoreViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long section) {
    // Section 0 has 3 rows and any other index has none, in keeping with the single section
    // reported above.
    return section == 0 ? kNumberOfRows : 0;
}

std::shared_ptr<pf::UITableViewCell>
KMMoreViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // Guards the array access: rows 0 to 2 read kRows, while -1 or 3 would pass null for both
    // picture and text.
    const bool known = indexPath.row >= 0 && indexPath.row < kNumberOfRows;
    return ZRMenuTableRow(table, kCellIdentifier, known ? kRows[indexPath.row].imageName : nullptr,
                          known ? kRows[indexPath.row].textKey : nullptr);
}

std::optional<pf::CGFloat> KMMoreViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                  const pf::NSIndexPath&) {
    return kRowHeight;
}

void KMMoreViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& indexPath) {
    std::shared_ptr<pf::UIViewController> next;
    switch (indexPath.row) {
    case 0:
        next = pf::UIViewController::create<ZREncounterListViewController>();
        break;
    case 1:
        // The popular screen keeps the system bar hidden under a bar of its own.
        if (auto home = mHomeViewController.lock()) {
            // Has to be set before the push at the end of the method. If the home is already gone,
            // the popular screen is still opened.
            home->setIgnoreNavigationBarStateOnce(true);
        }
        next = pf::UIViewController::create<KMPopViewController>();
        break;
    case 2:
        next = pf::UIViewController::create<KMNearbyActivitiesViewController>();
        break;
    default:
        // An unknown row leaves before the push, so nothing is opened.
        return;
    }
    // Without a navigation controller the new screen is simply dropped when next goes out of
    // scope.
    if (auto* navigation = navigationController(); navigation && next) {
        navigation->pushViewController(next, true);
    }
}

// ---- scrolling

void KMMoreViewController::scrollViewWillBeginDragging(pf::UIScrollView& scrollView) {
    // The delegate is locked for the length of the call, so it cannot be destroyed while handling
    // the event; with none set, the event is ignored. The three methods below work the same way.
    if (auto delegate = mScrollViewDelegate.lock()) {
        delegate->scrollViewWillBeginDragging(scrollView);
    }
}

void KMMoreViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    if (auto delegate = mScrollViewDelegate.lock()) {
        delegate->scrollViewDidScroll(scrollView);
    }
}

void KMMoreViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) {
    if (auto delegate = mScrollViewDelegate.lock()) {
        delegate->scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate);
    }
}

void KMMoreViewController::scrollViewDidEndDecelerating(pf::UIScrollView& scrollView) {
    if (auto delegate = mScrollViewDelegate.lock()) {
        delegate->scrollViewDidEndDecelerating(scrollView);
    }
}
