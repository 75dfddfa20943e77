// The tour: the program's start-up and screens under the UI test driver at scale 2, in a fresh home, against the
// demo fixture. Each step checks its screen and writes "NN-<step>.png" and "NN-<step>.txt" (the describe() text)
// into the folder KM_TOUR_DIR names (nothing is written without it). A step that fails names itself; each step's
// name goes to the standard error as it begins, so a watchdog can name the one that hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main/startup/ZRAppStartup.h"
#include "app/shell/AppDelegate.h"
#include "app/signin/BootViewController.h"
#include "app/signin/KMHomePageGuidePanel.h"
#include "app/signin/LoginViewController.h"
#include "app/signin/ZRAppIntroPanel.h"
#include "app/shell/KMTabBar.h"
#include "app/shell/KMTabBarController.h"
#include "app/shell/UITabBar+ZR.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRRecordingScreens.h"
#include "app/recording/ZRVideoCameraViewController.h"
#include "app/recording/ZRActivityInputViewController.h"
#include "app/recording/ZRDraftViewController.h"
#include "app/recording/ZRVideoCoverViewController.h"
#include "app/recording/ZRVideoFilterViewController.h"
#include "app/recording/ZRVideoPickerController.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRMessage.h"
#include "core/model/ZRDraft.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/packets/ZRCommand.h"
#include "widgets/controls/KMTextField.h"
#include "demo/servers/DemoServers.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/pages/campaign/KMCampaignDetailViewController.h"
#include "feed/pages/campaign/KMCampaignViewController.h"
#include "feed/pages/comments/CommentListViewController.h"
#include "feed/pages/home/KMFollowingViewController.h"
#include "feed/pages/home/KMHomeViewController.h"
#include "feed/pages/praisers/AppraisementListViewController.h"
#include "feed/lists/share/ZRSocialShareMenu.h"
#include "feed/lists/transfer/VideoTransferCell.h"
#include "core/model/ZRComment.h"
#include "media/cache/MCWebCacheManager.h"
#include "media/playback/ZRPlayerView.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UITextView.h"
#include "social/chat/ChatViewController.h"
#include "social/conversations/KMChatHistoryViewController.h"
#include "social/conversations/LatestMsgCell.h"
#include "social/mine/KMMineViewController.h"
#include "social/usercenter/MyUserCenterViewController.h"
#include "social/usercenter/OtherUserCenterViewController.h"
#include "social/usercenter/ZRUserCenterHeaderView.h"
#include "social/usercenter/ZRUserCenterView.h"
#include "core/model/ZRUserCenterModel.h"
#include "app/globals/ZRGlobals.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/controls/ZRSegmentedControl.h"
#include "widgets/controls/CustomBadge.h"
#include "widgets/controls/ZRSnapshotView.h"
#include "widgets/text/ZRInputBox.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/text/UIPlaceHolderTextView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace {

// These names stand for the fixture's own constants, so the text typed on the login screen and the
// hash looked for in the login frame change together with what the demo servers use.
constexpr const char* kAccount = demo::DemoServers::kAccount;
constexpr const char* kPassword = demo::DemoServers::kPassword;
constexpr const char* kPasswordHash = demo::DemoServers::kPasswordHash;
// What the demo answers a report with, as a real server would.
constexpr const char* kReportSent = "The report was sent. Thank you.";

// A phone (320 x 568, system 7.0), set before anything else is made.
struct Phone {
    // Runs before the other members of DemoTour are made, because the Phone is declared first
    // there. The points this tour taps by number, such as (160, 387) and (160, 300), count on the
    // 320 x 568 screen set here: 160 is half its width. Another size would move the controls away
    // from them.
    Phone() {
        pf::DeviceProfile profile;
        profile.machine = "iPhone6,1";
        profile.cpuCount = 2;
        profile.systemVersion = "7.0";
        profile.screenWidth = 320;
        profile.screenHeight = 568;
        pf::DeviceProfile::setCurrent(profile);
        ::setenv("KM_RESOURCES_DIR", KM_APP_BUNDLE_DIR, 1);
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        // The fixture's servers are on this machine. A proxy named in the caller's environment
        // could otherwise come between the app and them.
        pf::unsetProxyEnvironment();
    }
    // As the first member, the Phone is destroyed last, so the profile holds while the driver, the
    // servers and the delegate go. The two environment variables set above are not put back and
    // stay for the rest of the process.
    ~Phone() { pf::DeviceProfile::resetCurrent(); }
};

// The order of the members matters. They are made from top to bottom and destroyed from bottom to
// top, after the destructor's body has run: the delegate is released first among the large ones,
// then the servers, the driver, the position keys, the home and the phone. The app therefore lets
// go of its objects while the clock and the servers it used still exist.
class DemoTour : public ::testing::Test {
protected:
    // The members, the driver and the servers among them, exist by the time this body runs, but
    // the app does not: the test launches it later, so the app's start already meets the
    // reachability source set here.
    DemoTour() {
        // An injected source that reports "reachable" makes the tour independent of the state of
        // the machine's network; the demo servers need no outside connection.
        pf::ReachabilitySource::setShared(
            std::make_shared<pf::InjectedReachabilitySource>(pf::kReachabilityFlagsReachable));
        // An unset variable and an empty one count alike: the folder's name stays empty, and
        // record() then writes no file.
        if (const char* dir = std::getenv("KM_TOUR_DIR"); dir && *dir) {
            folder = dir;
            // EXPECT and not ASSERT, since GoogleTest's fatal assertions return from the function
            // and cannot be used in a constructor. If the folder cannot be made, the walk still
            // runs and each write reports its own failure.
            EXPECT_TRUE(pf::FileUtil::createDirectories(folder)) << folder;
        }
    }
    // Runs after a full walk and also after an ASSERT that stopped it anywhere, so it takes no
    // screen for granted: a movie view may be open, an alert may be up, or the app may not have
    // been launched at all.
    ~DemoTour() override {
        if (auto view = ZRFullScreenMovieView::openView()) {
            view->dismiss();
        }
        // The delegate is null when the test stopped before the launch, for instance on a seed
        // that did not load. Taking the root controller away first lets the screens go before the
        // window is hidden.
        if (delegate && delegate->window()) {
            delegate->window()->setRootViewController(nullptr);
            delegate->window()->setHidden(true);
        }
        pf::UIAlertView::reset();
        // Work queued by the screens just taken down runs here, while the driver, the servers and
        // the reachability source are still there for it. The shared source is given up only after
        // that.
        driver.drain();
        pf::ReachabilitySource::setShared(nullptr);
    }

    // Begins the next step: its number and name go to the standard error.
    void begin(const std::string& name) {
        // Counts from 1, so the first step is "01-launch". The number comes from the order of the
        // begin() calls: a step put in the middle renames the files of the steps after it.
        ++number;
        char prefix[16];
        // Two digits keep the files in walking order when sorted by name, up to step 99. Step 100
        // would give "100-", which still fits the 16 bytes but sorts out of place.
        std::snprintf(prefix, sizeof prefix, "%02d-", number);
        current = prefix + name;
        std::fprintf(stderr, "tour step: %s\n", current.c_str());
        // The name has to be out before the step's work starts: if the step hangs, nothing later
        // in it would push the text out.
        std::fflush(stderr);
    }
    // Records the current step's screen: its picture at scale 2 and its describe() text.
    void record() {
        // Every picture asked for has come (or failed) before the screen is kept, as the window's rest check has it.
        waitFor(MCWebCacheManager::sharedPicturesIn, 30, "pictures still loading");
        // waitFor() drains only when its condition came true. After a time-out, which has already
        // been noted as a failure, this call brings the screen to rest so that its picture is
        // still taken.
        driver.drain();
        // The picture is drawn and the description made even when there is no folder, so the
        // drawing code is exercised on each walk. What the folder decides is whether they are
        // checked and written.
        auto png = driver.screenshot(current, 2);
        const std::string text = driver.describe();
        if (folder.empty()) {
            return;
        }
        // A null picture ends the condition before it is dereferenced. The check is not fatal, so
        // the text file below is written even when the picture is missing, which helps to tell
        // what the screen held.
        EXPECT_TRUE(png && pf::FileUtil::writeFileAtomically(
                               folder + "/" + current + ".png",
                               std::string_view(reinterpret_cast<const char*>(png->bytes()), png->length())))
            << current;
        // The text goes beside the picture under the same name, for example "06-feed.png" and
        // "06-feed.txt".
        EXPECT_TRUE(pf::FileUtil::writeFileAtomically(folder + "/" + current + ".txt", text)) << current;
    }
    // Waits (virtual time, up to `seconds`) for the condition; false names the step.
    // Outside answers (the servers, the network threads) are waited for in real time between the small moves of
    // virtual time, and virtual time never runs more than a second ahead of the real time waited: on a loaded
    // machine an answer gets the real time it takes before its request's time-out comes.
    bool waitFor(const std::function<bool()>& condition, double seconds, const std::string& what) {
        // The real time is measured from here, once for the whole wait, so a slow round early on
        // counts in favour of the later ones: they need not pause until virtual time is ahead
        // again.
        const auto start = std::chrono::steady_clock::now();
        // Each round stands for a quarter of a virtual second, so a limit of 30 gives up to 120
        // rounds. 0.25 has an exact binary form, so the sum does not drift. With a limit of 0 the
        // condition is not tried at all and the wait fails.
        for (double waited = 0; waited < seconds; waited += 0.25) {
            const double ahead =
                waited - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The catching-up wait: no virtual time passes, only real time, until the lead is back
            // to one second. With 3.0 s of virtual time gone and 0.5 s of real time, the lead is
            // 2.5, so this waits up to 1.5 s for the answer. In the first second of virtual time
            // the lead cannot exceed 1.0 and this is skipped.
            if (ahead > 1.0 && driver.loop().runMainUntil(condition, 0, ahead - 1.0)) {
                // The condition can come true in the middle of a turn of the loop. Draining lets
                // the rest of that work finish before the caller reads the screen or taps on it.
                driver.drain();
                return true;
            }
            // Moves virtual time on by at most a quarter second, so timers and animations run in
            // small steps and the condition is tried between them. The 10.0 is the limit on real
            // time for this one move.
            if (driver.loop().runMainUntil(condition, 0.25, 10.0)) {
                driver.drain();
                return true;
            }
        }
        // Only a failed wait gets this far. The message lists the frames and media requests the
        // fixture has recorded, so a reader can tell a request that was not sent from an answer
        // that did not show. A frame appears as its command, with ":" and its body when it has
        // one.
        std::string frames;
        for (const auto& frame : servers->appServer.frames()) {
            frames += " " + std::to_string(frame.command) + (frame.body.empty() ? "" : ":" + frame.body);
        }
        std::string media;
        for (const auto& request : servers->mediaRequests()) {
            media += " " + request;
        }
        // This failure does not stop the test by itself. Callers that cannot go on wrap the call
        // in ASSERT_TRUE; record() ignores the result and still keeps the screen.
        ADD_FAILURE() << "step " << current << ": " << what << " (frames:" << frames << "; media:" << media << ")";
        return false;
    }
    // What the fixture saw that nothing answered, as a failure of the step.
    bool fixtureClean() {
        // Several steps call this and ignore the answer: the failure is noted in the EXPECT lines,
        // with the name of the step that first looked, which narrows down where an unanswered
        // request came from. Both lists are checked, so one being empty does not hide the other.
        const auto unrouted = servers->unrouted();
        const auto unseeded = servers->unseeded();
        EXPECT_TRUE(unrouted.empty()) << "step " << current << ": unrouted requests "
                                      << ::testing::PrintToString(unrouted);
        EXPECT_TRUE(unseeded.empty()) << "step " << current << ": unseeded frames "
                                      << ::testing::PrintToString(unseeded);
        return unrouted.empty() && unseeded.empty();
    }
    // Whether a visible view shows the text (without failing the step when none does yet).
    bool showing(const std::string& text) {
        // The text must be equal, not merely contained: "Bo" does not match "Bob". As an empty
        // result is no failure here, this is the one to use inside waitFor() conditions and for
        // checking that words have gone.
        return !driver.findAll([&](const pf::UIView& v) { return pf::UIDriver::visibleText(v) == text; }).empty();
    }
    // The table cell showing the text.
    pf::UIView* cellShowing(const std::string& text) {
        // Finds the text, then climbs from the view to the nearest cell around it. The answer is
        // null when the text is missing or lies outside a table. The pointer is not owned and a
        // table may give its cells to other rows, so the steps look a cell up again after a scroll
        // or a reload rather than keep it.
        pf::UIView* view = driver.findText(text);
        while (view && !dynamic_cast<pf::UITableViewCell*>(view)) {
            view = view->superview();
        }
        return view;
    }
    // Scrolls the view's list (as a user's drag would) until the view shows whole, and answers the view.
    pf::UIView& reveal(pf::UIView& view) {
        // Starting at the parent means that a view which scrolls by itself, such as a text view,
        // is brought into sight by the list around it and not by its own scrolling.
        pf::UIView* list = view.superview();
        while (list && !dynamic_cast<pf::UIScrollView*>(list)) {
            list = list->superview();
        }
        // A view with no scrolling parent is answered as it is, so callers can wrap any tap target
        // in reveal().
        if (auto* scroll = dynamic_cast<pf::UIScrollView*>(list)) {
            auto rect = view.convertRectToView(view.bounds(), scroll);
            // Leaves 20 points free above and below: a view at y 600 with height 30 asks for 580
            // to 650. Without the margin it could end flush with the edge of the list.
            rect.origin.y -= 20;
            rect.size.height += 40;
            // Without animation the offset is set at once, so the place tapped next is the final
            // one; the settling after it gives the rows time to be laid out.
            scroll->scrollRectToVisible(rect, false);
            driver.settle(1);
        }
        return view;
    }
    // Shows the pager's page as a user does: a tap on its title in the page strip.
    void showPage(KMPagingViewController& pager, unsigned index) {
        // Returns nothing because ASSERT needs a void function. A failed ASSERT here leaves only
        // this method, and the step that called it carries on with the page shown before.
        auto* strip = pager.pagePickerView();
        ASSERT_NE(strip, nullptr) << "step " << current;
        // The title is taken from the page itself, then looked for inside the strip only, since
        // the same words may stand elsewhere on the screen. An index past the last page throws, as
        // at() does.
        const std::string title = pager.pages().at(index)->title();
        auto* label = driver.findText(title, strip);
        ASSERT_NE(label, nullptr) << "step " << current << ": no page titled " << title;
        driver.tap(*label);
        driver.settle(2);
        // Shows that the tap reached the strip and the pager followed it. The steps after it wait
        // for requests that the page makes once it is shown.
        EXPECT_EQ(pager.selectedIndex(), index) << "step " << current;
    }
    // A button of the mine tab's panel, when the mine tab is the navigation's top screen.
    static pf::UIButton* mineButton(pf::UINavigationController& navigation, int tag) {
        // Null when another screen is on top, so the null checks at the callers also prove that
        // the step before went back to the mine tab's root.
        auto* mine = dynamic_cast<KMMineViewController*>(navigation.topViewController());
        return mine ? mine->button(tag) : nullptr;
    }
    // Null before the launch, and also while no tab bar controller exists. The launch step checks
    // that it is null for a signed-out user, which is what lets the sign-in wait use it as a sign
    // of success.
    std::shared_ptr<KMTabBarController> tabs() const {
        return delegate ? std::dynamic_pointer_cast<KMTabBarController>(delegate->tabBarController()) : nullptr;
    }

    // Has to stay the first member: the home, the driver and the servers below are made with this
    // device already in force.
    Phone phone;
    // A fresh home is what makes this a first launch: no account, no drafts and no cached pictures
    // from an earlier run. It is in place before the app looks for any of them.
    pf::TempHome home;
    // The recommended feed asks for the position first.
    pf::InfoKey latitude{"ZRSimulatedLatitude", demo::DemoServers::kLatitude};
    // With the latitude above, gives the app the seed's own position for as long as the fixture
    // lives. The step with the people nearby counts on it too.
    pf::InfoKey longitude{"ZRSimulatedLongitude", demo::DemoServers::kLongitude};
    // Made before the servers, which take their time from its clock, and so destroyed after them.
    // Swapping the two would leave the seed's dates on another clock than the app's.
    pf::UIDriver driver{pf::UIDriver::Measurer::Pango};
    // Made on the driver's clock, the app's: the seed's dates lie as far back from the tour's day as from the seed's.
    std::unique_ptr<demo::DemoServers> servers =
        std::make_unique<demo::DemoServers>(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
    // Empty until the launch step; tabs() and the destructor both test for that. Declared below
    // the servers and the driver so that it is released before them.
    std::shared_ptr<AppDelegate> delegate;
    // Empty means that nothing is written.
    std::string folder;
    // The number and name of the step that runs, used for the file names and in the failure
    // messages.
    std::string current;
    int number = 0;
};

// One long test, because each step starts from what the earlier ones left: the signed-in account,
// the open tab, the saved draft. The counts of frames run over the whole walk, so a step added,
// removed or moved can change the numbers expected later; the second report, for example, expects
// 2. ASSERT stands where the following lines could not run without the thing checked, EXPECT where
// the walk can go on.
TEST_F(DemoTour, WalksTheAppAgainstTheDemoFixture) {
    // Checked before the app starts: with a seed that did not load, the later steps would fail one
    // wait after another without naming the cause.
    ASSERT_EQ(servers->loadError(), "") << "the seed";
    const auto foreign = demo::DemoServers::foreignHostKeys();
    // Fatal and ahead of the launch, so that no part of the app can send a request to a host other
    // than the demo's.
    ASSERT_TRUE(foreign.empty()) << "Info keys name other hosts: " << ::testing::PrintToString(foreign);

    // ---- launch: a new user's first launch, no account stored; the welcome pages over the boot screen.
    begin("launch");
    // Plain checks that the files are there; they are not opened. EXPECT lets one run report each
    // of the missing files.
    for (const char* file : {"js.zip", "public_key.der", "local.html"}) {
        EXPECT_TRUE(pf::FileUtil::exists(std::string(KM_APP_BUNDLE_DIR) + "/RidovevArizAzi_RUV_Evoruz.irizez/" + file))
            << "step " << current << ": the QQ kit's signed script package lacks " << file;
    }
    // A stored account would bring the app up signed in, and the welcome, boot and login steps
    // would have nothing to show.
    ASSERT_FALSE(pf::FileUtil::exists(ZRClient::authorizationFilePath())) << "step " << current << ": an account";
    // The media backend is registered before the start-up code runs, so it is in place before any
    // screen plays, records or joins a video.
    pf::registerFFmpegBackend();
    ZRAppStartup::run();
    delegate = std::make_shared<AppDelegate>();
    driver.launch(delegate);
    driver.settle(2);
    ASSERT_EQ(tabs(), nullptr) << "step " << current << ": the tab bar without a sign-in";
    // The window owns this controller and the test only borrows it. It is used up to the login
    // step; the sign-in replaces the root, and the pointer must not be used after that.
    auto* boot = dynamic_cast<pf::UINavigationController*>(delegate->window()->rootViewController().get());
    ASSERT_NE(boot, nullptr) << "step " << current << ": no boot screen";
    ASSERT_NE(dynamic_cast<BootViewController*>(boot->topViewController()), nullptr)
        << "step " << current << ": not the boot screen";
    ASSERT_NE(ZRAppIntroPanel::sharedPanel(), nullptr) << "step " << current << ": no welcome pages";
    record();

    // ---- the welcome pages, swiped to the last one and entered.
    begin("intro");
    {
        auto intro = ZRAppIntroPanel::sharedPanel();
        // Starts at 1 because the first page is already showing: n pages take n - 1 swipes.
        for (int page = 1; page < ZRAppIntroPanel::kNumberOfPages; ++page) {
            // The finger covers only 120 of the screen's 320 points; the release speed of -800
            // makes it a quick flick to the left, the way a user turns a page.
            driver.drag(*intro->scrollView()).to(-120, 0).release(pf::CGPointMake(-800, 0));
            driver.settle(1);
        }
        record();
        // tap() answers the view it hit, so the comparison proves that the enter button really
        // lies at this point with nothing over it. Finding the button and tapping it directly
        // would not show that.
        EXPECT_EQ(driver.tap(pf::CGPointMake(160, 387)), intro->enterButton()) << "step " << current;
        driver.settle(1);
        EXPECT_EQ(ZRAppIntroPanel::sharedPanel(), nullptr) << "step " << current << ": the welcome pages stay";
    }

    // ---- the boot screen: the ways in of a signed-out user.
    begin("boot");
    ASSERT_NE(dynamic_cast<BootViewController*>(boot->topViewController()), nullptr) << "step " << current;
    record();

    // ---- the login screen: the seeded account and its password typed, as a user types them.
    begin("login");
    // Declared outside the block because the next step taps this screen's login button.
    LoginViewController* login = nullptr;
    {
        auto* button = driver.findText(pf::localizedString("login"));
        ASSERT_NE(button, nullptr) << "step " << current << ": no login button on the boot screen";
        driver.tap(*button);
        driver.settle(2);
        login = dynamic_cast<LoginViewController*>(boot->topViewController());
        ASSERT_NE(login, nullptr) << "step " << current << ": no login screen";
        driver.tap(*login->accountTextField());
        // Typing goes to the field that has the focus. Without this check, letters typed into
        // nothing would show up only later, as a refused sign-in.
        ASSERT_TRUE(login->accountTextField()->isFirstResponder()) << "step " << current;
        driver.type(kAccount);
        // Return in the account field is expected to move the focus to the password field; the
        // line below checks it, so no tap is made there.
        driver.pressReturn();
        ASSERT_TRUE(login->passwordTextField()->isFirstResponder()) << "step " << current;
        driver.type(kPassword);
        driver.settle(1);
        // Read after the password was typed: it shows that none of those letters went into the
        // account field.
        EXPECT_EQ(login->accountTextField()->text(), kAccount) << "step " << current;
        record();
    }

    // ---- the login button: the account and the password's MD5 text go out; the tab bar follows, the home guide
    // over it until it is touched once.
    begin("guide");
    driver.tap(*login->loginButton());
    // Both halves are needed: the user can be authorized a moment before the tab bar is put up,
    // and the lines below work on the tab bar.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto& user = ZRClient::sharedClient()->currentUser();
            return user && user->isAuthorized() && tabs() != nullptr;
        },
        30, "the seeded account is not signed in"));
    {
        const auto sent = servers->appServer.frames(ZRCommand::Login);
        // Exactly one: a login sent twice would fail here even though the sign-in worked.
        ASSERT_EQ(sent.size(), 1u) << "step " << current;
        EXPECT_NE(sent[0].body.find(kPasswordHash), std::string::npos) << "step " << current;
        // The password is looked for with its quotation marks, as a whole JSON string, so a longer
        // value that happens to contain the same letters is not taken for it.
        EXPECT_EQ(sent[0].body.find(std::string("\"") + kPassword + "\""), std::string::npos)
            << "step " << current << ": the password itself went out";
    }
    // From here on the tab bar is the window's root, and the boot and login controllers are no
    // longer used.
    ASSERT_EQ(delegate->window()->rootViewController(), tabs()) << "step " << current;
    driver.settle(2);
    {
        auto guide = KMHomePageGuidePanel::sharedPanel();
        ASSERT_NE(guide, nullptr) << "step " << current << ": no home guide";
        record();
        // The point has no meaning of its own: the guide is expected to close on a touch anywhere,
        // and this one is near the middle of the screen.
        driver.tap(pf::CGPointMake(160, 300));
        driver.settle(1);
        EXPECT_EQ(KMHomePageGuidePanel::sharedPanel(), nullptr) << "step " << current << ": the guide stays";
    }

    // ---- the feed: the home pager's first page, the followed users and their videos.
    begin("feed");
    // The test has no pointer to the feed's table yet, so it looks for a table of the right shape
    // among the visible views: two sections with four rows in the second. The number of sections
    // is tested first, so section 1 is asked for only in a table that has it.
    ASSERT_TRUE(waitFor(
        [&] {
            auto found =
                driver.findAll([](const pf::UIView& v) { return dynamic_cast<const pf::UITableView*>(&v) != nullptr; });
            for (auto* view : found) {
                auto* table = dynamic_cast<pf::UITableView*>(view);
                if (table && table->numberOfSections() == 2 && table->numberOfRowsInSection(1) == 4) {
                    return true;
                }
            }
            return false;
        },
        30, "the followed feed does not list the four seeded users"));
    driver.settle(3);
    ASSERT_NE(driver.findText("Ann"), nullptr) << "step " << current;
    record();

    // ---- the feed scrolled.
    begin("feed-scrolled");
    {
        auto* cell = cellShowing("Ann");
        ASSERT_NE(cell, nullptr) << "step " << current;
        auto* table = cell->superview();
        // Climbs from the row to its table, whatever views lie between the two. The cast further
        // down relies on this loop having stopped at a table, which the ASSERT after it makes sure
        // of.
        while (table && !dynamic_cast<pf::UITableView*>(table)) {
            table = table->superview();
        }
        ASSERT_NE(table, nullptr) << "step " << current;
        // Two moves and a flick upwards, so the list receives a real drag. Setting the offset
        // directly would leave the touch handling untested.
        driver.drag(*cell).to(0, -80).to(0, -160).release(pf::CGPoint{0, -300});
        driver.settle(2);
        EXPECT_GT(static_cast<pf::UITableView*>(table)->contentOffset().y, 0) << "step " << current << ": not scrolled";
        EXPECT_TRUE(showing("Bo")) << "step " << current << ": the next user";
        record();
    }

    // ---- a video playing in its row, then stopped.
    begin("video-inline");
    {
        // cellShowing() stops at the nearest cell of any kind; the cast gives null when that is
        // not a video row, and the ASSERT then stops the test.
        auto* cell = dynamic_cast<ZRActivityCell*>(cellShowing("Bo"));
        ASSERT_NE(cell, nullptr) << "step " << current;
        // The middle of the button's part that shows between the pager's strip and the tab bar.
        auto* button = cell->snapshotView()->playButton();
        const auto frame = button->convertRectToView(button->bounds(), nullptr);
        // The visible part lies between y 110 and 510. A button from -100 to 140 has its middle at
        // 20, under the strip; cut to 110 to 140 it is tapped at 125. One from 480 to 720 has its
        // middle at 600, below the screen; cut to 480 to 510 it is tapped at 495.
        const pf::CGFloat top = std::max<pf::CGFloat>(frame.origin.y, 110);
        const pf::CGFloat bottom = std::min<pf::CGFloat>(frame.origin.y + frame.size.height, 510);
        // With no visible part the limits cross: a button that starts at 520 gives top 520 and
        // bottom 510. A tap halfway between them would land on something else, so the test stops.
        ASSERT_LT(top, bottom) << "step " << current << ": the video is out of sight";
        driver.tap(pf::CGPoint{frame.origin.x + frame.size.width / 2, (top + bottom) / 2});
        // Three signs together: the shared view exists, it has been put into a parent, and it
        // holds a player. The view alone is not enough, since the video has to be downloaded
        // first.
        ASSERT_TRUE(waitFor(
            [&] {
                auto player = ZRPlayerView::existingSharedPlayer();
                return player && player->superview() && player->player() != nullptr;
            },
            60, "the video does not download and play"));
        driver.settle(1);
        record();
        // Stopped by a direct call, not by a tap, so that the steps that follow do not have a
        // moving picture over their rows.
        ZRPlayerView::stopShared();
        driver.settle(2);
    }

    // ---- a row's more button: the share menu over another user's video, then cancelled by a touch outside it.
    begin("share-menu");
    {
        // The row is looked up afresh, because the table may have rebuilt its cells since the
        // video step.
        auto* cell = dynamic_cast<ZRActivityCell*>(cellShowing("Bo"));
        ASSERT_NE(cell, nullptr) << "step " << current;
        // The row's buttons sit outside the part shown so far or may do so, and a tap needs them
        // in sight; reveal() scrolls the list first.
        driver.tap(reveal(*cell->otherButton()));
        driver.settle(2);
        auto menu = ZRSocialShareMenu::currentMenu();
        ASSERT_NE(menu, nullptr) << "step " << current << ": no share menu";
        EXPECT_TRUE(menu->isForOtherUser()) << "step " << current;
        record();
        // This point is near the top of the screen, above the menu, so it counts as a touch
        // outside.
        driver.tap(pf::CGPointMake(160, 60));
        driver.settle(2);
        EXPECT_EQ(ZRSocialShareMenu::currentMenu(), nullptr) << "step " << current << ": the menu stays";
    }

    // ---- a row's report: the share menu's Report, confirmed; the answer says it went.
    begin("report-video");
    {
        auto* cell = dynamic_cast<ZRActivityCell*>(cellShowing("Bo"));
        ASSERT_NE(cell, nullptr) << "step " << current;
        driver.tap(reveal(*cell->otherButton()));
        driver.settle(2);
        auto menu = ZRSocialShareMenu::currentMenu();
        ASSERT_TRUE(menu && menu->accessoryButton()) << "step " << current << ": no share menu with its Report";
        driver.tap(*menu->accessoryButton());
        driver.settle(1);
        // The report goes out only after this confirmation; a tap on Report alone brings up the
        // question.
        driver.alert().tap(pf::localizedString("OK"));
        ASSERT_TRUE(waitFor([&] { return showing(kReportSent); }, 30, "the report's answer says nothing"));
        // The first report of the walk. The later report on a person counts on top of this one.
        EXPECT_EQ(servers->appServer.frames(ZRCommand::Report).size(), 1u) << "step " << current;
        record();
        // Gives the message time to leave by itself; the check after it makes sure that it does
        // not stay over the next step's screen.
        driver.settle(5);
        EXPECT_FALSE(showing(kReportSent)) << "step " << current << ": the words stay";
    }

    // ---- a row's comment button: the video's comment screen, its detail and three comments.
    begin("comments");
    // This pointer and the pager's are borrowed from the tab bar and are used to the end of the
    // walk: the published video is looked for through the same pager.
    auto* homeNavigation = dynamic_cast<pf::UINavigationController*>(tabs()->selectedViewController());
    ASSERT_NE(homeNavigation, nullptr) << "step " << current;
    auto* pager = dynamic_cast<KMHomeViewController*>(homeNavigation->viewControllers().front().get());
    ASSERT_NE(pager, nullptr) << "step " << current << ": the home tab is not the pager";
    {
        auto* cell = dynamic_cast<ZRActivityCell*>(cellShowing("Bo"));
        ASSERT_NE(cell, nullptr) << "step " << current;
        driver.tap(reveal(*cell->replyButton()));
        driver.settle(2);
        auto* screen = dynamic_cast<CommentListViewController*>(homeNavigation->topViewController());
        ASSERT_NE(screen, nullptr) << "step " << current << ": no comment screen";
        // The count is read from the screen's own list of comments, which tells whether the answer
        // was taken in even before the rows are drawn.
        ASSERT_TRUE(waitFor([&] { return screen->aryComments().size() == 3; }, 30, "the three comments do not come"));
        EXPECT_EQ(servers->appServer.frames(ZRCommand::ActivityDetail).size(), 1u) << "step " << current;
        driver.settle(3);
        // Down to the comments, as a user scrolls there.
        screen->tableView()->scrollToRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(2, 1),
                                                    pf::UITableViewScrollPositionBottom, false);
        driver.settle(2);
        EXPECT_TRUE(showing("Dee") && showing("Eli")) << "step " << current << ": the comments do not show";
        record();

        // ---- a comment typed and sent: it heads the list.
        begin("comment-sent");
        // Section 0 holds the video and section 1 the comments; the helper takes the row first and
        // the section second. The list was scrolled to the comments just before, so the video's
        // row is fetched again and checked.
        auto* videoRow = dynamic_cast<ZRActivityCell*>(
            screen->tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 0)));
        ASSERT_NE(videoRow, nullptr) << "step " << current << ": no video row";
        // On the feed this button opened the comment screen. Here, on that screen, it brings up
        // the field that the typing goes into.
        driver.tap(reveal(*videoRow->replyButton()));
        driver.settle(1);
        driver.type("Lovely light");
        driver.pressReturn();
        // Waits for both sides: the server has received one comment, and the screen's list has
        // grown from three to four. Either alone could be true while the other is still missing.
        ASSERT_TRUE(waitFor(
            [&] {
                return servers->appServer.frames(ZRCommand::SubmitComment).size() == 1 &&
                       screen->aryComments().size() == 4;
            },
            30, "the comment is not sent"));
        driver.settle(2);
        // A new comment is expected at the head of the list, so the first entry is compared and
        // not the last.
        EXPECT_EQ(screen->aryComments().front()->content(), std::optional<std::string>("Lovely light"))
            << "step " << current;
        screen->tableView()->scrollToRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 1),
                                                    pf::UITableViewScrollPositionMiddle, false);
        driver.settle(2);
        EXPECT_TRUE(showing("Lovely light")) << "step " << current << ": the comment does not show";
        record();
        // Popped without animation, so that the home screen is back at once for the next step.
        homeNavigation->popViewControllerAnimated(false);
        driver.settle(2);
    }

    // ---- the praise count of the video with nine praisers: the users who praised it.
    begin("praisers");
    {
        auto* following = dynamic_cast<KMFollowingViewController*>(pager->pages().front().get());
        ASSERT_NE(following, nullptr) << "step " << current;
        auto* table = following->tableView();
        ASSERT_NE(table, nullptr) << "step " << current;
        // Back to the top as a user drags there; the pager's bar comes back down with it.
        driver.drag(*table).to(0, 120).to(0, 240).release(pf::CGPoint{0, 1200});
        driver.settle(3);
        // Scrolling down had folded the bar. The later page steps tap the titles in it, so it must
        // be open again before the walk goes on.
        EXPECT_TRUE(pager->isExpanded()) << "step " << current << ": the bar stays folded";
        auto* cell = dynamic_cast<ZRActivityCell*>(cellShowing("Ann"));
        ASSERT_NE(cell, nullptr) << "step " << current;
        driver.tap(reveal(*cell->showPraisesButton()));
        driver.settle(2);
        auto* screen = dynamic_cast<AppraisementListViewController*>(homeNavigation->topViewController());
        ASSERT_NE(screen, nullptr) << "step " << current << ": no praiser list";
        // Asks the table and not the server: nine rows mean that the answer has arrived and that
        // the table has taken it in.
        ASSERT_TRUE(waitFor([&] { return screen->tableView()->numberOfRowsInSection(0) == 9; }, 30,
                            "the nine praisers do not come"));
        EXPECT_EQ(servers->appServer.frames(ZRCommand::PraiseStatistics).size(), 1u) << "step " << current;
        driver.settle(3);
        record();
        homeNavigation->popViewControllerAnimated(false);
        driver.settle(2);
    }

    // ---- the recommended page, in the grid style chosen from the bar.
    begin("recommended");
    {
        showPage(*pager, 1);
        ASSERT_NE(pager->gridButton(), nullptr) << "step " << current;
        // The style is changed before the wait for the videos, so the page has to keep the chosen
        // grid when its answer arrives.
        driver.tap(*pager->gridButton());
        driver.settle(1);
        EXPECT_EQ(pager->selectedStyle(), 1) << "step " << current;
        // "== 1" and not ">= 1": this also catches a page that asks for the same list twice, by
        // switching the style for instance.
        ASSERT_TRUE(waitFor([&] { return servers->appServer.frames(ZRCommand::RecommendActivities).size() == 1; }, 30,
                            "no recommended page"));
        ASSERT_TRUE(waitFor([&] { return showing("Sea at dawn"); }, 30, "the recommended videos do not come"));
        driver.settle(3);
        record();
    }

    // ---- the campaigns: their cards, and one card's videos.
    begin("campaigns");
    {
        showPage(*pager, 2);
        ASSERT_TRUE(waitFor([&] { return servers->appServer.frames(ZRCommand::Campaign).size() == 1; }, 30,
                            "no campaign request"));
        auto* page = dynamic_cast<KMCampaignViewController*>(pager->selectedViewController().get());
        ASSERT_NE(page, nullptr) << "step " << current;
        // The table is tested for null first, because the page can be selected before it has built
        // one.
        ASSERT_TRUE(waitFor([&] { return page->tableView() && page->tableView()->numberOfRowsInSection(0) == 2; },
                            30, "the two campaigns do not come"));
        driver.settle(3);
        record();

        begin("campaign");
        auto* card = page->tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 0));
        ASSERT_NE(card, nullptr) << "step " << current;
        driver.tap(*card);
        driver.settle(2);
        auto* detail = dynamic_cast<KMCampaignDetailViewController*>(homeNavigation->topViewController());
        ASSERT_NE(detail, nullptr) << "step " << current << ": no campaign detail";
        ASSERT_TRUE(waitFor([&] { return servers->appServer.frames(ZRCommand::CampaignActivities).size() == 1; }, 30,
                            "no campaign videos"));
        driver.settle(3);
        record();
        homeNavigation->popViewControllerAnimated(false);
        driver.settle(2);
    }

    // ---- the more menu, and the popular videos from it.
    begin("more");
    {
        showPage(*pager, 3);
        auto* row = cellShowing(pf::localizedString("POP_VIDEO"));
        ASSERT_NE(row, nullptr) << "step " << current << ": no popular row";
        driver.tap(*row);
        driver.settle(2);
        // The screen is known here by its class name, as this test uses nothing of its class.
        EXPECT_STREQ(homeNavigation->topViewController()->className(), "KMPopViewController") << "step " << current;
        ASSERT_TRUE(waitFor([&] { return servers->appServer.frames(ZRCommand::DayPopActivities).size() == 1; }, 30,
                            "no popular videos"));
        driver.settle(3);
        record();
        homeNavigation->popViewControllerAnimated(false);
        driver.settle(2);
        // Puts the pager back on the followed feed. The end of the walk expects that page when
        // publishing returns to the home tab.
        showPage(*pager, 0);
        EXPECT_EQ(pager->selectedIndex(), 0u) << "step " << current;
    }

    // ---- mine.
    begin("mine");
    {
        auto* bar = driver.findTag(UITabBar_ZR::kFrontViewTag);
        ASSERT_NE(bar, nullptr) << "step " << current << ": no custom tab bar";
        const auto frame = bar->convertRectToView(bar->bounds(), nullptr);
        // 30 points in from the right edge is within the last item: on a bar 320 wide that is x
        // 290. The bar's own frame is used, so the height follows wherever the bar lies.
        driver.tap(pf::CGPoint{frame.origin.x + frame.size.width - 30, frame.origin.y + frame.size.height / 2});
        driver.settle(2);
        auto* navigation = dynamic_cast<pf::UINavigationController*>(tabs()->selectedViewController());
        ASSERT_NE(navigation, nullptr) << "step " << current;
        auto* mineTab = dynamic_cast<KMMineViewController*>(navigation->topViewController());
        ASSERT_NE(mineTab, nullptr) << "step " << current << ": not the mine tab";
        ASSERT_NE(driver.findText("Demo"), nullptr) << "step " << current << ": the nick name";
        // The two messages pushed at the sign-in, one each from Ann and Bo, are unread.
        ASSERT_TRUE(waitFor([&] { return mineTab->messageBadge() && mineTab->messageBadge()->badgeText() == "2"; },
                            30, "the message badge does not say 2"));
        EXPECT_FALSE(mineTab->messageBadge()->isHidden()) << "step " << current;
        // The default picture stands in the view until the real one arrives, so an image that is
        // merely not null would prove nothing.
        ASSERT_TRUE(waitFor([&] { return mineTab->avatarView() && mineTab->avatarView()->image() &&
                                         mineTab->avatarView()->image() != gDefaultAvatarImage; },
                            30, "the avatar does not load"));
        driver.settle(2);
        record();

        // ---- the own row: the own centre, its header and its three videos from the seed.
        begin("my-centre");
        driver.tap(*cellShowing("Demo"));
        driver.settle(2);
        auto* centre = dynamic_cast<MyUserCenterViewController*>(navigation->topViewController());
        ASSERT_NE(centre, nullptr) << "step " << current << ": not the own centre";
        // The videos and the signature are separate parts of the screen, so both must be there.
        // The cheap check on the model comes first, and its null test guards the one after it.
        ASSERT_TRUE(waitFor(
            [&] {
                return centre->userCenterModel() && centre->userCenterModel()->records().size() == 3 &&
                       showing("Short clips of long walks by the sea");
            },
            30, "the own videos and signature do not come"));
        ASSERT_TRUE(waitFor([&] { return showing("Harbour lights"); }, 30, "the first video does not show"));
        driver.settle(3);
        fixtureClean();
        record();

        // ---- the style switch: the videos as a grid.
        begin("my-centre-grid");
        auto* styles = centre->headerView() ? centre->headerView()->segmentedControl() : nullptr;
        ASSERT_NE(styles, nullptr) << "step " << current;
        const auto bounds = styles->bounds();
        // The switch has two halves, and three quarters of its width is the middle of the right
        // one: at width 200 that is x 150. Converting to a null view gives the point in the
        // window, where taps are counted.
        driver.tap(styles->convertPointToView(pf::CGPointMake(bounds.size.width * 3 / 4, bounds.size.height / 2),
                                              nullptr));
        driver.settle(3);
        EXPECT_EQ(centre->userCenterView()->selectedStyleIndex(), 1u) << "step " << current;
        record();
        navigation->popToRootViewControllerAnimated(false);
        driver.settle(2);
        // Compared with the pointer taken at the start of the mine step: it must be the same
        // screen, not a new one of the same kind.
        EXPECT_EQ(navigation->topViewController(), mineTab) << "step " << current << ": back at the mine root";
    }

    // ---- the private chats: Ann's and Bo's conversations, pushed at the sign-in, one unread message each.
    begin("chats");
    {
        auto* navigation = dynamic_cast<pf::UINavigationController*>(tabs()->selectedViewController());
        ASSERT_NE(navigation, nullptr) << "step " << current;
        auto* button = mineButton(*navigation, KMMineViewController::kPrivateChatTag);
        ASSERT_NE(button, nullptr) << "step " << current << ": no private chats button";
        driver.tap(*button);
        driver.settle(2);
        auto* list = dynamic_cast<KMChatHistoryViewController*>(navigation->topViewController());
        ASSERT_NE(list, nullptr) << "step " << current << ": not the conversation list";
        // The names are awaited and not just read, because the rows can be there before the peers'
        // names have been fetched.
        ASSERT_TRUE(waitFor([&] { return showing("Ann") && showing("Bo"); }, 30, "the peers' names do not come"));
        driver.settle(2);
        // One unread message for each of the two peers, which together make the "2" awaited on the
        // mine tab's badge.
        for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
                 {"Ann", "Welcome aboard!"}, {"Bo", "Loved your last clip"}}) {
            auto* cell = dynamic_cast<LatestMsgCell*>(cellShowing(name));
            ASSERT_NE(cell, nullptr) << "step " << current << ": no row of " << name;
            EXPECT_EQ(cell->contentLabel()->text(), text) << "step " << current;
            EXPECT_FALSE(cell->badge()->isHidden()) << "step " << current << ": " << name;
            EXPECT_EQ(cell->badge()->badgeText(), "1") << "step " << current << ": " << name;
        }
        fixtureClean();
        record();

        // ---- Ann's chat: a text sent, one command-17 frame to her, delivered once the receipt is in.
        begin("chat");
        driver.tap(*cellShowing("Ann"));
        driver.settle(2);
        auto* chat = dynamic_cast<ChatViewController*>(navigation->topViewController());
        ASSERT_NE(chat, nullptr) << "step " << current << ": not the chat";
        // 21 is Ann's number in the seed. The receiver of the frame and the stored messages below
        // are checked against the same number.
        EXPECT_EQ(chat->userInfo()->userId(), 21u) << "step " << current;
        const std::string text = "Hi Ann, lovely sea!";
        // The text is put into the box and sent by direct calls; this step is about the message's
        // way to the server and back, not about the keyboard.
        chat->chatInputBox()->insertText(text);
        chat->chatInputBox()->sendText();
        ASSERT_TRUE(waitFor([&] { return servers->appServer.frames(ZRCommand::Message).size() == 1; }, 30,
                            "no message sent"));
        const auto sent = pf::as<pf::Dictionary>(
            pf::PlatformJson::JSONObjectWithData(servers->appServer.frames(ZRCommand::Message).front().body));
        // A body that is not a JSON object gives null, and the reads below would have nothing to
        // read from.
        ASSERT_NE(sent, nullptr) << "step " << current;
        EXPECT_EQ(sent->longLongForKey("receiverId"), 21) << "step " << current;
        EXPECT_EQ(sent->textForKey("content"), text) << "step " << current;
        // Reads the conversation anew from the app's own store on each try. The last message is
        // the one compared, because Ann's greeting from the sign-in is stored in the same
        // conversation. The state is compared with the delivered one, so a message that is only
        // saved or sent does not pass.
        auto delivered = [&] {
            std::vector<std::shared_ptr<ZRMessage>> stored;
            MessagesMgr::sharedInstance()->loadAllChatMsgs(stored, 21, 0);
            return !stored.empty() && stored.back()->content() == text &&
                   stored.back()->state() == ZRMessage::kStateDelivered;
        };
        ASSERT_TRUE(waitFor(delivered, 30, "the message is not delivered"));
        driver.settle(2);
        // Counted again after the delivery and a pause: a repeat sent while the receipt was on its
        // way would show as a second frame.
        EXPECT_EQ(servers->appServer.frames(ZRCommand::Message).size(), 1u) << "step " << current;
        EXPECT_TRUE(showing(text)) << "step " << current;
        fixtureClean();
        record();
        navigation->popToRootViewControllerAnimated(false);
        driver.settle(2);
        EXPECT_NE(driver.findText("Demo"), nullptr) << "step " << current << ": back at the mine root";
    }

    // ---- finding people: the people nearby (the demo gives a position), one of them followed.
    begin("users");
    {
        auto* mine = tabs()->selectedViewController();
        auto* navigation = dynamic_cast<pf::UINavigationController*>(mine);
        ASSERT_NE(navigation, nullptr) << "step " << current;
        auto* button = mineButton(*navigation, KMMineViewController::kSearchUsersTag);
        ASSERT_NE(button, nullptr) << "step " << current << ": no find users button";
        driver.tap(*button);
        driver.settle(2);
        EXPECT_STREQ(navigation->topViewController()->className(), "KMSearchViewController") << "step " << current;
        auto* nearby = cellShowing(pf::localizedString("NEARBY_USERS"));
        ASSERT_NE(nearby, nullptr) << "step " << current << ": no people nearby row";
        driver.tap(*nearby);
        ASSERT_TRUE(waitFor([&] { return showing("Eli") && showing("Fay"); }, 30, "the people nearby do not come"));
        driver.settle(2);
        // The followed feed's users show followed; Eli does not yet.
        EXPECT_NE(driver.findText(pf::localizedString("FOLLOWED"), cellShowing("Bo")), nullptr)
            << "step " << current << ": Bo, of the followed feed, shows followed";
        auto* eli = cellShowing("Eli");
        // The search stays inside Eli's row, since other rows may carry a button with the same
        // words.
        auto* follow = driver.findText(pf::localizedString("FOLLOW"), eli);
        ASSERT_NE(follow, nullptr) << "step " << current << ": Eli has no follow button";
        driver.tap(*follow);
        // A drain and no settling: the button has to change because of the tap itself, before the
        // server's answer is waited for.
        driver.drain();
        EXPECT_NE(driver.findText(pf::localizedString("FOLLOWED"), cellShowing("Eli")), nullptr)
            << "step " << current << ": followed at once";
        ASSERT_TRUE(waitFor([&] { return servers->appServer.frames(ZRCommand::AddFollowing).size() == 1; }, 30,
                            "no follow request"));
        driver.settle(2);
        // The second look, after the reply has had time to arrive: the request was not repeated,
        // and the line below shows that the reply did not turn the button back.
        EXPECT_EQ(servers->appServer.frames(ZRCommand::AddFollowing).size(), 1u) << "step " << current;
        EXPECT_NE(driver.findText(pf::localizedString("FOLLOWED"), cellShowing("Eli")), nullptr)
            << "step " << current << ": still followed after the reply";
        fixtureClean();
        record();

        // ---- a person's centre: "..." and Report; the answer says it went.
        begin("report-user");
        auto* row = cellShowing("Eli");
        ASSERT_NE(row, nullptr) << "step " << current;
        driver.tap(*row);
        // The screen may be opened only after an answer, so the test waits for its type to appear
        // on top instead of casting at once.
        ASSERT_TRUE(waitFor(
            [&] { return dynamic_cast<OtherUserCenterViewController*>(navigation->topViewController()) != nullptr; },
            30, "Eli's centre does not open"));
        driver.settle(2);
        auto more = navigation->topViewController()->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(more && more->customView()) << "step " << current << ": no \"...\" button";
        driver.tap(*more->customView());
        driver.settle(1);
        driver.sheet().tap(pf::localizedString("REPORT"));
        ASSERT_TRUE(waitFor([&] { return showing(kReportSent); }, 30, "the report's answer says nothing"));
        // Two in all: the video reported from the feed and now this person.
        EXPECT_EQ(servers->appServer.frames(ZRCommand::Report).size(), 2u) << "step " << current;
        record();
        // The same five seconds that the video's report showed to be enough for the message to go
        // away.
        driver.settle(5);
        navigation->popToRootViewControllerAnimated(false);
        driver.settle(2);
    }

    // ---- the settings, with the caches' size so far, and the terms opened from them.
    begin("settings");
    {
        auto* navigation = dynamic_cast<pf::UINavigationController*>(tabs()->selectedViewController());
        ASSERT_NE(navigation, nullptr) << "step " << current;
        auto* button = mineButton(*navigation, KMMineViewController::kSettingsTag);
        ASSERT_NE(button, nullptr) << "step " << current << ": no settings button";
        driver.tap(*button);
        driver.settle(2);
        EXPECT_STREQ(navigation->topViewController()->className(), "SystemSettingViewController")
            << "step " << current;
        ASSERT_TRUE(waitFor([&] { return showing(pf::localizedString("CLEAR_CACHES")); }, 10, "no cache row"));
        driver.settle(2);
        record();

        begin("terms");
        auto* termsRow = cellShowing(pf::localizedString("TERMS"));
        ASSERT_NE(termsRow, nullptr) << "step " << current << ": no terms row";
        driver.tap(*termsRow);
        driver.settle(2);
        EXPECT_STREQ(navigation->topViewController()->className(), "TermsViewController") << "step " << current;
        record();
        navigation->popToRootViewControllerAnimated(false);
        driver.settle(2);
        EXPECT_NE(driver.findText("Demo"), nullptr) << "step " << current << ": back at the mine root";
    }

    // ---- the shoot button: the recording road comes up over the tab bar.
    begin("shoot");
    {
        auto* bar = driver.findTag(UITabBar_ZR::kFrontViewTag);
        ASSERT_NE(bar, nullptr) << "step " << current << ": no custom tab bar";
        const auto frame = bar->convertRectToView(bar->bounds(), nullptr);
        // The shoot button is in the middle of the bar, so half the width and half the height hit
        // it.
        driver.tap(pf::CGPoint{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
        driver.settle(2);
        auto* presented = tabs()->presentedViewController();
        ASSERT_NE(presented, nullptr) << "step " << current << ": nothing presented";
        EXPECT_STREQ(presented->className(), "ZRVideoPickerController") << "step " << current;
        // The presented controller is there before it has chosen its first screen, and the check
        // below takes the first child without looking again.
        ASSERT_TRUE(waitFor([&] { return !presented->childViewControllers().empty(); }, 5, "the road shows no screen"));
        driver.settle(2);
        EXPECT_STREQ(presented->childViewControllers().front()->className(), "ZRVideoCameraViewController")
            << "step " << current;
        record();
    }

    // ---- about 4 s in two segments: the record button held for 2 s twice.
    begin("recorded");
    // Borrowed from the tab bar while the road is up. The road goes once the draft is saved, and
    // the resumed draft opens another one, held in its own variable.
    auto* road = dynamic_cast<pf::UINavigationController*>(tabs()->presentedViewController());
    ASSERT_NE(road, nullptr) << "step " << current;
    auto* camera = dynamic_cast<ZRVideoCameraViewController*>(road->topViewController());
    ASSERT_NE(camera, nullptr) << "step " << current;
    for (int segment = 0; segment < 2; ++segment) {
        const auto bounds = camera->recordButton()->bounds();
        const auto centre = camera->recordButton()->convertPointToView(
            pf::CGPointMake(bounds.size.width / 2, bounds.size.height / 2), nullptr);
        driver.touchDown(centre);
        // 40 counts for two holds of about 2 s make one count 0.1 s. The extra 0.05 ends each hold
        // half a count after the 20th, so neither a missing count nor a 21st can come from
        // rounding.
        driver.advance(2.05);
        driver.touchUp(centre);
        // The pause between the holds must not be counted: with it, the counter below would pass
        // 40.
        driver.advance(0.5);
    }
    EXPECT_EQ(camera->timeCounter(), 40u) << "step " << current;
    record();

    // ---- the effects screen, once the segments are joined.
    begin("effects");
    driver.tap(*camera->nextButton());
    // Joining the segments is real work on real files, hence the longer limit. The top screen is
    // tested for null before its name is read.
    ASSERT_TRUE(waitFor(
        [&] {
            auto* top = road->topViewController();
            return top && std::string(top->className()) == "ZRVideoFilterViewController";
        },
        60, "the segments are not joined into the effects screen"));
    driver.settle(2);
    record();

    // ---- an effect: a light effect chosen under the preview.
    begin("effect");
    {
        auto* effect = driver.findText("Stars");
        ASSERT_NE(effect, nullptr) << "step " << current;
        // The picture above the title takes the tap.
        const pf::CGRect title = effect->bounds();
        // The point is given in the title's own coordinates: for a title 60 wide it is (30, -20),
        // which is 20 above its upper edge. The transform turns it into a point on the screen.
        driver.tap(pf::CGPointApplyAffineTransform(pf::CGPointMake(title.size.width / 2, -20), effect->transformToScreen()));
        driver.settle(2);
        auto* screen = dynamic_cast<ZRVideoFilterViewController*>(road->topViewController());
        ASSERT_NE(screen, nullptr) << "step " << current;
        EXPECT_EQ(screen->effectPickerView()->selectedIndex(), 2u) << "step " << current << ": the light is not chosen";
        record();
    }

    // ---- a saved draft: the prompt, then what the road says once the draft is written.
    begin("saved-draft");
    {
        auto* effects = dynamic_cast<ZRVideoFilterViewController*>(road->topViewController());
        ASSERT_NE(effects, nullptr) << "step " << current;
        ASSERT_NE(effects->saveButton(), nullptr) << "step " << current;
        driver.tap(*effects->saveButton());
        auto prompt = driver.alert();
        ASSERT_TRUE(prompt) << "step " << current << ": no prompt";
        // Recorded with the prompt still up; the tap on SAVE below takes it away.
        record();
        prompt.tap(pf::localizedString("SAVE"));
        ASSERT_TRUE(waitFor([&] { return static_cast<bool>(driver.alert()); }, 30, "the save says nothing"));
        // Title and message are joined, so it does not matter which of the two carries the words;
        // the other has to be empty for the texts to be equal.
        EXPECT_EQ(driver.alert().alert->message() + driver.alert().alert->title(),
                  pf::localizedString("SAVE_SUCCESS"))
            << "step " << current;
        auto said = driver.alert();
        // The button is taken by its position, whatever its title. Closing this alert is what lets
        // the road go.
        said.tap(said.alert->buttonTitleAtIndex(0));
        driver.settle(2);
    }

    // ---- mine again, once the road is gone.
    begin("mine-after-draft");
    ASSERT_EQ(tabs()->presentedViewController(), nullptr) << "step " << current << ": the road stays";
    // The road was presented over the mine tab, so that tab is still the selected one. The pointer
    // is kept for the resumed draft and for the publishing.
    auto* mine = dynamic_cast<pf::UINavigationController*>(tabs()->selectedViewController());
    ASSERT_NE(mine, nullptr) << "step " << current << ": mine has no navigation";
    ASSERT_NE(dynamic_cast<KMMineViewController*>(mine->topViewController()), nullptr) << "step " << current;
    auto* draftsButton = mineButton(*mine, KMMineViewController::kDraftTag);
    ASSERT_NE(draftsButton, nullptr) << "step " << current << ": no drafts button";
    driver.settle(2);
    record();

    // ---- the drafts: the saved draft listed.
    begin("drafts");
    driver.tap(*draftsButton);
    driver.settle(2);
    // This screen stays in the mine tab's navigation, under the road, until the end of the walk.
    // That is why the published step can still ask it whether the draft is gone.
    auto* drafts = dynamic_cast<ZRDraftViewController*>(mine->topViewController());
    ASSERT_NE(drafts, nullptr) << "step " << current << ": no drafts screen";
    ASSERT_EQ(drafts->drafts().size(), 1u) << "step " << current;
    // The two paths are copied now, since publishing takes the draft out of the list and the test
    // then has to look for its files by name.
    const auto draftVideo = drafts->drafts().front()->videoPath();
    const auto draftSnapshot = drafts->drafts().front()->snapshotPath();
    ASSERT_TRUE(draftVideo && pf::FileUtil::exists(*draftVideo)) << "step " << current << ": the draft's video";
    ASSERT_TRUE(draftSnapshot && pf::FileUtil::exists(*draftSnapshot)) << "step " << current << ": its snapshot";
    ASSERT_EQ(drafts->tableView()->numberOfRowsInSection(0), 1) << "step " << current;
    record();

    // ---- the draft resumed: the road opens on the effects screen.
    begin("draft-resumed");
    {
        auto* cell = drafts->tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 0));
        ASSERT_NE(cell, nullptr) << "step " << current;
        driver.tap(*cell);
    }
    // This time the road is presented by the mine tab's navigation and not by the tab bar. Until
    // it is up the cast gives null, which the condition takes as "not yet".
    ASSERT_TRUE(waitFor(
        [&] {
            auto* resumed = dynamic_cast<pf::UINavigationController*>(mine->presentedViewController());
            auto* top = resumed ? resumed->topViewController() : nullptr;
            return top && std::string(top->className()) == "ZRVideoFilterViewController";
        },
        60, "the draft does not open on the effects screen"));
    auto* resumed = dynamic_cast<pf::UINavigationController*>(mine->presentedViewController());
    driver.settle(2);
    record();

    // ---- next: the cover.
    begin("cover");
    {
        auto* effects = dynamic_cast<ZRVideoFilterViewController*>(resumed->topViewController());
        ASSERT_NE(effects, nullptr) << "step " << current;
        // A colour filter first: the cover and the published video carry it.
        auto* kind = driver.findText("Filter");
        ASSERT_NE(kind, nullptr) << "step " << current;
        const pf::CGRect tab = kind->bounds();
        // The kind is a tab and is hit in the middle of its title; the filter below is hit 20
        // points above its title, on its picture, like the light effect before.
        driver.tap(pf::CGPointApplyAffineTransform(pf::CGPointMake(tab.size.width / 2, tab.size.height / 2),
                                                   kind->transformToScreen()));
        driver.settle(1);
        auto* filter = driver.findText("Glow");
        ASSERT_NE(filter, nullptr) << "step " << current;
        const pf::CGRect title = filter->bounds();
        driver.tap(pf::CGPointApplyAffineTransform(pf::CGPointMake(title.size.width / 2, -20), filter->transformToScreen()));
        driver.settle(1);
        // Checked before going on, because a missed tap would still lead to a cover, only without
        // the filter.
        EXPECT_EQ(effects->selectedEffect(3), 1u) << "step " << current << ": the filter is not chosen";
        driver.tap(*effects->nextButton());
        ASSERT_TRUE(waitFor(
            [&] { return dynamic_cast<ZRVideoCoverViewController*>(resumed->topViewController()) != nullptr; }, 60,
            "no cover screen"));
        driver.settle(2);
        record();
    }

    // ---- next: the publish screen, a title typed.
    begin("publish");
    // Declared outside the block because the next step taps this screen's button.
    ZRActivityInputViewController* publish = nullptr;
    {
        auto* cover = dynamic_cast<ZRVideoCoverViewController*>(resumed->topViewController());
        driver.tap(*cover->nextButton());
        ASSERT_TRUE(waitFor(
            [&] { return dynamic_cast<ZRActivityInputViewController*>(resumed->topViewController()) != nullptr; },
            60, "no publish screen"));
        driver.settle(2);
        publish = dynamic_cast<ZRActivityInputViewController*>(resumed->topViewController());
        driver.tap(*publish->textView());
        driver.type("Morning sea");
        driver.settle(1);
        EXPECT_EQ(publish->textView()->text(), "Morning sea") << "step " << current;
        record();
    }

    // ---- publish: the upload and the title reach the servers, the road goes, the draft with it.
    begin("published");
    driver.tap(*publish->publishButton());
    // Two things must hold: a frame with this very title has reached the server, and the road has
    // gone. The limit is the longest of the walk, as the video is still to be finished and
    // uploaded.
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& frame : servers->appServer.frames(ZRCommand::UploadVideo)) {
                if (frame.body.find("Morning sea") != std::string::npos) {
                    return mine->presentedViewController() == nullptr;
                }
            }
            return false;
        },
        120, "the video is not published"));
    driver.settle(2);
    EXPECT_FALSE(servers->uploadedPaths().empty()) << "step " << current << ": nothing uploaded";
    EXPECT_TRUE(drafts->drafts().empty()) << "step " << current << ": the draft stays";
    // The list being empty does not prove that the files went, so both are looked for on the disk
    // under the paths kept earlier.
    EXPECT_FALSE(pf::FileUtil::exists(*draftVideo)) << "step " << current << ": the draft's video stays";
    EXPECT_FALSE(pf::FileUtil::exists(*draftSnapshot)) << "step " << current << ": the draft's snapshot stays";
    // Publishing brings the home tab back by itself, on the followed feed, the upload's row on top.
    ASSERT_EQ(tabs()->selectedIndex(), 0u) << "step " << current << ": not back on the home tab";
    EXPECT_EQ(pager->selectedIndex(), 0u) << "step " << current << ": not back on the followed feed";
    auto* following = dynamic_cast<KMFollowingViewController*>(pager->pages().front().get());
    ASSERT_NE(following, nullptr) << "step " << current;
    ASSERT_EQ(following->transferItemCount(), 1) << "step " << current << ": no upload row";
    // Brings the upload's row, at the top of the list, into the picture.
    following->tableView()->setContentOffset(pf::CGPointZero, false);
    driver.settle(2);
    record();

    // ---- home: once the upload is recorded the followed feed is asked again and lists the new video first; the
    // finished upload's row is closed.
    begin("home");
    {
        auto* table = following->tableView();
        // The first request for the feed came after the sign-in, so a second one shows that the
        // list was asked for again. The row count is tested before the first row is fetched. The
        // title is searched only inside that row, so the upload's own row, which may carry it too,
        // does not count.
        ASSERT_TRUE(waitFor(
            [&] {
                if (servers->appServer.frames(ZRCommand::FollowedActivities).size() < 2 ||
                    table->numberOfRowsInSection(KMFollowingViewController::kFeedSection) == 0) {
                    return false;
                }
                auto* first = table->cellForRowAtIndexPath(
                    pf::NSIndexPath::indexPathForRowInSection(0, KMFollowingViewController::kFeedSection));
                return first && !driver.findAll([&](const pf::UIView& v) {
                                           return pf::UIDriver::visibleText(v) == "Morning sea";
                                       }, first).empty();
            },
            60, "the followed feed does not list the published video first"));
        driver.settle(2);
        auto* row = dynamic_cast<VideoTransferCell*>(table->cellForRowAtIndexPath(
            pf::NSIndexPath::indexPathForRowInSection(0, KMFollowingViewController::kTransferSection)));
        ASSERT_NE(row, nullptr) << "step " << current << ": no upload row";
        // The button is hidden while the upload runs, so its appearance is the sign that the
        // upload has finished.
        ASSERT_TRUE(waitFor([&] { return row->closeButton() && !row->closeButton()->isHidden(); }, 60,
                            "the upload does not finish"));
        driver.tap(*row->closeButton());
        driver.settle(2);
        EXPECT_EQ(following->transferItemCount(), 0) << "step " << current << ": the finished row stays";
        record();
    }

    // The last look at the whole walk. It also covers the steps that did not call fixtureClean()
    // themselves.
    EXPECT_TRUE(fixtureClean());
}

} // namespace
