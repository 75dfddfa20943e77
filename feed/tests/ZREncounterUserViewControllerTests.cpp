// The encounter game on the demo seed: the search for one user at the device position, the radar and its
// two-second minimum, the card and its buttons on tall and short screens, and how every kind of answer ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/commands/ZRPacketDiscoverUserSend.h"
#include "core/location/ZRLocationManager.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"
#include "core/services/ZRCoreServices.h"
#include "feed/discovery/encounter/ZREncounterUserViewController.h"
#include "feed/tests/MoreTestKit.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "social/chat/ChatViewController.h"
#include "widgets/controls/ZRActivityView.h"
#include "widgets/controls/ZRPopupMenu.h"
#include "widgets/controls/ZRSeekingEffectView.h"
#include "widgets/controls/ZRSnapshotView.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;

constexpr double kLatitude = 31.23;
constexpr double kLongitude = 121.47;
// The seeded search finds Fay.
constexpr std::uint32_t kSeededUserId = 26;

// Builds a whole server answer. The response goes in as raw JSON and errorInfo is quoted but not
// escaped, so it must hold no quotes itself. For example, reply(3, "{}", "busy") gives status 3,
// the error text busy and an empty response object.
std::string reply(int status, const std::string& response = "{}", const std::string& errorInfo = "") {
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":")" + errorInfo +
           R"("},"response":)" + response + "}";
}

// Wraps a user object in a successful answer, under the userInfo key where the search looks for
// the user it found.
std::string userReply(const std::string& userJson) {
    return reply(0, R"({"userInfo":)" + userJson + "}");
}

// Further members are appended as they stand, so the extra text has to begin with its own comma,
// as in ,"distance":2. Left empty, it gives a user with an id and a name alone.
std::string userJson(int id, const std::string& name, const std::string& more = "") {
    return "{\"userId\":" + std::to_string(id) + ",\"petName\":\"" + name + "\"" + more + "}";
}

// A device that knows no position: a location manager of the test's own, without the simulated position. It
// goes with its updates (a later manager's updates then start the device again).
struct NoPosition {
    // The manager has a default initialiser, so it already exists when this body hands it over,
    // although it is declared further down.
    NoPosition() { ZRCoreServices::setPositionSource(manager); }
    // Members are destroyed after this body, so the position source is cleared while the manager
    // it points to is still alive.
    ~NoPosition() { ZRCoreServices::setPositionSource(nullptr); }
    std::shared_ptr<ZRLocationManager> manager = ZRLocationManager::create();
};

// A pushed encounter screen over a plain root, the gender shared as the video card shares it, the device at the
// test position (or at none).
struct Encounter {
    // Exactly one of the two position helpers is filled, and this happens before the screen is
    // created, so the screen finds its position source already in place. The root under the screen
    // gives a failed search somewhere to return to.
    explicit Encounter(ShellScreenFixture& fx, unsigned initialGender = 0, bool withPosition = true)
        : fx(fx), gender(std::make_shared<unsigned>(initialGender)) {
        if (withPosition) {
            position.emplace();
        } else {
            noPosition.emplace();
        }
        root = pf::UIViewController::create<ZRViewController>();
        fx.show(root);
        screen = ZREncounterUserViewController::createWithGender(gender);
        fx.navigation->pushViewController(screen, true);
        // The push is animated; settling lets it finish before a test touches the page.
        fx.settle(1);
    }
    // The open player and the shared activity view are reached through static functions and are
    // not owned by the screen, so they could carry over into the next test. Cleaning up in the
    // destructor also covers a test that an ASSERT ends early.
    ~Encounter() {
        if (auto view = ZRFullScreenMovieView::openView()) {
            view->dismiss();
        }
        ZRViewController::resetSharedActivityViewForTesting();
    }

    // Each search that reached the server is kept in order, so tests can both count them and look
    // back at an earlier body.
    std::vector<pf::FakeAppServer::Frame> searches() const { return fx.appServer.frames(ZRCommand::DiscoverUser); }

    // Starts a search with its answer held; answers the virtual time it went out (the device position is at hand,
    // so the request leaves at once).
    double searchHeld() {
        // The count before the call makes this work for a first search as well as for later ones.
        // The time is read before discover(), so the two-second mark can be reached with
        // advanceTo(sent + 2).
        const std::size_t before = searches().size();
        const double now = fx.driver.now();
        fx.appServer.setHoldReplies(true);
        screen->discover();
        EXPECT_TRUE(screen->discoverRequest() && screen->discoverRequest()->delegate()) << "sent at once";
        EXPECT_TRUE(fx.waitForServers([&] { return searches().size() == before + 1; }, 30));
        return now;
    }
    void release() {
        // Holding is switched off before the waiting replies go out, so a request sent afterwards
        // is answered without another release.
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
    }
    void advanceTo(double time) {
        // Waiting for the server may already have carried the virtual clock past the wanted time;
        // in that case nothing is advanced, as the clock cannot go back.
        if (time > fx.driver.now()) {
            fx.driver.advance(time - fx.driver.now());
        }
    }

    bool radarTurning() const {
        // A radar that does not exist, is in no view or stands still counts as not turning, so
        // tests may call this in any state of the screen.
        auto* radar = screen->seekingEffectView();
        return radar && radar->superview() && radar->isAnimating();
    }
    bool picturesLoaded() const {
        // The avatar shows a default picture until its own has come, so it is compared with that
        // one, while the snapshot is ready as soon as it has an image.
        return screen->avatarView() && screen->avatarView()->image() != gDefaultAvatarImage &&
               screen->snapshotView()->image();
    }

    // Searches and waits for the card of the user found, with its pictures.
    void showResult() {
        // An ASSERT that fails in here leaves this helper and not the calling test, which then
        // goes on to its own checks.
        screen->discover();
        ASSERT_TRUE(fx.waitForServers([&] { return screen->isShowingUser(); }, 30));
        ASSERT_TRUE(fx.waitForServers([&] { return picturesLoaded(); }, 30));
        fx.settle(1);
    }

    pf::UIButton* moreButton() const {
        auto item = screen->navigationItem().rightBarButtonItem();
        return item ? dynamic_cast<pf::UIButton*>(item->customView().get()) : nullptr;
    }

    // The fixture is held by reference and used in several helpers, so it has to outlive this
    // object. The tests declare it first, and locals are destroyed in reverse order.
    ShellScreenFixture& fx;
    // Members are destroyed from the last to the first, so the screen and the root are released
    // here before the position helpers are taken away.
    std::optional<NoPosition> noPosition;
    std::optional<Position> position;
    // The test and the screen share this one number: a value written here is what the next search
    // sends, and a choice in the screen's menu shows up here.
    std::shared_ptr<unsigned> gender;
    std::shared_ptr<ZRViewController> root;
    std::shared_ptr<ZREncounterUserViewController> screen;
};

void expectSearchBody(const pf::FakeAppServer::Frame& frame, unsigned sex) {
    auto body = moretest::bodyOf(frame);
    ASSERT_NE(body, nullptr) << frame.body;
    // A count of 3 leaves room for sex, longitude and latitude alone; an extra member fails the
    // check.
    EXPECT_EQ(body->count(), 3u) << frame.body;
    ASSERT_NE(body->numberForKey("sex"), nullptr) << frame.body;
    EXPECT_EQ(body->numberForKey("sex")->doubleValue(), sex) << frame.body;
    // Single precision on the wire.
    for (const auto& [key, value] : {std::pair{"longitude", kLongitude}, std::pair{"latitude", kLatitude}}) {
        ASSERT_NE(body->numberForKey(key), nullptr) << key << " in " << frame.body;
        // Single precision near 121.47 has steps of about 0.0000076, so rounding stays far below
        // the tolerance of 0.0001, while a mix-up of the two coordinates is caught.
        EXPECT_NEAR(body->numberForKey(key)->doubleValue(), value, 1e-4) << key << " in " << frame.body;
    }
}

// A fixed radar distance, so the picture of the search is always the same.
void fixRadarText(ZREncounterUserViewController& screen) {
    ::srandom(64);
    // The sequence of random() is shared by the whole process, so it is reseeded directly before
    // the radar picks its distance. The radar must be up at this point, as the pointer is used
    // without a check.
    screen.seekingEffectView()->updateDistance();
}

// Follows one search from the idle page to the card: first the resting look, then the held request
// with the radar over the page, and last the release. The starting gender is 2, which differs from
// the helper's default of 0, so a gender that was not passed on would be noticed.
TEST(ZREncounterUserViewController, SearchesForOneUserOfTheSharedGenderAtTheDevicePositionUnderTheRadar) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Encounter s(fx, 2);
    auto& screen = *s.screen;
    EXPECT_EQ(screen.title(), pf::localizedString("HAVE_A_LOOK"));
    EXPECT_TRUE(screen.hidesBottomBarWhenPushed());
    EXPECT_EQ(screen.pageHeight(), gScreenBounds.size.height - 64);
    EXPECT_NE(screen.navigationItem().leftBarButtonItem(), nullptr);
    ASSERT_NE(s.moreButton(), nullptr);
    EXPECT_EQ(s.moreButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("buttons/nav_btn_more_1.png"));
    EXPECT_EQ(s.moreButton()->imageForState(pf::UIControlStateHighlighted),
              pf::UIImage::imageNamed("buttons/nav_btn_more_2.png"));
    ASSERT_NE(screen.backgroundView(), nullptr);
    // The page starts under the bars; the backdrop covers the whole screen from its top.
    EXPECT_EQ(screen.backgroundView()->frame(), pf::CGRectMake(0, screen.pageOffsetY() - 64, 320, 568));
    EXPECT_EQ(screen.pageOffsetY(), 64);
    EXPECT_EQ(screen.backgroundView()->contentMode(), pf::UIViewContentModeTop);
    EXPECT_EQ(screen.backgroundView()->image(), pf::UIImage::imageNamed("discovering/find_bg.png"));
    // Opening the page sends nothing by itself; the first search waits for discover().
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::DiscoverUser).empty());

    const double sent = s.searchHeld();
    EXPECT_TRUE(screen.isDiscovering());
    EXPECT_EQ(screen.title(), pf::localizedString("SEEKING"));
    EXPECT_FALSE(screen.navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_TRUE(s.radarTurning());
    EXPECT_EQ(screen.seekingEffectView()->frame(), screen.bounds());
    EXPECT_EQ(screen.seekingEffectView()->superview(), screen.view().get());
    // The card is built when there is a user to show, so before the first answer there is no
    // content view at all.
    EXPECT_EQ(screen.contentView(), nullptr);
    expectSearchBody(s.searches()[0], 2);

    // Searching again, from the code or the again action, while the search is out starts nothing.
    screen.discover();
    screen.onAgain();
    // One second is half of the two-second minimum, so the radar is certain to be up for the
    // picture, and a repeated request would have had time to reach the server.
    s.advanceTo(sent + 1);
    EXPECT_EQ(s.searches().size(), 1u);
    fixRadarText(screen);
    moretest::expectScreen(fx, "encounter_radar");

    s.release();
    ASSERT_TRUE(fx.waitForServers([&] { return screen.isShowingUser(); }, 30));
    EXPECT_EQ(screen.user()->userId(), kSeededUserId);
    // The count is taken once more after the card has come, so the two repeated calls were dropped
    // and not put off until the search ended.
    EXPECT_EQ(s.searches().size(), 1u);
}

TEST(ZREncounterUserViewController, WithoutAPositionThePageSaysLocationIsOffAndAgainAsksAgain) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Encounter s(fx, 0, false);
    auto& screen = *s.screen;
    // With no position the search ends before a request is made: the page leaves the searching
    // state, restores its title and puts up the view that says location is off.
    screen.discover();
    fx.settle(1);
    EXPECT_FALSE(screen.isDiscovering());
    EXPECT_TRUE(screen.isLocationOff());
    EXPECT_FALSE(s.radarTurning());
    EXPECT_TRUE(s.searches().empty()) << "nobody is searched for near no position";
    EXPECT_EQ(screen.title(), pf::localizedString("HAVE_A_LOOK"));
    EXPECT_TRUE(screen.navigationItem().rightBarButtonItem()->isEnabled());
    ASSERT_NE(screen.locationOffView(), nullptr);
    EXPECT_EQ(screen.locationOffView()->superview(), screen.view().get());
    // The two-second mark never comes for a search that did not go out.
    fx.settle(3);
    EXPECT_EQ(screen.contentView(), nullptr);
    moretest::expectScreen(fx, "encounter_location_off");

    // Location on again: the page's button searches, at the position.
    s.noPosition.reset();
    s.position.emplace();
    // The view offers no accessor for its button, so it is looked for among the direct subviews.
    pf::UIButton* again = nullptr;
    for (const auto& view : screen.locationOffView()->subviews()) {
        if (auto* button = dynamic_cast<pf::UIButton*>(view.get())) {
            again = button;
        }
    }
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->titleForState(pf::UIControlStateNormal), pf::localizedString("START_AGAIN"));
    // The action is sent straight to the button, without a touch. The checks right after it need
    // no wait, as the view is taken off within the same call.
    again->sendActionsForControlEvents(pf::UIControlEventTouchUpInside);
    EXPECT_FALSE(screen.isLocationOff());
    // The view object is kept and merely taken out of the page, which is why it can still be asked
    // for its superview.
    EXPECT_EQ(screen.locationOffView()->superview(), nullptr);
    ASSERT_TRUE(fx.waitForServers([&] { return s.searches().size() == 1; }, 30));
    expectSearchBody(s.searches()[0], 0);
    ASSERT_TRUE(fx.waitForServers([&] { return screen.isShowingUser(); }, 30));
}

// The card needs two things, the user and the end of the two seconds, and the later of them shows
// it. Answering at 1 second makes the timer the last to come; answering at 3 seconds makes it the
// answer.
TEST(ZREncounterUserViewController, ShowsTheUserOnlyOnceTheAnswerAndTwoSecondsHaveCome) {
    struct Case {
        const char* what;
        double answerAt; // seconds after the request reached the server
    };
    const Case cases[] = {{"an answer within two seconds waits for them", 1},
                          {"an answer after two seconds shows at once", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        Encounter s(fx);
        const double sent = s.searchHeld();
        s.advanceTo(sent + c.answerAt);
        // The flag records that the two seconds have passed while the answer is still out: false
        // at 1 second, true at 3. The radar goes on turning in both cases.
        EXPECT_EQ(s.screen->discoverTimedOut(), c.answerAt > 2);
        EXPECT_TRUE(s.radarTurning());
        s.release();
        // The wait is for the user and not for the card, because an early answer sets the user
        // first and the card follows at the two-second mark.
        ASSERT_TRUE(fx.waitForServers([&] { return s.screen->user() != nullptr; }, 30));
        if (c.answerAt < 2) {
            EXPECT_FALSE(s.screen->isShowingUser());
            EXPECT_TRUE(s.radarTurning());
            EXPECT_EQ(s.screen->title(), pf::localizedString("SEEKING"));
            // Just short of the mark, at 1.95 seconds, the card must still be missing; advancing
            // to 2 shows it with no further wait.
            s.advanceTo(sent + 1.95);
            EXPECT_FALSE(s.screen->isShowingUser());
            s.advanceTo(sent + 2);
        }
        // Shown in the same pass as whichever came last.
        EXPECT_TRUE(s.screen->isShowingUser());
        EXPECT_EQ(s.screen->seekingEffectView(), nullptr);
        // The flag is cleared once the card is up, so the next search starts its two seconds anew
        // and does not count as timed out already.
        EXPECT_FALSE(s.screen->discoverTimedOut());
        EXPECT_EQ(s.screen->title(), pf::localizedString("ENCOUNTER_HIM"));
        EXPECT_TRUE(s.screen->navigationItem().rightBarButtonItem()->isEnabled());
        EXPECT_EQ(s.screen->contentView()->superview(), s.screen->view().get());
        // The card fades in.
        EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*s.screen->contentView()));
        // The view's own alpha is 1 from the start of the fade; the animation alone covers the way
        // there, so this check says nothing about how far the fade has come.
        EXPECT_EQ(s.screen->contentView()->alpha(), 1);
        // The extra 0.05 seconds carry the clock past the end of the animation.
        fx.driver.advance(ZREncounterUserViewController::kFadeInDuration + 0.05);
        EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*s.screen->contentView()));
    }
}

TEST(ZREncounterUserViewController, SearchingAgainShowsTheNewUserEvenWhenItsAnswerIsLate) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Encounter s(fx, 1);
    s.showResult();
    ASSERT_EQ(s.screen->nameLabel()->text(), "Fay");

    // The second answer differs from the seed in id, name, charm and distance, so each label can
    // show whether it was filled again.
    fx.appServer.setReply(ZRCommand::DiscoverUser, userReply(userJson(31, "Gil", R"(,"charmValue":4,"distance":2)")));
    fx.appServer.setHoldReplies(true);
    // This search starts with a tap and not through searchHeld(), so the hold and the time are set
    // up by hand, both before the tap.
    const double sent = fx.driver.now();
    fx.driver.tap(*s.screen->againButton());
    ASSERT_TRUE(fx.waitForServers([&] { return s.searches().size() == 2; }, 30));
    expectSearchBody(s.searches()[1], 1);
    // The card goes, the radar comes back and the previous user is let go.
    EXPECT_EQ(s.screen->contentView()->superview(), nullptr);
    EXPECT_TRUE(s.radarTurning());
    EXPECT_EQ(s.screen->user(), nullptr);
    EXPECT_FALSE(s.screen->navigationItem().rightBarButtonItem()->isEnabled());

    // Three seconds is past the mark with no answer in hand. The old user is gone, so the timer
    // finds nothing to show and the card waits for the release.
    s.advanceTo(sent + 3);
    EXPECT_FALSE(s.screen->isShowingUser());
    s.release();
    ASSERT_TRUE(fx.waitForServers([&] { return s.screen->isShowingUser(); }, 30));
    EXPECT_EQ(s.screen->user()->userId(), 31u);
    EXPECT_EQ(s.screen->nameLabel()->text(), "Gil");
    EXPECT_EQ(s.screen->charmLabel()->text(), "4" + pf::localizedString("LIKE"));
    EXPECT_EQ(s.screen->distanceLabel()->text(), "2.00km");
    // One card, built once.
    EXPECT_EQ(fx.driver.findAll([](const pf::UIView& v) { return dynamic_cast<const ZRSnapshotView*>(&v); }).size(),
              1u);
}

// A failure can be a refusal, a successful answer without a usable user, or silence. All end the
// same way: the radar stops, the user stays null, and the navigation stack is back to the root
// alone.
TEST(ZREncounterUserViewController, EveryFailedSearchStopsTheRadarAndLeavesTheScreen) {
    struct Case {
        const char* what;
        std::string answer; // "-": none
    };
    const Case cases[] = {
        {"a refusal", reply(3, "{}", "busy")},
        {"nobody found", reply(0, "{}")},
        {"a user of the wrong type", reply(0, R"({"userInfo":"Fay"})")},
        {"no response at all", R"({"response_header":{"status":0,"errorInfo":""}})"},
        {"no answer, until the client gives up on its own (302)", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        Encounter s(fx);
        // For silence no reply is set and the request is never released, so what ends the search
        // is the client's own time limit.
        const bool silent = c.answer == "-";
        if (!silent) {
            fx.appServer.setReply(ZRCommand::DiscoverUser, c.answer);
        }
        const double sent = s.searchHeld();
        // A weak pointer does not keep the screen alive, so after the test drops its own pointer
        // it tells whether something else still holds the screen.
        std::weak_ptr<ZREncounterUserViewController> weak = s.screen;
        auto* radar = s.screen->seekingEffectView();
        ASSERT_NE(radar, nullptr);
        if (silent) {
            // One tick more than the limit is needed, so that the tick which notices the elapsed
            // time has surely run.
            fx.driver.advance(ZRPacketSendBase::kTimeoutLimit + ZRPacketSendBase::kTickStep);
        } else {
            s.release();
        }
        ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->isDiscovering(); }, 60));
        EXPECT_FALSE(radar->isAnimating());
        EXPECT_EQ(s.screen->user(), nullptr);
        EXPECT_FALSE(s.screen->isShowingUser());
        fx.settle(1);
        EXPECT_EQ(fx.navigation->topViewController(), s.root.get());
        EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
        // The two-second mark of the failed search shows nothing later.
        s.advanceTo(sent + 3);
        EXPECT_EQ(s.screen->contentView(), nullptr);
        EXPECT_EQ(s.searches().size(), 1u);
        // The test's own pointer must go first; a timer or request that still owned the screen
        // would keep the weak pointer filled.
        s.screen.reset();
        EXPECT_EQ(weak.lock(), nullptr) << "the screen is freed once popped";
    }
}

TEST(ZREncounterUserViewController, LeavingDuringASearchFreesTheScreenAndItsLateAnswerFindsNobody) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Encounter s(fx);
    s.searchHeld();
    std::weak_ptr<ZREncounterUserViewController> weak = s.screen;
    // The request is held by the test, so it outlives the screen and its delegate can be read
    // afterwards.
    auto request = s.screen->discoverRequest();
    fx.navigation->popViewControllerAnimated(true);
    fx.settle(1);
    s.screen.reset();
    EXPECT_EQ(weak.lock(), nullptr);
    // The request does not keep its delegate alive and must not point to a screen that is gone, or
    // the late answer would be delivered to freed memory.
    EXPECT_EQ(request->delegate(), nullptr);
    // The answer now arrives for a request without a delegate. Settling for three seconds also
    // passes the two-second mark, and neither may change the root that is on top.
    s.release();
    fx.settle(3);
    EXPECT_EQ(fx.navigation->topViewController(), s.root.get());
}

// On the tall screen the card ends at 36 + 284 = 320 and the first buttons start below it at 330.
// On the short one they lie over the snapshot, which spans x 45 to 275 and y 82 to 312 in the
// page: like covers x 45 to 160, chat 160 to 275, and both end at 269 + 43 = 312.
TEST(ZREncounterUserViewController, TheCardAndItsButtonsTakeTheirPlacesByScreenHeight) {
    struct Case {
        int height;
        pf::CGRect like, chat, again, report;
        const char* golden;
    };
    const Case cases[] = {
        {568, pf::CGRectMake(37, 330, 115, 43), pf::CGRectMake(168, 330, 115, 43), pf::CGRectMake(37, 383, 246, 43),
         pf::CGRectMake(40, 436, 240, 43), "encounter_result_568"},
        {480, pf::CGRectMake(45, 269, 115, 43), pf::CGRectMake(160, 269, 115, 43), pf::CGRectMake(37, 330, 246, 43),
         pf::CGRectMake(40, 383, 240, 34), "encounter_result_480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        // A copy of the current profile is changed in height alone. The order then matters: the
        // profile is set first, ZRSetUpGlobals() works out the globals again, the window takes the
        // new bounds, and only after that is the screen created.
        auto profile = *pf::DeviceProfile::current();
        profile.screenHeight = c.height;
        pf::DeviceProfile::setCurrent(profile);
        ZRSetUpGlobals();
        fx.window->setFrame(gScreenBounds);
        Encounter s(fx);
        s.showResult();
        auto& screen = *s.screen;
        const bool tall = c.height > 480;

        // The content view starts below the 64 points of the bars and fills the rest: 504 points
        // on the tall screen and 416 on the short one.
        EXPECT_EQ(screen.contentView()->frame(), pf::CGRectMake(0, 64, 320, c.height - 64));
        EXPECT_EQ(screen.foregroundView()->frame(), pf::CGRectMake(37, 36, 246, 284));
        EXPECT_EQ(screen.foregroundView()->backgroundColor(), gColorWhite);
        EXPECT_EQ(screen.foregroundView()->layer()->cornerRadius(), 4);
        EXPECT_TRUE(screen.foregroundView()->clipsToBounds());
        EXPECT_EQ(screen.avatarView()->frame(), pf::CGRectMake(8, 8, 30, 30));
        // A radius of 15 is half of the 30-point side, which makes the avatar a full circle.
        EXPECT_EQ(screen.avatarView()->layer()->cornerRadius(), 15);
        EXPECT_EQ(screen.nameLabel()->frame(), pf::CGRectMake(43, 6, 120, 18));
        EXPECT_EQ(screen.nameLabel()->font(), pf::UIFont::boldSystemFontOfSize(16));
        EXPECT_EQ(screen.nameLabel()->text(), "Fay");
        EXPECT_EQ(screen.charmLabel()->frame(), pf::CGRectMake(43, 25, 120, 14));
        EXPECT_EQ(screen.charmLabel()->text(), "12" + pf::localizedString("LIKE"));
        EXPECT_EQ(screen.charmLabel()->textColor(), gColorTextGray);
        EXPECT_EQ(screen.snapshotView()->frame(), pf::CGRectMake(8, 46, 230, 230));
        EXPECT_EQ(screen.snapshotView()->superview(), screen.foregroundView());

        struct Button {
            pf::UIButton* button;
            pf::CGRect frame;
            std::string title;
            const char* image;
        };
        // Titles that follow an icon start with a space; the again button has no icon, so its
        // title has none and its image is expected to be null.
        const Button buttons[] = {
            {screen.likeButton(), c.like, " " + pf::localizedString("LIKE"), "discovering/find_icon_like_1.png"},
            {screen.chatButton(), c.chat, " " + pf::localizedString("CHAT"), "discovering/find_icon_talk_1.png"},
            {screen.againButton(), c.again, pf::localizedString("START_AGAIN"), nullptr},
            {screen.reportButton(), c.report, " " + pf::localizedString("REPORT"),
             "discovering/find_icon_report_1.png"},
        };
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.title);
            ASSERT_NE(b.button, nullptr);
            // The buttons are children of the content view and not of the white card. The card
            // clips to its bounds, so buttons placed below it would be cut away if they were
            // inside it.
            EXPECT_EQ(b.button->superview(), screen.contentView());
            EXPECT_EQ(b.button->frame(), b.frame);
            EXPECT_EQ(b.button->titleForState(pf::UIControlStateNormal), b.title);
            EXPECT_EQ(b.button->imageForState(pf::UIControlStateNormal),
                      b.image ? pf::UIImage::imageNamed(b.image) : nullptr);
            EXPECT_EQ(b.button->showsTouchWhenHighlighted(), b.button == screen.reportButton());
        }
        for (auto* button : {screen.likeButton(), screen.chatButton()}) {
            // Over the snapshot on the short screen the titles are white on a black fill of 65
            // percent; below the card on the tall screen they are pink on a button picture.
            EXPECT_EQ(button->titleColorForState(pf::UIControlStateNormal), tall ? gColorPink : gColorWhite);
            EXPECT_EQ(button->backgroundImageForState(pf::UIControlStateNormal),
                      tall ? pf::UIImage::imageNamed("discovering/find_btn_bg_1.png") : nullptr);
            if (!tall) {
                EXPECT_EQ(button->backgroundColor(), pf::UIColor::colorWithWhite(0, 0.65));
            }
        }
        EXPECT_EQ(screen.againButton()->backgroundImageForState(pf::UIControlStateNormal),
                  pf::UIImage::imageNamed("discovering/find_btn_blue_1.png"));
        EXPECT_EQ(screen.againButton()->titleLabel()->font(), pf::UIFont::systemFontOfSize(19));
        EXPECT_EQ(screen.reportButton()->titleColorForState(pf::UIControlStateNormal), gColorTextGray);
        moretest::expectScreen(fx, c.golden);
    }
}

TEST(ZREncounterUserViewController, TheDistanceAndItsPinFollowTheTextsWidth) {
    struct Case {
        const char* distance; // the "distance" member of the user, as JSON
        std::string shown;
    };
    const Case cases[] = {{"1.1", "1.10km"}, {"12345", "12345.0km"}, {"\"\"", pf::localizedString("UNKNOWN")}};
    // One screen serves the three cases, so each card reuses the labels of the one before and
    // shows whether their frames are worked out again for a text of another width.
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Encounter s(fx);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        fx.appServer.setReply(ZRCommand::DiscoverUser,
                              userReply(userJson(40, "Ivy", std::string(",\"distance\":") + c.distance)));
        // A new search lets the previous user go, so the wait below cannot be met by the card of
        // the case before.
        s.screen->discover();
        ASSERT_TRUE(fx.waitForServers([&] { return s.screen->isShowingUser(); }, 30));
        auto* label = s.screen->distanceLabel();
        EXPECT_EQ(label->text(), c.shown);
        const pf::CGSize size = pf::UIStringDrawing::sizeWithFont(c.shown, pf::UIFont::systemFontOfSize(13));
        // The label's right edge stays at 238, the right edge of the snapshot at 8 + 230, and the
        // text grows to the left. Its height is centred on the 30-point avatar, whose middle lies
        // at 8 + 15 = 23.
        EXPECT_EQ(label->frame(),
                  pf::CGRectMake(238 - size.width, 8 + (30 - size.height) / 2, size.width, size.height));
        EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentRight);
        EXPECT_EQ(label->textColor(), gColorTextGray);
        auto* pin = s.screen->lbsIconView();
        EXPECT_EQ(pin->image(), pf::UIImage::imageNamed("discovering/find_icon_smalllbs_1.png"));
        EXPECT_EQ(pin->frame().size, pin->image()->size());
        // The label starts at 238 - width and the pin's centre lies 12 points to the left of that,
        // at 226 - width, on the avatar's middle line. A wider text therefore pushes the pin left
        // by the same amount.
        EXPECT_EQ(pin->center(), pf::CGPointMake(226 - size.width, 23));
    }
}

TEST(ZREncounterUserViewController, LikeAndCancelFlipTheButtonOnlyOnTheirSuccess) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Encounter s(fx);
    s.showResult();
    auto& screen = *s.screen;
    struct Step {
        const char* what;
        std::uint32_t command;
        std::string answer;
        bool liked; // after the answer
        unsigned charm;
    };
    // The steps build on each other: the seeded user has a charm of 12, a refusal leaves state and
    // number alone, a like makes it 13 and a cancel brings it back to 12.
    const Step steps[] = {
        {"a refused like", ZRCommand::GiveCharm, reply(1, "{}", "no"), false, 12},
        {"a like", ZRCommand::GiveCharm, reply(0), true, 13},
        {"a refused cancel", ZRCommand::CancelCharm, reply(1, "{}", "no"), true, 13},
        {"a cancel", ZRCommand::CancelCharm, reply(0), false, 12},
    };
    std::size_t sent = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const bool wasLiked = screen.user()->charmState() != 0;
        fx.appServer.setReply(step.command, step.answer);
        fx.appServer.setHoldReplies(true);
        fx.driver.tap(*screen.likeButton());
        // A tap sends either a like or a cancel, so the frames of both commands are added up and
        // the sum must grow by one with each step.
        ++sent;
        ASSERT_TRUE(fx.waitForServers(
            [&] {
                return fx.appServer.frames(ZRCommand::GiveCharm).size() +
                           fx.appServer.frames(ZRCommand::CancelCharm).size() ==
                       sent;
            },
            30));
        const auto frame = fx.appServer.frames(step.command).back();
        EXPECT_EQ(moretest::bodyOf(frame)->intForKey("receiverId"), static_cast<int>(kSeededUserId)) << frame.body;
        // Nothing changes before the answer.
        EXPECT_EQ(screen.likeButton()->titleForState(pf::UIControlStateNormal),
                  " " + pf::localizedString(wasLiked ? "CANCEL" : "LIKE"));
        s.release();
        ASSERT_TRUE(fx.waitForServers([&] { return !fx.appServer.frames(step.command).empty(); }, 1));
        // The server has the request already, so it is this pause that gives the released answer
        // time to reach the button and the label.
        fx.settle(1);
        EXPECT_EQ(screen.likeButton()->titleForState(pf::UIControlStateNormal),
                  " " + pf::localizedString(step.liked ? "CANCEL" : "LIKE"));
        EXPECT_EQ(screen.likeButton()->imageForState(pf::UIControlStateNormal),
                  pf::UIImage::imageNamed(step.liked ? "discovering/find_icon_like_2.png"
                                                     : "discovering/find_icon_like_1.png"));
        // The button changes its action along with its title. If the new action were added to the
        // old one, a single tap would send both a like and a cancel.
        EXPECT_EQ(screen.likeButton()->actionCount(pf::UIControlEventTouchUpInside), 1u);
        EXPECT_EQ(screen.charmLabel()->text(), std::to_string(step.charm) + pf::localizedString("LIKE"));
    }
    // Refused requests count as well: two likes and two cancels, one of each turned down.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::GiveCharm).size(), 2u);
    EXPECT_EQ(fx.appServer.frames(ZRCommand::CancelCharm).size(), 2u);
}

TEST(ZREncounterUserViewController, ChatOpensAFirstEncounterChatAndPlayTheUsersVideo) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Encounter s(fx);
    // Without a user on the card the actions do nothing.
    s.screen->onChat();
    s.screen->onPlay();
    s.screen->onReport();
    s.screen->onLike();
    fx.settle(1);
    EXPECT_EQ(fx.navigation->topViewController(), s.screen.get());
    EXPECT_EQ(ZRFullScreenMovieView::openView(), nullptr);
    EXPECT_EQ(pf::UIAlertView::frontAlert(), nullptr);

    s.showResult();
    fx.driver.tap(*s.screen->snapshotView()->playButton());
    fx.settle(0.5);
    auto player = ZRFullScreenMovieView::openView();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->URLString(), s.screen->user()->videoURL().value());
    // The player covers the screen, so it is dismissed before the chat button below it is tapped.
    player->dismiss();
    fx.settle(1);

    fx.driver.tap(*s.screen->chatButton());
    fx.settle(1);
    auto* chat = dynamic_cast<ChatViewController*>(fx.navigation->topViewController());
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->windowState());
    EXPECT_TRUE(chat->firstChat());
    EXPECT_EQ(chat->userInfo()->userId(), kSeededUserId);

    // The card's views dropped while the chat covers it come back with the screen.
    s.screen->didReceiveMemoryWarning();
    EXPECT_EQ(s.screen->contentView(), nullptr);
    fx.navigation->popViewControllerAnimated(false);
    fx.settle(1);
    EXPECT_TRUE(s.screen->isShowingUser());
    EXPECT_EQ(s.screen->nameLabel()->text(), "Fay");
    EXPECT_EQ(s.screen->title(), pf::localizedString("ENCOUNTER_HIM"));
}

TEST(ZREncounterUserViewController, ReportAsksFirstThenClosesTheIndicatorWithTheServersText) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Encounter s(fx);
    s.showResult();

    // Cancel sends nothing.
    fx.driver.tap(*s.screen->reportButton());
    // The alert is asked for right after the tap; nothing is sent until one of its buttons is
    // chosen.
    auto alert = fx.driver.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.alert->title(), pf::localizedString("REPORT"));
    EXPECT_EQ(alert.alert->message(), pf::localizedString("REPORT_PROMPT"));
    EXPECT_EQ(alert.alert->tag(), ZREncounterUserViewController::kReportAlertTag);
    alert.tap(pf::localizedString("CANCEL"));
    fx.settle(1);
    // A confirmed report puts up the shared indicator at once, as the loop below checks, so its
    // absence shows that no report was started.
    EXPECT_EQ(ZRViewController::sharedActivityView(), nullptr);
    // So does Escape.
    fx.driver.tap(*s.screen->reportButton());
    // Draining lets the tap's work finish, so the alert is up to receive the key.
    fx.driver.drain();
    EXPECT_TRUE(fx.driver.pressEscape());
    fx.settle(1);
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_EQ(ZRViewController::sharedActivityView(), nullptr);

    struct Case {
        std::string answer;
        std::string shown;
    };
    const Case cases[] = {
        {reply(0, R"({"successInfo":"Thanks, we will look into it"})"), "Thanks, we will look into it"},
        {reply(2, "{}", "Reported already"), "Reported already"}};
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        fx.appServer.setReply(ZRCommand::Report, c.answer);
        fx.driver.tap(*s.screen->reportButton());
        fx.driver.alert().tap(pf::localizedString("OK"));
        // The indicator has to be there directly after OK, before the server has answered.
        ASSERT_NE(ZRViewController::sharedActivityView(), nullptr);
        ++count;
        // The text may appear in whichever view the indicator uses, so the whole tree is searched
        // for a view that shows exactly this text, the success text in one case and the error text
        // in the other.
        ASSERT_TRUE(fx.waitForServers(
            [&] {
                return !fx.driver.findAll([&](const pf::UIView& v) { return pf::UIDriver::visibleText(v) == c.shown; })
                            .empty();
            },
            30));
        const auto frames = fx.appServer.frames(ZRCommand::Report);
        // In the first case the count is 1, which also proves that neither Cancel nor Escape sent
        // a report earlier.
        ASSERT_EQ(frames.size(), count);
        moretest::expectNumbers(frames.back(), {{"reportId", kSeededUserId}, {"type", 1}});
        // The indicator stays up for a while with the server's text and then closes on its own,
        // within these three seconds.
        fx.settle(3);
        EXPECT_EQ(ZRViewController::sharedActivityView(), nullptr);
    }
    EXPECT_TRUE(s.screen->isShowingUser());
    EXPECT_EQ(fx.navigation->topViewController(), s.screen.get());
}

TEST(ZREncounterUserViewController, TheGenderMenuWritesTheValueTheNextSearchSends) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Encounter s(fx, 1);
    s.showResult();
    const auto card = s.gender; // the video card's hold on the value

    fx.driver.tap(*s.moreButton());
    fx.settle();
    auto menu = ZRPopupMenu::currentPopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->menuItems().size(), 3u);
    // The menu opens on the entry for the current gender: value 1 selects index 1. Choosing the
    // button at index 2 then writes 2.
    EXPECT_EQ(menu->selectedIndex(), 1u);
    fx.driver.tap(*menu->popupMenuView()->buttons()[2]);
    fx.settle();
    EXPECT_EQ(*card, 2u);
    // Nothing reloads.
    EXPECT_EQ(s.searches().size(), 1u);

    // The three actions are called through member pointers, and each must write its value through
    // the shared pointer, where the other holder sees it.
    for (const auto& [choose, value] : {std::pair{&ZREncounterUserViewController::onAllGenders, 0u},
                                        std::pair{&ZREncounterUserViewController::onMale, 1u},
                                        std::pair{&ZREncounterUserViewController::onFemale, 2u}}) {
        ((*s.screen).*choose)();
        EXPECT_EQ(*card, value);
    }
    *card = 0;
    // The value was set to 0 from outside the screen just before this tap, so the search has to
    // read the shared number when it is sent and not a copy made earlier.
    fx.driver.tap(*s.screen->againButton());
    ASSERT_TRUE(fx.waitForServers([&] { return s.searches().size() == 2; }, 30));
    expectSearchBody(s.searches()[1], 0);
    // The first body still carries the gender 1 that was current when it went out.
    expectSearchBody(s.searches()[0], 1);
}

} // namespace
