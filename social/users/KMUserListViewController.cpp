/*
 * Lists users either by a numeric type or by a searched name. Both ways of creating it meet in
 * initScreen, which hands a ZRUsersModel to the base class and fixes the display mode for the
 * cells. Rows are read from mDataSource and cast to ZRUser, and a tap opens that user's page.
 */
#include "social/users/KMUserListViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/model/ZRUser.h"
#include "core/model/ZRUsersModel.h"
#include "social/users/KMUserListCell.h"
#include "platform/foundation/Bundle.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/ZRTableView.h"

// Null when the base setup fails, so callers have to test the result before setting a title or
// pushing it.
std::shared_ptr<KMUserListViewController> KMUserListViewController::createWithType(std::int32_t type,
                                                                                   std::uint32_t userId) {
    auto screen = std::make_shared<KMUserListViewController>();
    if (!screen->initWithType(type, userId)) {
        return nullptr;
    }
    return screen;
}

std::shared_ptr<KMUserListViewController> KMUserListViewController::createWithSearchingName(const std::string& name) {
    auto screen = std::make_shared<KMUserListViewController>();
    if (!screen->initWithSearchingName(name)) {
        return nullptr;
    }
    return screen;
}

// The display mode is stored before the model is handed over, so it is in place for any cell
// created from then on. No title is set here: a search sets its own and the typed lists leave it
// to the caller.
bool KMUserListViewController::initScreen(const std::shared_ptr<ZRUsersModel>& model, int displayMode) {
    if (!KMWaterfallViewController::init()) {
        return false;
    }
    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);
    mDisplayMode = displayMode;
    setRecordModel(model);
    return true;
}

bool KMUserListViewController::initWithType(std::int32_t type, std::uint32_t userId) {
    // The recommended and newest lists show only the age.
    const int mode =
        (type == 1 || type == 2) ? KMUserListCell::kDisplayModeAge : KMUserListCell::kDisplayModeAgeAndPlace;
    return initScreen(ZRUsersModel::initWithType(type, userId), mode);
}

bool KMUserListViewController::initWithSearchingName(const std::string& name) {
    if (!initScreen(ZRUsersModel::initWithSearchingName(name), KMUserListCell::kDisplayModeAgeAndPlace)) {
        return false;
    }
    // The title is the searched text exactly as given, not a localization key.
    setTitle(name);
    // A search that finds nobody says so rather than showing an empty page.
    if (auto tip = KMEmptyTipView::create()) {
        // People, not videos: no film above the text.
        tip->setImage(nullptr);
        tip->setText(pf::localizedString("NO_USERS_FOUND"));
        setPlaceholderView(tip);
    }
    return true;
}

// Null when no model is set or when it is of another type.
std::shared_ptr<ZRUsersModel> KMUserListViewController::usersModel() const {
    return std::dynamic_pointer_cast<ZRUsersModel>(recordModel());
}

// Selection has to be allowed here, or tableViewDidSelectRowAtIndexPath would not be called for a
// tap.
void KMUserListViewController::configTableView(ZRTableView& tableView) {
    tableView.setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
    tableView.setSeparatorColor(gColorSeparator);
    tableView.setRowHeight(kRowHeight);
    tableView.setAllowsSelection(true);
}

std::shared_ptr<pf::UITableViewCell>
KMUserListViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // All cells of this screen share one display mode, so a reused cell always has the right
    // subviews.
    auto cell = std::dynamic_pointer_cast<KMUserListCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = KMUserListCell::create(kCellIdentifier, mDisplayMode);
    }
    // Stays null for a row outside the data or a record that is not a ZRUser. setUser then blanks
    // the cell, which would otherwise still show its former user.
    std::shared_ptr<ZRUser> user;
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mDataSource.size()) {
        user = std::dynamic_pointer_cast<ZRUser>(mDataSource[static_cast<std::size_t>(indexPath.row)]);
    }
    cell->setUser(user);
    return cell;
}

void KMUserListViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) {
    std::shared_ptr<ZRUser> user;
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mDataSource.size()) {
        user = std::dynamic_pointer_cast<ZRUser>(mDataSource[static_cast<std::size_t>(indexPath.row)]);
    }
    // A user without an id has no page to open. As no screen is pushed, the highlight is removed
    // at once.
    if (user && user->userId() != 0) {
        pushUserCenterWithUser(user);
    } else {
        table.deselectRowAtIndexPath(indexPath, true);
    }
}
