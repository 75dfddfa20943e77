// The settings list: its rows and what each opens, the caches' size and their clearing, the store page, sign-out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/AppDelegate.h"
#include "app/shell/ZRNavigationController.h"
#include "app/signin/BootViewController.h"
#include "core/client/ZRClient.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UITableView.h"
#include "social/settings/NotificationSettingViewController.h"
#include "social/settings/PasswordSettingsViewController.h"
#include "social/settings/PrivacyViewController.h"
#include "social/settings/SystemSettingViewController.h"
#include "social/tests/SettingsTestKit.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;
using settingstest::cellShowing;
using settingstest::goldens;

// Looks the text up in the localized strings, so the expectations below name keys and hold in
// whichever language the tests run.
std::string L(const char* key) {
    return pf::localizedString(key);
}

// The settings list shown with its first cache size in.
std::shared_ptr<SystemSettingViewController> showSettings(ShellScreenFixture& fx) {
    // The size comes in after the screen is shown, so the helper waits until storageSize() holds a
    // value and only then settles; a description or picture taken sooner could miss it. The check
    // is an EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    auto settings = SystemSettingViewController::create();
    fx.show(settings);
    EXPECT_TRUE(fx.waitForServers([&] { return settings->storageSize().has_value(); }));
    fx.settle();
    return settings;
}

std::string cacheRowDetail(SystemSettingViewController& settings) {
    // Section 3 holds a single row, the cache row. A missing cell or label gives the marker text,
    // so a comparison fails with something readable instead of dereferencing null.
    auto* cell = settings.tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 3));
    return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : std::string("(no cell)");
}

TEST(SettingsList, TheRowsOpenTheirScreensAndTheStorePage) {
    ShellScreenFixture fx;
    std::vector<std::string> opened;
    // Stands in for the store app: an address with this scheme ends up in the list instead of
    // leaving the test. The handler refers to a local variable, which is why it is unregistered
    // again at the end.
    pf::OtherApps::registerApp("itms-apps", [&](const std::string& url) { opened.push_back(url); });
    auto settings = showSettings(fx);
    EXPECT_EQ(settings->title(), L("SYSTEM_SETTINGS"));
    EXPECT_TRUE(settings->hidesBottomBarWhenPushed());
    auto* table = settings->tableView();
    // An ASSERT, since the loop below indexes a table of exactly six counts.
    ASSERT_EQ(table->numberOfSections(), 6);
    // Ten rows in all: the seven that push a screen (the cases below), the cache row, the store
    // row and the sign-out row. A row added to the list changes a count here and usually needs a
    // case below too.
    const long rows[] = {2, 2, 2, 1, 2, 1};
    for (long section = 0; section < 6; ++section) {
        EXPECT_EQ(table->numberOfRowsInSection(section), rows[section]) << section;
    }
    // Hands the screen a fixed size through its own callback, so the goldens do not depend on what
    // the caches really hold. 3456789 / 1048576 = 3.2966, shown as "3.30 MB".
    settings->webCacheManagerDidRetrieveCacheSize(*fx.imageCache, 3456789);
    fx.settle();
    EXPECT_EQ(cacheRowDetail(*settings), "3.30 MB");
    KM_EXPECT_TEXT_GOLDEN(goldens(), "settings_list", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "settings_list@2", pf::Renderer::render(2));
    fx.driver.screenshot("settings_list", 2);

    struct Case {
        const char* title;
        const char* screen;
    } cases[] = {
        {"PRIVACY_SET", "PrivacyViewController"},
        {"NOTIFICATION_SETTINGS", "NotificationSettingViewController"},
        {"PASSWORD_SET", "PasswordSettingsViewController"},
        {"BLACKLIST", "ZRBlackListViewController"},
        {"FEEDBACK", "FeedbackViewController"},
        {"ABOUT_US", "AboutViewController"},
        {"TERMS", "TermsViewController"},
    };
    // A round starts and ends with the list alone on the stack: the tap pushes one screen, the
    // checks read it, and the pop without animation brings the list back before the next row is
    // looked up. The stack's size is an ASSERT because with nothing pushed the top controller
    // would be the list itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fx.driver.tap(*cellShowing(fx.driver, L(c.title)));
        fx.settle();
        ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
        // className() is compared as text; comparing the two C strings with EXPECT_EQ would
        // compare their addresses.
        EXPECT_STREQ(fx.navigation->topViewController()->className(), c.screen);
        EXPECT_TRUE(fx.navigation->topViewController()->hidesBottomBarWhenPushed());
        EXPECT_FALSE(table->indexPathForSelectedRow().has_value()) << "deselected";
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
    }

    // The store row: the app's page in the store app, nothing pushed.
    fx.driver.tap(*cellShowing(fx.driver, L("APP_COMMENGT")));
    fx.settle();
    EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
    const auto bundle = pf::Bundle::main();
    // The expected address is built from this entry, so an empty one could be missing on both
    // sides and still compare equal.
    ASSERT_FALSE(bundle->infoString("KMAppStoreHost").empty());
    // Comparing the whole list also shows that the store page was opened exactly once and that
    // none of the seven rows before it opened an address.
    EXPECT_EQ(opened, std::vector<std::string>{"itms-apps://" + bundle->infoString("KMAppStoreHost") + "/app/id" +
                                               bundle->infoString("KMAppStoreIdentifier") + "?ls=1&mt=8"});
    pf::OtherApps::unregisterApp("itms-apps");
}

// The unit is chosen from the bytes before rounding, at 1048576 for MB and 1073741824 for GB. One
// byte below a limit therefore keeps the smaller unit and rounds up to 1024.00: 1048575 / 1024 =
// 1023.999. Zero has a text of its own without decimals, while a single byte (0.00098 KB) gives
// "0.00 KB". GB is the largest unit, so the highest 64-bit value, just under 2^34 GB, comes out as
// "17179869184.00 GB".
TEST(SettingsList, SizeTextsOverTheByteCases) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1, "0.00 KB"},
        {512, "0.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {UINT64_MAX, "17179869184.00 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemSettingViewController::storageSizeText(c.bytes), c.text) << c.bytes;
    }
}

TEST(SettingsList, TheCacheRowShowsTheSizeAndClearsTheCachesToZero) {
    ShellScreenFixture fx;
    // A picture in the image cache's disk store: the list's first answer counts it.
    fx.imageCache->storeImage(pf::UIImage::imageNamed("mine_icon_avatar.png"), "http://127.0.0.1:9/a.png");
    // Lets the work started by storing the picture finish before the list asks for the size;
    // otherwise the first answer could come before the picture is on disk.
    fx.driver.loop().waitUntilIdle();
    fx.driver.loop().drainMain();
    auto settings = showSettings(fx);
    // "0 KB" is the text for exactly zero bytes, so this holds for a picture of any size, however
    // small.
    EXPECT_NE(*settings->storageSize(), "0 KB");
    EXPECT_EQ(cacheRowDetail(*settings), *settings->storageSize());

    std::vector<std::string> indicator;
    // The row is selected through the delegate method and the indicator read straight after it,
    // before the loop runs again, so the text shown during the clearing is still there to be seen.
    settings->tableViewDidSelectRowAtIndexPath(*settings->tableView(), pf::NSIndexPath::indexPathForRowInSection(0, 3));
    indicator.push_back(settingstest::waitingText());
    // An empty optional compares unequal to the text, so the wait also lasts through any moment in
    // which no size is known.
    ASSERT_TRUE(fx.waitForServers([&] { return settings->storageSize() == "0 KB"; }));
    indicator.push_back(settingstest::waitingText());
    EXPECT_EQ(indicator, (std::vector<std::string>{L("CLEARING_CACHES"), L("CLEAR_CACHES_OK")}));
    // The success text is still showing at this point; the longer settling gives it time to close
    // by itself.
    fx.settle(5);
    EXPECT_FALSE(settingstest::waiting());
    settings->tableView()->reloadData();
    fx.settle();
    EXPECT_EQ(cacheRowDetail(*settings), "0 KB");
    // Asked again, the caches are empty indeed.
    auto again = SystemSettingViewController::create();
    // A second controller starts without a size, so its zero has to come from asking the caches
    // and not from what the first screen remembered.
    fx.show(again);
    ASSERT_TRUE(fx.waitForServers([&] { return again->storageSize().has_value(); }));
    EXPECT_EQ(*again->storageSize(), "0 KB");
}

TEST(SettingsList, SignOutAsksFirstAndOKLeadsToTheBootScreen) {
    ShellScreenFixture fx;
    // Signing out builds the boot screen through the application's delegate, so a real one has to
    // be in place before the row is tapped.
    auto delegate = std::make_shared<AppDelegate>();
    pf::UIApplication::sharedApplication().setDelegate(delegate);
    auto settings = ZRUserDefaultsManager::sharedInstance();
    // Stored only to be compared at the end: signing out must leave this value alone.
    settings->setMyPassword(std::string(apptest::DemoSeed::kPasswordHash));
    auto screen = showSettings(fx);
    // The sign-out row is in the last section and is scrolled into view before it is looked up and
    // tapped.
    screen->tableView()->scrollToRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 5),
                                                pf::UITableViewScrollPositionBottom, false);
    fx.settle();

    fx.driver.tap(*cellShowing(fx.driver, L("EXIT")));
    fx.driver.drain();
    auto alert = fx.driver.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.alert->title(), L("EXIT_WARNING"));
    EXPECT_EQ(alert.alert->message(), "");
    EXPECT_EQ(alert.alert->buttonTitleAtIndex(0), L("CANCEL"));
    EXPECT_EQ(alert.alert->buttonTitleAtIndex(1), L("OK"));
    alert.tap(L("CANCEL"));
    fx.settle();
    // Cancel changes nothing. The null boot controller here also proves that the one found later
    // was made by OK.
    EXPECT_TRUE(fx.signedIn());
    EXPECT_EQ(delegate->bootNavigationController(), nullptr);

    fx.driver.tap(*cellShowing(fx.driver, L("EXIT")));
    fx.driver.drain();
    fx.driver.alert().tap(L("OK"));
    fx.driver.drain();
    EXPECT_FALSE(fx.signedIn());
    // Automatic sign-in is off after signing out even though the password digest stays stored, so
    // the digest alone must not be enough to sign in again.
    EXPECT_FALSE(fx.client()->canSignInAutomatically());
    ASSERT_NE(delegate->bootNavigationController(), nullptr);
    // Must hold before the first controller is taken from the stack below.
    ASSERT_FALSE(delegate->bootNavigationController()->viewControllers().empty());
    EXPECT_NE(dynamic_cast<BootViewController*>(delegate->bootNavigationController()->viewControllers()[0].get()),
              nullptr);
    EXPECT_EQ(settings->myPassword(), std::string(apptest::DemoSeed::kPasswordHash)) << "the settings store stays";
    // The application object is shared by the tests in this process, so the delegate is taken out
    // again before the next one runs.
    pf::UIApplication::sharedApplication().setDelegate(nullptr);
    fx.settle(5);
}

// Without an app that opens store pages (as on this desktop), the store row says in words that the app cannot be
// rated here, rather than doing nothing.
TEST(SettingsList, TheStoreRowWithoutAStoreAppSaysSo) {
    ShellScreenFixture fx;
    // The registration is global too; removing it makes this test independent of those that ran
    // before. The ASSERT then confirms the starting point, as with a handler present the tap would
    // open the page and no alert would come.
    pf::OtherApps::unregisterApp("itms-apps");
    ASSERT_FALSE(pf::UIApplication::sharedApplication().canOpenURL(SystemSettingViewController::appStoreURL()));
    showSettings(fx);
    fx.driver.tap(*cellShowing(fx.driver, L("APP_COMMENGT")));
    fx.driver.drain();
    // The alert is shown over the list; no screen is pushed for it.
    EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
    auto alert = fx.driver.alert();
    ASSERT_TRUE(alert) << "nothing said";
    EXPECT_EQ(alert.alert->title(), L("APP_COMMENGT"));
    EXPECT_EQ(alert.alert->message(), L("NO_APP_STORE"));
    EXPECT_EQ(alert.alert->buttonTitleAtIndex(0), L("OK"));
    fx.settle(1);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "settings_no_store", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "settings_no_store@2", pf::Renderer::render(2));
    fx.driver.screenshot("settings_no_store", 2);
    // The alert has this one answer, and choosing it must leave no other alert behind.
    alert.tap(L("OK"));
    fx.settle(1);
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
}

} // namespace
