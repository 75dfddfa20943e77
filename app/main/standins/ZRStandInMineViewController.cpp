/*
 * Shows a plain table of fixed rows: the signed-in user's nick name first, then rows that push
 * another screen. The Row enum ties the parts together, since the row count, the titles and the
 * choice of screen go by its values. The table is made in viewDidLoad, reloaded at each appearance
 * and dropped in releaseUI, with this controller as both its data source and its delegate.
 */
#include "app/main/standins/ZRStandInMineViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRDraftViewController.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "social/conversations/KMChatHistoryViewController.h"
#include "social/settings/SystemSettingViewController.h"
#include "social/users/KMSearchViewController.h"

bool ZRStandInMineViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("STANDIN_MINE"));
    return true;
}

void ZRStandInMineViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    mTableView = pf::UITableView::create(bounds(), pf::UITableViewStylePlain);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setSeparatorColor(gColorSeparator);
    auto self = std::static_pointer_cast<ZRStandInMineViewController>(selfRef());
    mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
    mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    view()->addSubview(mTableView);
}

void ZRStandInMineViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    // The nick name is read only while a cell is built, so this reload is what brings a changed
    // name onto the screen when the user returns.
    mTableView->reloadData();
}

void ZRStandInMineViewController::layoutSubviews() {
    // There is no table before viewDidLoad or after releaseUI, and a layout at such a time does
    // nothing.
    if (mTableView) {
        mTableView->setFrame(bounds());
    }
}

void ZRStandInMineViewController::releaseUI() {
    mTableView.reset();
    ZRViewController::releaseUI();
}

long ZRStandInMineViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return kRowCount;
}

std::shared_ptr<pf::UITableViewCell>
ZRStandInMineViewController::tableViewCellForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& indexPath) {
    auto cell = pf::UITableViewCell::create(pf::UITableViewCellStyleDefault, {});
    cell->setBackgroundColor(gColorBackground);
    cell->textLabel()->setTextColor(gColorWhite);
    if (indexPath.row == kNickNameRow) {
        auto user = ZRCoreServices::currentUser();
        cell->textLabel()->setFont(gBoldFont16);
        // With no user, or a user without a nick name, the row is left blank.
        cell->textLabel()->setText(user && user->nickName() ? *user->nickName() : std::string());
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
    } else {
        cell->textLabel()->setFont(gFont16);
        // Indexed by the Row value, so the order must follow the enum: kSettingsRow is 3 and picks
        // "SETTINGS". Entry 0 only holds the place of the nick name row, which the branch above
        // handles. A new row needs a title here and a case in the selection method.
        static const char* const kTitles[] = {"", "DRAFT", "SEARCH_USERS", "SETTINGS", "PRIVATE_CHAT"};
        cell->textLabel()->setText(pf::localizedString(kTitles[indexPath.row]));
        cell->setAccessoryType(pf::UITableViewCellAccessoryDisclosureIndicator);
    }
    return cell;
}

std::optional<pf::CGFloat> ZRStandInMineViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                         const pf::NSIndexPath&) {
    return kRowHeight;
}

void ZRStandInMineViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                                   const pf::NSIndexPath& indexPath) {
    // Deselecting comes before the early returns, so the highlight also goes when no screen is
    // pushed.
    table.deselectRowAtIndexPath(indexPath, true);
    auto* navigation = navigationController();
    if (!navigation) {
        return;
    }
    std::shared_ptr<pf::UIViewController> next;
    switch (indexPath.row) {
    case kDraftsRow:
        next = ZRDraftViewController::create();
        break;
    case kSearchUsersRow:
        next = pf::UIViewController::create<KMSearchViewController>();
        next->setHidesBottomBarWhenPushed(true);
        break;
    case kSettingsRow:
        next = SystemSettingViewController::create();
        next->setHidesBottomBarWhenPushed(true);
        break;
    case kPrivateChatRow:
        next = pf::UIViewController::create<KMChatHistoryViewController>();
        break;
    // The nick name row ends here; it has no screen of its own to push.
    default:
        return;
    }
    navigation->pushViewController(next, true);
}
