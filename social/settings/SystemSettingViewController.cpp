/*
 * Shows the settings as a grouped table and turns a tap on a row into a pushed screen, a store
 * link, a clearing of the caches or a sign-out question. Titles, row counts and tap handling all
 * go by section and row number, so adding or moving a row means changing them together. The cache
 * size comes back through the web cache manager's delegate calls, which store its text and reload
 * the table. Sign-out goes through an alert whose delegate is this screen, and only its "OK"
 * button acts.
 */
#include "social/settings/SystemSettingViewController.h"

#include <cstdio>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/signin/ZRAppRootLoader.h"
#include "core/client/ZRClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/about/AboutViewController.h"
#include "social/about/FeedbackViewController.h"
#include "social/about/TermsViewController.h"
#include "social/blacklist/ZRBlackListViewController.h"
#include "social/settings/NotificationSettingViewController.h"
#include "social/settings/PasswordSettingsViewController.h"
#include "social/settings/PrivacyViewController.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"

namespace {

// There are three identifiers because a cell's looks are set only when it is created: with a
// shared one, a reused cell could bring centred text or a style without the detail label to the
// wrong row.
constexpr const char* kCellIdentifier = "Cell";
constexpr const char* kStorageSizeCellIdentifier = "SDStorageSizeCell";
constexpr const char* kExitCellIdentifier = "KMExitCell";

// Read by section, then row. A section with one row has nullptr in second place, and the rows in
// use must agree with mNumberOfRowsInSection: 2, 2, 2, 1, 2, 1.
constexpr const char* kTitles[SystemSettingViewController::kNumberOfSections][2] = {
    {"PRIVACY_SET", "NOTIFICATION_SETTINGS"},
    {"PASSWORD_SET", "BLACKLIST"},
    {"APP_COMMENGT", "FEEDBACK"},
    {"CLEAR_CACHES", nullptr},
    {"ABOUT_US", "TERMS"},
    {"EXIT", nullptr},
};

constexpr std::uint64_t kKilobyte = 1024;
constexpr std::uint64_t kMegabyte = 1048576;
constexpr std::uint64_t kGigabyte = 1073741824;

std::string formatted(double value, const char* unit) {
    // The largest 64-bit count gives "17179869184.00 GB", 17 characters, so the text fits;
    // snprintf would cut a longer one rather than overrun the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.02f %s", value, unit);
    return text;
}

} // namespace

std::shared_ptr<SystemSettingViewController> SystemSettingViewController::create() {
    return pf::UIViewController::create<SystemSettingViewController>();
}

std::string SystemSettingViewController::storageSizeText(std::uint64_t bytes) {
    if (bytes == 0) {
        return "0 KB";
    }
    if (bytes < kMegabyte) {
        // The division is done in double to keep the fraction: 1536 gives "1.50 KB". Rounding
        // shows just below the limit, where 1048575 gives "1024.00 KB" and 1048576 goes on to
        // "1.00 MB".
        return formatted(static_cast<double>(bytes) / kKilobyte, "KB");
    }
    // This has to be tested before the MB fallback, which takes whatever is left: 1610612736 gives
    // "1.50 GB", not "1536.00 MB".
    if (bytes >= kGigabyte) {
        return formatted(static_cast<double>(bytes) / kGigabyte, "GB");
    }
    return formatted(static_cast<double>(bytes) / kMegabyte, "MB");
}

std::string SystemSettingViewController::appStoreURL() {
    auto bundle = pf::Bundle::main();
    return "itms-apps://" + bundle->infoString("KMAppStoreHost") + "/app/id" +
           bundle->infoString("KMAppStoreIdentifier") + "?ls=1&mt=8";
}

bool SystemSettingViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("SYSTEM_SETTINGS"));
    setHidesBottomBarWhenPushed(true);
    // No back handler is given, unlike in the privacy screen: the list holds no unsaved input to
    // ask about.
    UIViewController_ZR::loadBackBarButtonItem(*this);
    return true;
}

SystemSettingViewController::~SystemSettingViewController() {
    if (mExitAlert) {
        // The alert may outlive the screen, so it must lose its delegate first.
        mExitAlert->setDelegate({});
    }
}

void SystemSettingViewController::loadView() {
    ZRViewController::loadView();
    if (!mTableView) {
        auto self = std::static_pointer_cast<SystemSettingViewController>(selfRef());
        mTableView = ZRTableView::create(bounds(), pf::UITableViewStyleGrouped);
        mTableView->setRowHeight(kRowHeight);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
        mTableView->setSeparatorColor(gColorSeparator);
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    }
    mWrapperView->addSubview(mTableView);
}

void SystemSettingViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    // The row shows no size until the manager answers; without a manager it stays empty.
    if (auto cache = MCWebCacheManager::sharedManager()) {
        cache->queryCacheSizeWithDelegate(std::static_pointer_cast<SystemSettingViewController>(selfRef()));
    }
}

void SystemSettingViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (mTableView) {
        mTableView->deselectIfNeeded(animated);
    }
}

void SystemSettingViewController::layoutSubviews() {
    if (mTableView) {
        mTableView->setFrame(bounds());
    }
}

void SystemSettingViewController::releaseUI() {
    // mStorageSize is kept, so a table built later can show the last size at once.
    mTableView.reset();
    ZRViewController::releaseUI();
}

// ---- the rows

long SystemSettingViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return kNumberOfSections;
}

long SystemSettingViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long section) {
    // The range check guards the array; a section outside 0 to 5 has no rows.
    return section >= 0 && section < kNumberOfSections ? mNumberOfRowsInSection[section] : 0;
}

std::shared_ptr<pf::UITableViewCell>
SystemSettingViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // These two section numbers are places in kTitles and come back as cases 30 and 50 in the tap
    // handler.
    const bool cacheRow = indexPath.section == 3;
    const bool exitRow = indexPath.section == 5;
    const char* identifier = cacheRow ? kStorageSizeCellIdentifier : exitRow ? kExitCellIdentifier : kCellIdentifier;
    auto cell = std::dynamic_pointer_cast<ZRTableViewCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = ZRTableViewCell::create(cacheRow ? pf::UITableViewCellStyleValue1 : pf::UITableViewCellStyleDefault,
                                       identifier);
        cell->setTintColor(gColorTint);
        cell->setSelectedTintColor(gColorSelectedTint);
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleGray);
        cell->textLabel()->setFont(gFont16);
        cell->textLabel()->setTextColor(gColorWhite);
        cell->textLabel()->setBackgroundColor(gColorClear);
        if (cacheRow) {
            cell->detailTextLabel()->setBackgroundColor(gColorClear);
        } else if (exitRow) {
            cell->textLabel()->setTextAlignment(pf::UITextAlignmentCenter);
        } else {
            cell->setAccessoryType(pf::UITableViewCellAccessoryDisclosureIndicator);
        }
    }
    const char* title = nullptr;
    // Both indexes are checked before the lookup, since kTitles has 6 by 2 entries. A nullptr
    // entry leads to an empty title as well.
    if (indexPath.section >= 0 && indexPath.section < kNumberOfSections && indexPath.row >= 0 && indexPath.row < 2) {
        title = kTitles[indexPath.section][indexPath.row];
    }
    cell->textLabel()->setText(title ? pf::localizedString(title) : std::string());
    if (cacheRow) {
        cell->detailTextLabel()->setText(mStorageSize.value_or(std::string()));
    }
    return cell;
}

std::optional<pf::CGFloat> SystemSettingViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                         const pf::NSIndexPath&) {
    return kRowHeight;
}

void SystemSettingViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                                   const pf::NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, false);
    // Section and row fold into one number, which stays unique while a section has at most ten
    // rows: section 2, row 1 gives 21, the feedback screen. The cases follow the order of kTitles.
    switch (indexPath.section * 10 + indexPath.row) {
    case 0:
        push(PrivacyViewController::create());
        break;
    case 1:
        push(NotificationSettingViewController::create());
        break;
    case 10:
        push(PasswordSettingsViewController::create());
        break;
    case 11:
        push(pf::UIViewController::create<ZRBlackListViewController>());
        break;
    case 20:
        openAppStore();
        break;
    case 21:
        push(FeedbackViewController::create());
        break;
    case 30:
        clearCaches();
        break;
    case 40:
        push(AboutViewController::create());
        break;
    case 41:
        push(TermsViewController::create());
        break;
    case 50:
        onExit();
        break;
    default:
        break;
    }
}

void SystemSettingViewController::push(const std::shared_ptr<pf::UIViewController>& controller) {
    auto* navigation = navigationController();
    if (navigation && controller) {
        // Every screen of the list hides the bottom bar.
        controller->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(controller, true);
    }
}

// ---- the caches

void SystemSettingViewController::clearCaches() {
    auto cache = MCWebCacheManager::sharedManager();
    if (!cache) {
        return;
    }
    // The waiting notice starts only once a manager is known, because webCacheManagerDidClearDisk
    // is what ends it. It also starts before the clearing, so that the end cannot come first.
    startWaitingWithTitle(pf::localizedString("CLEARING_CACHES"));
    cache->clearDiskWithDelegate(std::static_pointer_cast<SystemSettingViewController>(selfRef()));
}

void SystemSettingViewController::webCacheManagerDidRetrieveCacheSize(MCWebCacheManager&, std::uint64_t size) {
    mStorageSize = storageSizeText(size);
    // The answer may find the table already released; the size is kept all the same.
    if (mTableView) {
        mTableView->reloadData();
    }
}

void SystemSettingViewController::webCacheManagerDidClearDisk(MCWebCacheManager&) {
    // A finished clearing is taken as zero bytes without a second size query, so the row turns to
    // "0 KB".
    mStorageSize = storageSizeText(0);
    if (mTableView) {
        mTableView->reloadData();
    }
    stopWaitingWithTitle(pf::localizedString("CLEAR_CACHES_OK"));
}

// ---- the store

void SystemSettingViewController::openAppStore() {
    if (pf::UIApplication::sharedApplication().openURL(appStoreURL())) {
        return;
    }
    // No app on this device opens store pages (a desktop has no store app): the row says so rather than nothing.
    alertWithTitle(pf::localizedString("APP_COMMENGT"), pf::localizedString("NO_APP_STORE"));
}

// ---- sign-out

void SystemSettingViewController::onExit() {
    // An earlier alert loses its delegate before it is replaced, so only the newest one can sign
    // the user out.
    if (mExitAlert) {
        mExitAlert->setDelegate({});
    }
    mExitAlert = pf::UIAlertView::createWithTitle(pf::localizedString("EXIT_WARNING"), std::string(),
                                                  std::static_pointer_cast<SystemSettingViewController>(selfRef()),
                                                  pf::localizedString("CANCEL"), {pf::localizedString("OK")});
    mExitAlert->show();
}

void SystemSettingViewController::alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) {
    // This may drop the last reference to the alert, so alertView must not be used after this
    // point.
    if (&alertView == mExitAlert.get()) {
        mExitAlert.reset();
    }
    // Index 1 is "OK", the button after "CANCEL"; any other index leaves the user signed in.
    if (buttonIndex != 1) {
        return;
    }
    // The settings store stays as it is: only the forced sign-out clears it.
    ZRClient::sharedClient()->signOut();
    // The sign-out comes first, so the UI is loaded with the client already signed out.
    if (auto* roots = ZRAppRootLoader::current()) {
        roots->loadUI();
    }
}
