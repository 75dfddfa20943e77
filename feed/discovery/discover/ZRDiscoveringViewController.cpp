/*
 * Drives a menu from one constant table: cells and taps both look up their entry by section and
 * row number, so picture, text and destination stay together. loadView makes the table view with
 * this screen as its data source and delegate, and a tap makes the entry's screen and pushes it.
 * The row counts are written apart from the constant table and have to agree with it.
 */
#include "feed/discovery/discover/ZRDiscoveringViewController.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "feed/discovery/discover/ZRPopViewController.h"
#include "feed/discovery/discover/ZRVideoCardViewController.h"
#include "feed/lists/menu/ZRDiscoveringCell.h"
#include "feed/lists/menu/ZRMenuTable.h"
#include "feed/pages/more/ZREncounterListViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRTableView.h"

namespace {

// makeScreen is a plain function pointer, so the lambdas below cannot capture anything. It makes a
// new screen at each tap; none is kept between taps.
struct MenuRow {
    long section;
    long row;
    const char* imageName;
    const char* textKey;
    std::shared_ptr<pf::UIViewController> (*makeScreen)();
};

// The order of the entries does not matter, since the lookup goes by their section and row
// numbers, but each pair has to be unique: the first match wins.
constexpr MenuRow kRows[] = {
    {0, 0, "discovering/find_icon_tag_c.png", "POP_VIDEO",
     [] { return std::shared_ptr<pf::UIViewController>(pf::UIViewController::create<ZRPopViewController>()); }},
    {1, 0, "discovering/find_icon_tag_b.png", "HAVE_AN_EXCHANGE",
     [] {
         return std::shared_ptr<pf::UIViewController>(pf::UIViewController::create<ZREncounterListViewController>());
     }},
    {1, 1, "discovering/find_icon_tag_a.png", "HAVE_A_LOOK",
     [] { return std::shared_ptr<pf::UIViewController>(pf::UIViewController::create<ZRVideoCardViewController>()); }},
};

// The pointer leads into the constant table and stays valid for the whole run. A place without an
// entry, such as section 1, row 2, gives null, which both callers handle.
const MenuRow* menuRowAt(const pf::NSIndexPath& indexPath) {
    for (const auto& row : kRows) {
        if (row.section == indexPath.section && row.row == indexPath.row) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

bool ZRDiscoveringViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    // A screen 568 points high gives a page of 455.
    setPageHeight(gScreenBounds.size.height - kPageHeightInset);
    setTitle(pf::localizedString("DISCOVERING"));
    return true;
}

void ZRDiscoveringViewController::loadView() {
    ZRViewController::loadView();
    if (!mTableView) {
        // The cast to this class comes first because the two table interfaces are bases of this
        // class, and the static casts to them below start from it.
        auto self = std::static_pointer_cast<ZRDiscoveringViewController>(selfRef());
        mTableView =
            ZRMenuTableCreate(bounds(), {kRowHeight, kHeaderHeight, gColorLightGray, 1, gColorTint, gColorLightGray},
                              std::static_pointer_cast<pf::UITableViewDataSource>(self),
                              std::static_pointer_cast<pf::UITableViewDelegate>(self));
        mTableView->setSectionFooterHeight(kSectionFooterHeight);
    }
    mWrapperView->addSubview(mTableView);
}

void ZRDiscoveringViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (mTableView) {
        mTableView->deselectIfNeeded(animated);
    }
}

void ZRDiscoveringViewController::releaseUI() {
    if (mTableView) {
        mTableView->removeFromSuperview();
        mTableView.reset();
    }
    ZRViewController::releaseUI();
}

// ---- the rows

long ZRDiscoveringViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 2;
}

// These counts have to match kRows: a larger one shows blank rows that ignore taps, a smaller one
// hides entries.
long ZRDiscoveringViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long section) {
    switch (section) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 0;
    }
}

std::shared_ptr<pf::UITableViewCell>
ZRDiscoveringViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    const MenuRow* row = menuRowAt(indexPath);
    return ZRMenuTableRow(table, kCellIdentifier, row ? row->imageName : nullptr, row ? row->textKey : nullptr);
}

std::optional<pf::CGFloat> ZRDiscoveringViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                         const pf::NSIndexPath&) {
    return kRowHeight;
}

void ZRDiscoveringViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& indexPath) {
    const MenuRow* row = menuRowAt(indexPath);
    if (!row) {
        return;
    }
    auto next = row->makeScreen();
    // Without a navigation controller the screen just made is simply dropped.
    if (auto* navigation = navigationController(); navigation && next) {
        navigation->pushViewController(next, true);
    }
}
