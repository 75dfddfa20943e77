/*
 * Builds a search page as one table whose header holds the text field and button and whose rows
 * come from a fixed array. The button and the return key both end in onSearch, which pushes a user
 * list for the typed text, while a row tap pushes the list for that row's index. Views exist only
 * between loadView and releaseUI, so the appearance hooks and onSearch test for null before
 * touching them.
 */
#include "social/users/KMSearchViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "feed/lists/menu/ZRDiscoveringCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/users/KMUserListViewController.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ZRTableView.h"

namespace {

// Used both to dequeue and to create, so a cell made here can be found again for reuse.
constexpr const char* kCellIdentifier = "CellIdentifier";

// The title is a key for localizedString, not display text. It is resolved when a cell is filled
// or a list is opened, which lets the array stay constexpr.
struct MenuRow {
    const char* image;
    const char* title;
};
// Row i opens the user list of type i.
constexpr MenuRow kRows[KMSearchViewController::kRowCount] = {
    {"find_icon_fjren_1.png", "NEARBY_USERS"},
    {"find_icon_newman_1.png", "RECOMMENDED_USERS"},
    {"find_icon_tjren_1.png", "JOIN_LATEST"},
};

} // namespace

bool KMSearchViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("SEARCH_USERS"));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);
    return true;
}

// The base runs first, then the table is built with its header and footer and added to the wrapper
// view last, already complete.
void KMSearchViewController::loadView() {
    ZRViewController::loadView();
    auto me = std::static_pointer_cast<KMSearchViewController>(selfRef());
    const pf::CGFloat width = gScreenBounds.size.width;

    mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
    mTableView->setRowHeight(kRowHeight);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
    mTableView->setSeparatorColor(gColorSeparator);
    mTableView->setAllowsSelection(true);
    mTableView->setAutoresizingMask(pf::UIViewAutoresizingNone);
    mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(me));
    mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(me));

    // The header is 65 high: field and button start at 16 and end at 48, and the line at 64 closes
    // it just above the first row.
    auto header = pf::UIView::create(pf::CGRectMake(0, 0, width, 65));
    header->setBackgroundColor(gColorBackground);

    // The field covers x 10 to 250 and the button 260 to 310, a gap of 10. These are fixed numbers
    // and, unlike the line below, do not follow the screen width.
    mTextField = pf::UIView::create<KMTextField>(pf::CGRectMake(10, 16, 240, 32));
    mTextField->setBackgroundColor(gColorTint);
    // The rounded field is white: the typed text is dark and the placeholder the light grey, set apart from it.
    mTextField->setTextColor(gColorBlack);
    mTextField->setPlaceholderColor(gColorTextLightGray);
    mTextField->setBorderStyle(pf::UITextBorderStyleRoundedRect);
    mTextField->setContentVerticalAlignment(pf::UIControlContentVerticalAlignmentCenter);
    mTextField->setFont(gFont16);
    mTextField->setKeyboardType(pf::UIKeyboardTypeDefault);
    mTextField->setAutocapitalizationType(pf::UITextAutocapitalizationTypeNone);
    mTextField->setAutocorrectionType(pf::UITextAutocorrectionTypeNo);
    mTextField->setReturnKeyType(pf::UIReturnKeySearch);
    mTextField->setPlaceholder(pf::localizedString("SEARCH_NICKNAME_PLACE_HOLDER"));
    mTextField->setDelegate(std::static_pointer_cast<pf::UITextFieldDelegate>(me));
    header->addSubview(mTextField);

    // The screen owns the button and the button keeps the handler, so a strong capture would form
    // a cycle and the screen would never be freed.
    std::weak_ptr<KMSearchViewController> weak = me;
    mSearchButton = pf::UIView::create<pf::UIButton>(pf::CGRectMake(260, 16, 50, 32));
    mSearchButton->setImage(pf::UIImage::imageNamed("buttons/me_btn_search_1.png"), pf::UIControlStateNormal);
    mSearchButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onSearch();
            }
        },
        pf::UIControlEventTouchUpInside);
    header->addSubview(mSearchButton);

    auto line = pf::UIView::create(pf::CGRectMake(0, 64, width, 0.5));
    line->setBackgroundColor(gColorSeparator);
    header->addSubview(line);
    mTableView->setTableHeaderView(header);

    // No separators below the rows.
    auto footer = pf::UIView::create(pf::CGRectMake(0, 0, width, 0));
    footer->setBackgroundColor(gColorBackground);
    mTableView->setTableFooterView(footer);

    mWrapperView->addSubview(mTableView);
}

// Callbacks are cut before the pointers are dropped, because a superview may keep the table alive
// after the reset and it must not call back into this screen. The null tests allow for a view that
// was never loaded.
void KMSearchViewController::releaseUI() {
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
    if (mTextField) {
        mTextField->setDelegate({});
    }
    mTableView.reset();
    mTextField.reset();
    mSearchButton.reset();
    ZRViewController::releaseUI();
}

// A tapped row stays selected while its list is open. Coming back clears it here with animation,
// which shows the person where they came from.
void KMSearchViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (mTableView) {
        if (auto selected = mTableView->indexPathForSelectedRow()) {
            mTableView->deselectRowAtIndexPath(*selected, true);
        }
    }
}

// Runs on each appearance, so the field takes the focus again after returning from a pushed list,
// not just on first opening.
void KMSearchViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    // Opened to find someone: what the person types goes into the search field.
    if (mTextField) {
        mTextField->becomeFirstResponder();
    }
}

// Counterpart of viewDidAppear: the focus is given up before the screen leaves, including when
// onSearch or a row pushes a list over it.
void KMSearchViewController::viewWillDisappear(bool animated) {
    ZRViewController::viewWillDisappear(animated);
    if (mTextField) {
        mTextField->resignFirstResponder();
    }
}

void KMSearchViewController::onSearch() {
    if (!mTextField) {
        return;
    }
    // Taken as a copy, so the search text does not depend on the field once the push makes it give
    // up the focus.
    const std::string text = mTextField->text();
    if (text.empty()) {
        mTextField->becomeFirstResponder();
        return;
    }
    // Searched exactly as typed: blanks are a search text too.
    auto list = KMUserListViewController::createWithSearchingName(text);
    // Creation may return null and the screen may have no navigation controller. In either case
    // nothing is pushed and the typed text stays in the field.
    if (list && navigationController()) {
        navigationController()->pushViewController(list, true);
    }
}

long KMSearchViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return kRowCount;
}

std::shared_ptr<pf::UITableViewCell>
KMSearchViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // A failed cast gives null just as an empty reuse queue does, and both lead to a new cell.
    auto cell = std::dynamic_pointer_cast<ZRDiscoveringCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = ZRDiscoveringCell::create(kCellIdentifier);
    }
    // Guards the index into kRows. Icon and text are both set on each pass, so a reused cell keeps
    // nothing of the row it showed before.
    if (indexPath.row >= 0 && indexPath.row < kRowCount) {
        const MenuRow& row = kRows[indexPath.row];
        cell->imageView()->setImage(pf::UIImage::imageNamed(row.image));
        cell->textLabel()->setText(pf::localizedString(row.title));
    }
    return cell;
}

void KMSearchViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                              const pf::NSIndexPath& indexPath) {
    // No list opens for such a row, so viewWillAppear would not come to clear the selection and it
    // is cleared at once.
    if (indexPath.row < 0 || indexPath.row >= kRowCount) {
        table.deselectRowAtIndexPath(indexPath, true);
        return;
    }
    // The row index is the list type: tapping row 2 creates type 2 and titles it "JOIN_LATEST".
    // Reordering kRows would therefore change which list each title opens.
    auto list = KMUserListViewController::createWithType(static_cast<std::int32_t>(indexPath.row), 0);
    if (!list) {
        return;
    }
    // The list sets no title of its own when created by type, so it gets the tapped row's text
    // before the push.
    list->setTitle(pf::localizedString(kRows[indexPath.row].title));
    if (navigationController()) {
        navigationController()->pushViewController(list, true);
    }
}

// Takes the same path as the button, so an empty field keeps the focus. The result is true whether
// or not a list was opened.
bool KMSearchViewController::textFieldShouldReturn(pf::UITextField&) {
    onSearch();
    return true;
}
