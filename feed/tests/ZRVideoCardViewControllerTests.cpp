// The personal video card on the demo seed: the charm request, the add button or the card, the help overlay, the
// pick list and the picker's recording becoming the personal video, deletion, the seek button and the gender menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/ZRNavigationController.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/chat/ZRMessage.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRMovie.h"
#include "core/packets/ZRCommand.h"
#include "core/services/ZRCoreServices.h"
#include "feed/discovery/discover/ZRVideoCardViewController.h"
#include "feed/discovery/encounter/ZREncounterUserViewController.h"
#include "feed/tests/MoreTestKit.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/ServerGate.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITabBarController.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "social/pick/ZRMyPersonalVideoListViewController.h"
#include "widgets/controls/UIRightIconButton.h"
#include "widgets/controls/ZRPopupMenu.h"
#include "widgets/controls/ZRSnapshotView.h"
#include "widgets/views/MMRadialProgressView.h"

namespace {

using apptest::ShellScreenFixture;

// Path of the clip on the picture server. CardTest routes it there, and the tests build the full
// address with pictureServer.url(kVideo).
constexpr const char* kVideo = "/v/clip1.mp4";

// The response goes in as raw JSON, without quoting or escaping, so a caller can pass a value of
// the wrong type on purpose: reply(0, "[1,2]") gives an accepted header with an array as the
// response. Status 0 stands for accepted in these tests, and the other statuses used here for a
// refusal. With no second argument the response is an empty object.
std::string reply(int status, const std::string& response = "{}") {
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":""},"response":)" + response +
           "}";
}

// A charm reply that leaves the user without a personal video.
const std::string kCharmWithoutVideo = reply(0, R"({"userInfo":{"charmValue":3}})");

// The user is read from the core services at each call, so a value set through me() is what the
// screen finds on its next reloadViews().
std::shared_ptr<ZRClientUser> me() {
    return ZRCoreServices::currentUser();
}

// No user, no address and an empty address all count as having no video. The empty case matters
// because one upload test takes the video away by setting an empty string.
bool hasVideo() {
    auto user = me();
    return user && user->videoURL() && !user->videoURL()->empty();
}

// Takes any object rather than a number, so a test can also store text or a dictionary under the
// key and see how the screen reads it.
void storeHelpPage(const pf::Id& value) {
    pf::UserDefaults::standard()->setObject(value, ZRVideoCardViewController::kHelpPageKey);
    pf::UserDefaults::standard()->synchronize();
}

// The help page as written to the defaults file.
long long storedHelpPage() {
    // The shared defaults object is dropped before the read, so the number comes from what was
    // saved and not from a value still held in memory.
    pf::UserDefaults::resetStandard();
    return pf::UserDefaults::standard()->integerForKey(ZRVideoCardViewController::kHelpPageKey);
}

// The screen height the app's globals report, for one test.
struct ScreenHeight {
    // The old bounds are copied in the initialiser list, before the body overwrites the global.
    // Create this before the screen, which takes its layout from gScreenBounds, and let it outlive
    // the checks that read the global again.
    explicit ScreenHeight(pf::CGFloat height) : saved(gScreenBounds) {
        gScreenBounds = pf::CGRectMake(0, 0, 320, height);
    }
    // The destructor puts the bounds back even when an ASSERT leaves the test early, so one test's
    // height can't leak into the next.
    ~ScreenHeight() { gScreenBounds = saved; }
    pf::CGRect saved;
};

// Whether a view shows the text (the shared indicator's last message, an alert's title...).
bool showsText(ShellScreenFixture& fx, const std::string& key) {
    // The key is localised first and then compared with the whole text of each label. Other kinds
    // of view fail the cast and are passed over. One match anywhere is enough, so this tells that
    // a text is shown but not where.
    return !fx.driver
                .findAll([&](const pf::UIView& view) {
                    auto* label = dynamic_cast<const pf::UILabel*>(&view);
                    return label && label->text() == pf::localizedString(key);
                })
                .empty();
}

// The demo seed's app and media servers; the media server also answers the cloud's video frame requests
// ("<video>?vframe/...") with the clip's own snapshot picture.
struct CardTest {
    // Without a charmReply the seed's own answer stays in force, and that one brings a personal
    // video. The default reply leaves the user without one. Everything is set here because the
    // screen sends its charm request as soon as it is created, so replies and the stored help page
    // must be in place first.
    explicit CardTest(std::optional<std::string> charmReply = kCharmWithoutVideo, bool help = false)
        : fx(ShellScreenFixture::AppData::DemoSeed) {
        auto files = apptest::DemoSeed::mediaHandler(apptest::DemoSeed::mediaFolder());
        // The file handler is captured by value, as the route goes on using it after this
        // constructor has returned.
        fx.pictureServer.route("GET", kVideo, [files](const pf::FakeHttpServer::Request& request) {
            // The target is searched because it carries the query. A plain request for the clip
            // goes to the file handler unchanged.
            if (request.target.find("vframe") == std::string::npos) {
                return files(request);
            }
            // The request is const, so a copy is redirected. Path and target are both replaced,
            // which also drops the query: "/v/clip1.mp4?vframe/..." is answered as "/v/clip1.jpg".
            auto picture = request;
            picture.path = "/v/clip1.jpg";
            picture.target = picture.path;
            return files(picture);
        });
        if (charmReply) {
            fx.appServer.setReply(ZRCommand::GetCharm, *charmReply);
        }
        if (!help) {
            // The help has pages 0 and 1, so a stored 2 means it is over. Tests that aren't about
            // the help start this way, as its window would otherwise cover the screen and take the
            // taps.
            storeHelpPage(pf::num(2));
        }
    }

    // A new screen, shown as the navigation's root, with the charm's answer in.
    std::shared_ptr<ZRVideoCardViewController> open() {
        // Creation already sends the charm request, show() then puts the screen up, and the wait
        // ends when the answer has been handled. A test that needs another reply or user must
        // therefore set it before calling open().
        auto screen = pf::UIViewController::create<ZRVideoCardViewController>();
        fx.show(screen);
        // EXPECT is used because a gtest ASSERT returns without a value and can't stand in a
        // function that returns the screen.
        EXPECT_TRUE(fx.waitForServers([&] { return !screen->isCharmRequestPending(); }, 30));
        fx.settle(1);
        return screen;
    }

    // Counts the command's frames since the server started and accepts more than asked for. A test
    // that must rule out a repeated request checks the exact size afterwards.
    bool waitForFrames(std::uint32_t command, std::size_t count) {
        return fx.waitForServers([&] { return fx.appServer.frames(command).size() >= count; }, 30);
    }

    // Gives null when the command was never received, so callers assert on the result before they
    // read its keys.
    std::shared_ptr<pf::Dictionary> lastBody(std::uint32_t command) {
        auto frames = fx.appServer.frames(command);
        return frames.empty() ? nullptr : moretest::bodyOf(frames.back());
    }

    ShellScreenFixture fx;
};

// Each case holds the charm reply back, checks the screen as it stands before any answer, then
// lets the reply go and checks what it changed. Only the accepted, well-formed answer may replace
// the add button with the card.
TEST(ZRVideoCardViewController, AsksForTheCharmAtCreationAndReloadsOnlyOnAnAcceptedReply) {
    struct Case {
        const char* what;
        std::optional<std::string> reply; // none: the seed's (charm 12 and a personal video)
        bool card;
    };
    // The case with a wrong header still carries a userInfo with a url. A card there would mean
    // the response had been used without an accepted status.
    const Case cases[] = {
        {"the seed's answer", std::nullopt, true},
        {"a failure", R"({"response_header":{"status":3,"errorInfo":"busy"}})", false},
        {"a user of the wrong type", reply(0, R"({"userInfo":"x"})"), false},
        {"a response of the wrong type", reply(0, "[1,2]"), false},
        {"a header of the wrong type", R"({"response_header":"ok","response":{"userInfo":{"url":"x"}}})", false},
        {"no JSON", "not json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardTest t(c.reply);
        // Must come before the screen is created, or the answer could arrive before the checks of
        // the waiting state.
        t.fx.appServer.setHoldReplies(true);
        auto screen = pf::UIViewController::create<ZRVideoCardViewController>();
        // The request is awaited before the screen is shown, which proves that creation sends it
        // and not the loading of the view.
        ASSERT_TRUE(t.waitForFrames(ZRCommand::GetCharm, 1));
        const auto frame = t.fx.appServer.frames(ZRCommand::GetCharm)[0];
        // The command has no parameters, so both an empty body and an empty dictionary are
        // accepted.
        if (!frame.body.empty()) {
            auto body = moretest::bodyOf(frame);
            ASSERT_NE(body, nullptr) << frame.body;
            EXPECT_TRUE(body->empty()) << frame.body;
        }
        EXPECT_EQ(screen->title(), pf::localizedString("HAVE_A_LOOK"));
        EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
        // The page is the screen less 64 points at the top: a height of 568 gives 504. The same 64
        // returns as the vertical offset in the layout test.
        EXPECT_EQ(screen->pageHeight(), gScreenBounds.size.height - 64);
        auto right = screen->navigationItem().rightBarButtonItem();
        ASSERT_NE(right, nullptr);
        auto* more = dynamic_cast<pf::UIButton*>(right->customView().get());
        ASSERT_NE(more, nullptr);
        EXPECT_EQ(more->imageForState(pf::UIControlStateNormal), pf::UIImage::imageNamed("buttons/nav_btn_more_1.png"));
        t.fx.show(screen);
        // With the answer still held, even the case that will end with a card starts with the add
        // button.
        EXPECT_NE(screen->addButton(), nullptr);
        EXPECT_TRUE(screen->isCharmRequestPending());

        // Holding is switched off first, so that replies after the held ones go straight out.
        t.fx.appServer.setHoldReplies(false);
        t.fx.appServer.releaseHeldReplies();
        ASSERT_TRUE(t.fx.waitForServers([&] { return !screen->isCharmRequestPending(); }, 30));
        t.fx.settle(1);
        // The card and the add button exclude each other, so both are checked against the same
        // flag, one for being there and one for being gone.
        EXPECT_EQ(screen->foregroundView() != nullptr, c.card);
        EXPECT_EQ(screen->addButton() == nullptr, c.card);
        if (c.card) {
            EXPECT_EQ(screen->charmLabel()->text(), "12" + pf::localizedString("LIKE"));
        }
        // Still one request: showing the screen and handling the answer, good or bad, must not ask
        // again.
        EXPECT_EQ(t.fx.appServer.frames(ZRCommand::GetCharm).size(), 1u);
    }
}

// One screen is checked in both states at each of two heights. It is opened without a video, and
// then the user is given one and reloadViews() swaps the add button for the card.
TEST(ZRVideoCardViewController, LaysOutTheAddButtonOrTheCardAndPlacesTheSeekButtonByScreenHeight) {
    for (const pf::CGFloat height : {568.0f, 480.0f}) {
        SCOPED_TRACE(height);
        CardTest t;
        // Set before open() so that the screen is laid out for this height.
        ScreenHeight screenHeight(height);
        auto screen = t.open();
        ASSERT_FALSE(hasVideo());

        EXPECT_EQ(screen->backgroundView()->frame(), pf::CGRectMake(0, 0, 320, height));
        EXPECT_EQ(screen->backgroundView()->contentMode(), pf::UIViewContentModeTop);
        EXPECT_EQ(screen->backgroundView()->image(), pf::UIImage::imageNamed("discovering/find_bg.png"));
        auto* seek = screen->seekButton();
        ASSERT_NE(seek, nullptr);
        // The button sits below the card's bottom at 64 + 350 = 414, moved down by half of what
        // the height has over 456. A height of 568 gives 414 + 56 = 470, and 480 gives 414 + 12 =
        // 426.
        EXPECT_EQ(seek->frame(), pf::CGRectMake(37, 64 + 350 + (height - 456) / 2, 246, 43));
        EXPECT_EQ(seek->titleForState(pf::UIControlStateNormal), pf::localizedString("HAVE_A_LOOK") + " ");
        EXPECT_EQ(seek->titleLabel()->font(), pf::UIFont::boldSystemFontOfSize(19));
        EXPECT_EQ(seek->imageForState(pf::UIControlStateHighlighted),
                  pf::UIImage::imageNamed("discovering/find_icon_plane_1.png"));
        EXPECT_EQ(seek->backgroundImageForState(pf::UIControlStateNormal),
                  pf::UIImage::imageNamed("discovering/find_btn_blue_1.png"));

        // Without a personal video: the add button and its prompt.
        auto* add = screen->addButton();
        ASSERT_NE(add, nullptr);
        // Centred across the 320 points: 40 on each side of 240. It reaches from 114 to 354.
        EXPECT_EQ(add->frame(), pf::CGRectMake(40, 64 + 50, 240, 240));
        EXPECT_EQ(add->imageForState(pf::UIControlStateNormal),
                  pf::UIImage::imageNamed("discovering/find_icon_bigadd_1.png"));
        EXPECT_EQ(add->imageForState(pf::UIControlStateHighlighted),
                  pf::UIImage::imageNamed("discovering/find_icon_bigadd_2.png"));
        auto* prompt = screen->promptLabel();
        ASSERT_NE(prompt, nullptr);
        // The prompt runs from 314 to 334, so it lies inside the lower part of the add button's
        // frame and not beneath it.
        EXPECT_EQ(prompt->frame(), pf::CGRectMake(40, 64 + 250, 240, 20));
        EXPECT_EQ(prompt->text(), pf::localizedString("ADD_PERSONAL_VIDEO_PROMPT"));
        EXPECT_EQ(prompt->font(), pf::UIFont::systemFontOfSize(16));
        EXPECT_EQ(prompt->textColor(), gColorTextGray);
        EXPECT_EQ(prompt->textAlignment(), pf::UITextAlignmentCenter);
        EXPECT_EQ(screen->foregroundView(), nullptr);

        // With one: the card, filled from the signed-in user.
        me()->setVideoURL(t.fx.pictureServer.url(kVideo));
        // This frame number comes back below as "offset/2" in the picture request.
        me()->setSnapshotFrame(2);
        me()->setCharm(41);
        screen->reloadViews();
        EXPECT_EQ(screen->addButton(), nullptr);
        EXPECT_EQ(screen->promptLabel(), nullptr);
        auto* card = screen->foregroundView();
        ASSERT_NE(card, nullptr);
        // The card is centred too, 37 + 246 + 37 = 320. It runs from 90 to 90 + 324 = 414, the
        // line from which the seek button's position is counted.
        EXPECT_EQ(card->frame(), pf::CGRectMake(37, 64 + 26, 246, 324));
        EXPECT_TRUE(card->isUserInteractionEnabled());
        EXPECT_EQ(screen->avatarView()->frame(), pf::CGRectMake(8, 8, 30, 30));
        // Half of the 30 point side, which makes the avatar a circle.
        EXPECT_EQ(screen->avatarView()->layer()->cornerRadius(), 15);
        EXPECT_EQ(screen->nameLabel()->frame(), pf::CGRectMake(43, 6, 120, 18));
        EXPECT_EQ(screen->nameLabel()->text(), apptest::DemoSeed::kNickName);
        EXPECT_EQ(screen->nameLabel()->font(), pf::UIFont::boldSystemFontOfSize(16));
        EXPECT_EQ(screen->charmLabel()->frame(), pf::CGRectMake(43, 25, 120, 14));
        EXPECT_EQ(screen->charmLabel()->text(), "41" + pf::localizedString("LIKE"));
        EXPECT_EQ(screen->charmLabel()->font(), pf::UIFont::systemFontOfSize(13));
        // Square, with the same 8 points left on both sides of the 246 point card.
        EXPECT_EQ(screen->snapshotView()->frame(), pf::CGRectMake(8, 46, 230, 230));
        EXPECT_EQ(screen->updateButton()->frame(), pf::CGRectMake(0, 286, 120, 36));
        EXPECT_EQ(screen->updateButton()->titleForState(pf::UIControlStateNormal), " " + pf::localizedString("CHANGE"));
        // The two buttons share the card's width: the first ends at 120, the second starts at 123
        // and ends at the right edge, 246.
        EXPECT_EQ(screen->deleteButton()->frame(), pf::CGRectMake(123, 286, 123, 36));
        EXPECT_EQ(screen->deleteButton()->titleForState(pf::UIControlStateNormal), " " + pf::localizedString("DELETE"));
        EXPECT_EQ(screen->deleteButton()->imageForState(pf::UIControlStateNormal),
                  pf::UIImage::imageNamed("discovering/find_icon_delete_1.png"));
        // The snapshot of the video's frame at 230 points.
        ASSERT_TRUE(t.fx.waitForServers([&] { return screen->snapshotView()->image() != nullptr; }, 30));
        bool asked = false;
        for (const auto& request : t.fx.pictureServer.requests()) {
            // The picture is asked for at twice the view's side in points, 2 x 230 = 460, and at
            // the user's snapshot frame.
            asked = asked || request.target == std::string(kVideo) + "?vframe/png/offset/2/w/460/h/460";
        }
        EXPECT_TRUE(asked);
        // No upload is running, so the buttons are free. The upload tests check the opposite.
        EXPECT_TRUE(screen->updateButton()->isEnabled());
        EXPECT_TRUE(screen->snapshotView()->playButton()->isEnabled());
    }
}

// Walks the help from its first page to its end and reads the stored page after each step. The
// height chooses the folder of the pictures, so both heights are run.
TEST(ZRVideoCardViewController, TheHelpShowsTwoPagesOnceToAUserWithoutAVideo) {
    struct Case {
        pf::CGFloat height;
        const char* folder;
    };
    for (const Case& c : {Case{568, "guide568h"}, Case{480, "guide"}}) {
        SCOPED_TRACE(c.folder);
        // With help set to true nothing is stored beforehand, and the screen starts at page 0.
        CardTest t(kCharmWithoutVideo, true);
        ScreenHeight screenHeight(c.height);
        auto screen = t.open();
        auto* window = screen->helpWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->isHidden());
        EXPECT_EQ(window->windowLevel(), pf::UIWindowLevelStatusBar + 1);
        EXPECT_EQ(window->frame(), gScreenBounds);
        auto* help = screen->helpView();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->frame(), gScreenBounds);
        EXPECT_FLOAT_EQ(help->alpha(), ZRVideoCardViewController::kHelpAlpha);
        const std::string first = std::string(c.folder) + "/teaching_2_1.png";
        // The picture must exist before the comparison below, as two null images would count as
        // equal.
        ASSERT_NE(pf::UIImage::imageNamed(first), nullptr) << first;
        EXPECT_EQ(help->image(), pf::UIImage::imageNamed(first));

        // Held weakly: a help view made again could take the old one's address.
        std::weak_ptr<pf::Object> shownHelp = help->self();
        // The first step calls the method directly. The second is a real tap, which shows that the
        // overlay reacts to touch as well.
        screen->onNextHelp();
        // The step must keep the view and change only its picture.
        ASSERT_EQ(screen->helpView(), shownHelp.lock().get());
        EXPECT_EQ(help->image(), pf::UIImage::imageNamed(std::string(c.folder) + "/teaching_2_2.png"));
        EXPECT_NE(help->image(), nullptr);
        // The page is saved at each step and not just at the end, so help that is broken off goes
        // on where it stopped.
        EXPECT_EQ(storedHelpPage(), 1);

        // Leaving the last page closes the window, releases the view and stores 2, the value that
        // means finished.
        t.fx.driver.tap(pf::CGPointMake(160, 300));
        t.fx.settle();
        EXPECT_EQ(screen->helpWindow(), nullptr);
        EXPECT_EQ(screen->helpView(), nullptr);
        EXPECT_EQ(storedHelpPage(), 2);

        // Passed for good: a new screen shows none.
        auto again = pf::UIViewController::create<ZRVideoCardViewController>();
        t.fx.show(again);
        EXPECT_EQ(again->helpWindow(), nullptr);
    }
}

// Calls viewWillAppear by hand after making the overlay transparent, then moves the clock to just
// before and just after the end of the fade.
TEST(ZRVideoCardViewController, TheHelpFadesInOnAnAnimatedAppearance) {
    CardTest t(kCharmWithoutVideo, true);
    auto screen = t.open();
    auto* help = screen->helpView();
    ASSERT_NE(help, nullptr);
    // open() has already brought the overlay to its final alpha, so it is set to 0 to give the
    // fade something to do.
    help->setAlpha(0);
    screen->viewWillAppear(true);
    // For half a second.
    EXPECT_FLOAT_EQ(help->alpha(), ZRVideoCardViewController::kHelpAlpha);
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*help));
    // Stops 0.05 seconds before the end, where the fade must still run. The next 0.1 seconds carry
    // it 0.05 past the end.
    t.fx.driver.advance(ZRVideoCardViewController::kHelpFadeDuration - 0.05);
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*help));
    t.fx.driver.advance(0.1);
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*help));
    t.fx.settle(1);
    EXPECT_FLOAT_EQ(help->alpha(), ZRVideoCardViewController::kHelpAlpha);
}

// The user has a video before the screen is created, and the charm answer brings one as well, so
// there is no moment at which the help could open.
TEST(ZRVideoCardViewController, AUserWithAVideoNeverSeesTheHelp) {
    CardTest t(std::nullopt, true);
    me()->setVideoURL(t.fx.pictureServer.url(kVideo));
    auto screen = t.open();
    EXPECT_EQ(screen->helpWindow(), nullptr);
    // The help counts as finished though it was never shown, so deleting the video later doesn't
    // bring it up.
    EXPECT_EQ(storedHelpPage(), 2);
}

// Stores a value of each kind and checks which page opens. Anything that isn't a usable number, or
// is below 0, means page 0, and 2 or more means no help.
TEST(ZRVideoCardViewController, AStoredHelpPageThatIsNoPageStartsTheHelpAtItsFirstPage) {
    struct Case {
        const char* what;
        pf::Id stored;
        int page; // -1: no help
    };
    // The large numbers guard against cutting the stored value to 32 bits. 4294967297 is 2 to the
    // power 32 plus 1 and would turn into 1, the second page, while the right result is no help at
    // all.
    const Case cases[] = {
        {"negative", pf::num(-3), 0},       {"far negative", pf::num(-5000000000LL), 0},
        {"text", pf::str("many"), 0},       {"a dictionary", pf::dict({{"page", pf::num(1)}}), 0},
        {"the second page", pf::num(1), 1}, {"the second page as text", pf::str("1"), 1},
        {"done", pf::num(2), -1},           {"beyond", pf::num(4294967297LL), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardTest t(kCharmWithoutVideo, true);
        // Written after CardTest is built and before open(), since the stored page has to be there
        // when the screen decides about its help.
        storeHelpPage(c.stored);
        auto screen = t.open();
        if (c.page < 0) {
            EXPECT_EQ(screen->helpWindow(), nullptr);
            // There is no help view to look at in these cases, so the page and picture checks
            // below are skipped.
            continue;
        }
        ASSERT_NE(screen->helpView(), nullptr);
        EXPECT_EQ(screen->currentHelpPage(), c.page);
        // Pages count from 0 but the picture names from 1, so page 1 shows "teaching_2_2.png".
        EXPECT_EQ(screen->helpView()->image(),
                  pf::UIImage::imageNamed("guide568h/teaching_2_" + std::to_string(c.page + 1) + ".png"));
    }
}

// The overlay is asserted first, so the comparison runs only with the help up. The user has no
// video, which leaves the add button underneath.
TEST(ZRVideoCardViewController, ShowsTheAddButtonUnderItsFirstHelpPage) {
    CardTest t(kCharmWithoutVideo, true);
    auto screen = t.open();
    ASSERT_NE(screen->helpWindow(), nullptr);
    moretest::expectScreen(t.fx, "video_card_help");
}

// ---- the pick list

struct TabbedCard : CardTest {
    // Puts the screen inside a navigation stack within a tab bar controller, in place of the
    // fixture's own navigation. The action sheet is expected in the tab bar controller's view and
    // the pick list over the stack, so both containers are needed.
    explicit TabbedCard(std::optional<std::string> charmReply = kCharmWithoutVideo) : CardTest(std::move(charmReply)) {
        stack = pf::UIViewController::create<pf::UINavigationController>();
        // A root screen lies below, so the card is pushed as the second one.
        stack->setViewControllers({apptest::StandInScreen::make("KMMineViewController")});
        tabs = pf::UIViewController::create<pf::UITabBarController>();
        tabs->setViewControllers({stack});
        fx.window->setRootViewController(tabs);
        fx.settle();
        // Created only now, when the base class has set the replies, because creation sends the
        // charm request.
        screen = pf::UIViewController::create<ZRVideoCardViewController>();
        stack->pushViewController(screen, false);
        EXPECT_TRUE(fx.waitForServers([&] { return !screen->isCharmRequestPending(); }, 30));
        fx.settle(1);
    }
    // Runs before CardTest and its fixture are destroyed. It first lets messages and animations
    // run out, then empties the stack and releases the screen, and at last gives the window its
    // own navigation back as root.
    ~TabbedCard() {
        fx.settle(3);
        stack->setViewControllers({}, false);
        screen.reset();
        fx.window->setRootViewController(fx.navigation);
        fx.settle();
    }
    // Posts the notification the screen listens to for a choice from the pick list, so no list has
    // to be filled or tapped. Any object can be sent, also one that isn't a movie.
    static void choose(const pf::Id& movie) {
        pf::NotificationCenter::defaultCenter().postNotification(kMyPersonalVideoDidSelect, movie);
    }
    std::shared_ptr<pf::UINavigationController> stack;
    std::shared_ptr<pf::UITabBarController> tabs;
    std::shared_ptr<ZRVideoCardViewController> screen;
};

// Builds the movie from a dictionary. The videoId is the same for every movie and plays no part in
// the request, which carries just the url and the frame.
std::shared_ptr<ZRMovie> movie(const std::string& url, int frame) {
    return ZRMovie::initWithDictionary(
        pf::dict({{"videoId", pf::num(77)}, {"url", pf::str(url)}, {"frame", pf::num(frame)}}));
}

// Follows the whole road: cancel, open the list, send useless choices, then a good one followed by
// a second while the first waits. Each stretch checks how many upload requests went out.
TEST(ZRVideoCardViewController, HistoryRecordPresentsThePickListWhoseChoiceIsSentOnce) {
    TabbedCard t;
    auto& fx = t.fx;
    ASSERT_NE(t.screen->addButton(), nullptr);
    fx.driver.tap(*t.screen->addButton());
    fx.settle(1);
    auto sheet = fx.driver.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet.sheet->superview(), t.tabs->view().get());
    EXPECT_EQ(sheet.sheet->title(), pf::localizedString("NEW_VIDEO"));
    ASSERT_EQ(sheet.sheet->numberOfButtons(), 2);
    EXPECT_EQ(sheet.sheet->buttonTitleAtIndex(0), pf::localizedString("HISTORY_RECORD"));
    EXPECT_EQ(sheet.sheet->buttonTitleAtIndex(1), pf::localizedString("CANCEL"));
    sheet.tap(pf::localizedString("CANCEL"));
    fx.settle(1);
    // Cancel closes the sheet without presenting anything.
    EXPECT_EQ(t.stack->presentedViewController(), nullptr);
    // Until the pick list was shown, a choice means nothing here.
    TabbedCard::choose(movie(fx.pictureServer.url("/v/clip2.mp4"), 3));
    fx.settle(1);
    // That no request was sent can be told only when one already on its way would have come in, so
    // the settling and the fence come before the check.
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::UploadPersonalVideo).empty());

    fx.driver.tap(*t.screen->addButton());
    fx.settle(1);
    fx.driver.sheet().tap(pf::localizedString("HISTORY_RECORD"));
    fx.settle(1);
    auto* presented = dynamic_cast<ZRNavigationController*>(t.stack->presentedViewController());
    ASSERT_NE(presented, nullptr);
    ASSERT_EQ(presented->viewControllers().size(), 1u);
    EXPECT_NE(dynamic_cast<ZRMyPersonalVideoListViewController*>(presented->viewControllers()[0].get()), nullptr);
    // Showing the list is what makes the screen react to choices. It stays so after the list is
    // dismissed, and the choices below rely on that.
    presented->dismissViewControllerAnimated(false);
    fx.settle(1);

    // Not a movie, or a movie without its address: nothing.
    for (const pf::Id& notMovie : {pf::Id(), pf::Id(pf::str("clip")), pf::Id(movie("", 1))}) {
        // Goes through null, a string and a movie with an empty address. Each must be dropped
        // before a request, an activity message or a change to the user.
        TabbedCard::choose(notMovie);
    }
    fx.settle(1);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::UploadPersonalVideo).empty());
    EXPECT_EQ(ZRViewController::sharedActivityView(), nullptr);
    EXPECT_FALSE(hasVideo());

    // Chosen twice before the answer: one request.
    const std::string url = fx.pictureServer.url("/v/clip2.mp4");
    fx.appServer.setReply(ZRCommand::UploadPersonalVideo, reply(0));
    // The reply is held so that the first request is still pending when the second choice arrives.
    fx.appServer.setHoldReplies(true);
    TabbedCard::choose(movie(url, 3));
    ASSERT_TRUE(t.waitForFrames(ZRCommand::UploadPersonalVideo, 1));
    fx.settle(1);
    EXPECT_TRUE(showsText(fx, "UPDATING"));
    // Has another address and another frame than the first choice, so the body below tells which
    // of the two was sent.
    TabbedCard::choose(movie(fx.pictureServer.url("/v/clip3.mp4"), 5));
    fx.settle(1);
    ASSERT_TRUE(fx.fence(0));
    ASSERT_EQ(fx.appServer.frames(ZRCommand::UploadPersonalVideo).size(), 1u);
    auto body = t.lastBody(ZRCommand::UploadPersonalVideo);
    ASSERT_NE(body, nullptr);
    // Exactly the two keys, url and frame, and nothing else of the movie.
    EXPECT_EQ(body->count(), 2u);
    EXPECT_EQ(pf::stringValue(body->objectForKey("url")), url);
    EXPECT_EQ(pf::intValue(body->objectForKey("frame")), 3);
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return !t.screen->isUploadRequestPending(); }, 30));
    EXPECT_TRUE(showsText(fx, "UPDATE_SUCCEEDED"));
    // The user takes the values of the choice that was sent, once the server has accepted it.
    EXPECT_EQ(me()->videoURL(), url);
    EXPECT_EQ(me()->snapshotFrame(), 3u);
    EXPECT_NE(t.screen->foregroundView(), nullptr);
    EXPECT_EQ(t.screen->addButton(), nullptr);
    // Saved with the signed-in user.
    auto saved =
        pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(ZRClient::authorizationFilePath()));
    // Read from the authorization file and not from memory, so the change is known to have been
    // written out.
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(pf::stringValue(saved->objectForKey("url")), url);
    EXPECT_EQ(pf::intValue(saved->objectForKey("frame")), 3);
    // Checked again after the answer: the second choice was dropped and not kept for later.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::UploadPersonalVideo).size(), 1u);
}

// Changes an existing video and checks both the message and the user. The header's status alone
// decides, which is why an accepted reply counts even when its response is an array.
TEST(ZRVideoCardViewController, TheChangeRequestSavesTheUserOnlyWhenAccepted) {
    struct Case {
        const char* what;
        std::string reply;
        bool accepted;
    };
    const Case cases[] = {
        {"accepted", reply(0), true}, {"accepted with a response of the wrong type", reply(0, "[1]"), true},
        {"refused", reply(5), false}, {"a header of the wrong type", R"({"response_header":[0],"response":{}})", false},
        {"no JSON", "{", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Uses the seed's charm answer, because the change button exists only on the card.
        TabbedCard t(std::nullopt);
        auto& fx = t.fx;
        ASSERT_TRUE(hasVideo());
        // The address is copied, since the comparison for a refused change needs the value from
        // before the request.
        const auto before = *me()->videoURL();
        fx.driver.tap(*t.screen->updateButton());
        fx.settle(1);
        EXPECT_EQ(fx.driver.sheet().sheet->title(), pf::localizedString("UPDATE_VIDEO"));
        fx.driver.sheet().tap(pf::localizedString("HISTORY_RECORD"));
        fx.settle(1);
        // The list has to be presented once before a choice counts. It is then closed, and the
        // choice is posted by hand.
        t.stack->presentedViewController()->dismissViewControllerAnimated(false);
        fx.settle(1);

        fx.appServer.setReply(ZRCommand::UploadPersonalVideo, c.reply);
        const std::string url = fx.pictureServer.url("/v/clip4.mp4");
        TabbedCard::choose(movie(url, 6));
        ASSERT_TRUE(fx.waitForServers([&] { return !t.screen->isUploadRequestPending(); }, 30));
        EXPECT_TRUE(showsText(fx, c.accepted ? "UPDATE_SUCCEEDED" : "UPDATE_FAILED"));
        EXPECT_EQ(me()->videoURL(), c.accepted ? url : before);
        // A refused change leaves the address and the frame as they were, here the seed's frame 1.
        // The two must change together, as the frame belongs to its own video.
        EXPECT_EQ(me()->snapshotFrame(), c.accepted ? 6u : 1u);
        EXPECT_NE(t.screen->foregroundView(), nullptr);
    }
}

// ---- deletion

TEST(ZRVideoCardViewController, DeletionAsksFirstAndKeepsTheCardWhenRefused) {
    // Each case first backs out twice, by the Cancel button and by Escape, and only then confirms.
    // A case tells how the server answers the one request that follows.
    struct Case {
        const char* what;
        std::string reply;
        bool deleted;
    };
    const Case cases[] = {
        {"accepted", reply(0), true},
        {"refused", reply(4), false},
        {"no JSON", "nope", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardTest t(std::nullopt);
        auto screen = t.open();
        ASSERT_NE(screen->deleteButton(), nullptr);
        t.fx.appServer.setReply(ZRCommand::DeletePersonalVideo, c.reply);

        t.fx.driver.tap(*screen->deleteButton());
        t.fx.settle(1);
        auto alert = t.fx.driver.alert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert.alert->title(), pf::localizedString("DELETE_VIDEO"));
        EXPECT_EQ(alert.alert->message(), pf::localizedString("DELETE_PERSONAL_VIDEO_PROMPT"));
        EXPECT_EQ(alert.alert->buttonTitleAtIndex(0), pf::localizedString("CANCEL"));
        EXPECT_EQ(alert.alert->buttonTitleAtIndex(1), pf::localizedString("OK"));
        alert.tap(pf::localizedString("CANCEL"));
        t.fx.settle(1);
        // Escape takes Cancel as well.
        t.fx.driver.tap(*screen->deleteButton());
        t.fx.settle(1);
        EXPECT_TRUE(t.fx.driver.pressEscape());
        t.fx.settle(1);
        EXPECT_FALSE(pf::UIAlertView::frontAlert());
        ASSERT_TRUE(t.fx.fence(0));
        // Covers both ways of backing out at once: neither may have sent anything.
        EXPECT_TRUE(t.fx.appServer.frames(ZRCommand::DeletePersonalVideo).empty());

        t.fx.driver.tap(*screen->deleteButton());
        t.fx.settle(1);
        t.fx.driver.alert().tap(pf::localizedString("OK"));
        ASSERT_TRUE(t.waitForFrames(ZRCommand::DeletePersonalVideo, 1));
        // The pending flag falls when the answer has been handled, so the message and the user are
        // final from here on.
        ASSERT_TRUE(t.fx.waitForServers([&] { return !screen->isDeleteRequestPending(); }, 30));
        EXPECT_TRUE(showsText(t.fx, c.deleted ? "DELETE_SUCCEEDED" : "DELETE_FAILED"));
        EXPECT_EQ(hasVideo(), !c.deleted);
        EXPECT_EQ(screen->foregroundView() != nullptr, !c.deleted);
        EXPECT_EQ(screen->addButton() != nullptr, c.deleted);
        if (c.deleted) {
            // The frame goes back to 0 together with the address, so no frame of the deleted video
            // is left behind.
            EXPECT_EQ(me()->snapshotFrame(), 0u);
        }
        t.fx.settle(3);
        ASSERT_TRUE(t.fx.fence(0));
        // Counted after a further wait, so a late second request would show up too.
        EXPECT_EQ(t.fx.appServer.frames(ZRCommand::DeletePersonalVideo).size(), 1u);
    }
}

// ---- a recording from the video picker

class CardUpload : public ::testing::Test {
protected:
    // Installs the upload server. It notes the key of each upload, waits at the gate, and then
    // either fails or repeats the key in its answer. The gate starts closed, which lets a test
    // look at the screen in the middle of an upload.
    void SetUp() override {
        t.fx.pictureServer.route("POST", "/", [this](const pf::FakeHttpServer::Request& request) {
            // The key is a field of the multipart form: its name, a blank line, then the value up
            // to the next line end. An upload without this field is still counted, with an empty
            // key.
            const std::string marker = "name=\"key\"\r\n\r\n";
            std::string key;
            if (const auto at = request.body.find(marker); at != std::string::npos) {
                // The length is the line end less the start of the value. The marker has 14
                // characters, so with the marker at 100 and the line end at 130 the key starts at
                // 114 and is 130 - 100 - 14 = 16 long.
                key = request.body.substr(at + marker.size(),
                                          request.body.find("\r\n", at + marker.size()) - at - marker.size());
            }
            std::shared_ptr<pf::ServerGate> gate;
            bool failing = false;
            {
                // The lock covers just the notes and the copies. Waiting at the gate with it held
                // would block uploads(), which the test calls while the gate is closed.
                std::lock_guard<std::mutex> guard(mutex);
                // Noted before the wait, so a count of 2 means both uploads have arrived though
                // neither has been answered.
                keys.push_back(key);
                gate = this->gate;
                failing = this->failing;
            }
            if (gate) {
                gate->wait();
            }
            if (failing) {
                // The failing flag was read before the gate, so a test has to set it before the
                // upload starts and not just before it opens the gate.
                return pf::FakeHttpServer::Response::text(500, "down");
            }
            return pf::FakeHttpServer::Response::text(200, R"({"hash":"Fq1","key":")" + key + R"("})");
        });
    }
    // Opens the gate also when a test stopped early, as an upload request would otherwise go on
    // waiting for its answer.
    void TearDown() override {
        if (gate) {
            gate->open();
        }
    }

    std::size_t uploads() const {
        std::lock_guard<std::mutex> guard(mutex);
        return keys.size();
    }

    // Hands the picker's result to the screen, the picker presented over it as the road would be.
    void pick(ZRVideoCardViewController& screen, int frame) {
        // The file holds 6000 plain bytes and no real movie, which is enough because here it is
        // only uploaded.
        const std::string path = t.fx.home.tmp() + "/recorded.mp4";
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, std::string(6000, 'v')));
        // Draws a small opaque picture as the cover, since the picker's result carries an image
        // beside the file's path and the frame.
        pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(40, 40), true, 1);
        pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.3, 0.5, 0.7, 1);
        pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, 40, 40));
        auto cover = std::const_pointer_cast<pf::UIImage>(pf::UIGraphicsEndImageContextTakingImage());
        auto picker = ZRVideoPickerController::create();
        ASSERT_NE(picker, nullptr);
        t.fx.navigation->presentViewController(picker, false);
        t.fx.settle(1);
        // Calls the delegate method itself instead of recording. The picker is already presented,
        // so the check below can tell that the screen dismisses it.
        screen.videoPickerControllerDidFinishPickingVideoWithInfo(
            *picker, pf::dict({{"url", pf::str(path)}, {"image", cover}, {"frame", pf::num(frame)}}));
        t.fx.settle(1);
        EXPECT_EQ(t.fx.navigation->presentedViewController(), nullptr);
    }

    // Keeps the seed's answer, so the screen opens with the card. Declared before the two keys
    // that follow, because they take their addresses from its picture server.
    CardTest t{std::nullopt};
    // Sends uploads to the picture server's root, where SetUp answers the POST. The next key makes
    // the same server the base of the private bucket's addresses.
    pf::InfoKey uploadURL{"ZRCloudUploadURL", t.fx.pictureServer.url("/")};
    pf::InfoKey privateBase{ZRMessage::kPrivateBucketBaseKey, t.fx.pictureServer.url("/private/")};
    // Guards keys and failing, which the test and the server's handler both use. It is mutable so
    // that the const uploads() can lock it.
    mutable std::mutex mutex;
    std::vector<std::string> keys;
    // The storage refuses every upload.
    bool failing = false;
    // Uploads are answered once it opens.
    std::shared_ptr<pf::ServerGate> gate = std::make_shared<pf::ServerGate>();
};

// Takes one recording through the held upload, the opened gate, the request to the app server and
// the changed user, in that order.
TEST_F(CardUpload, APickedRecordingGoesToThePrivateBucketThenBecomesThePersonalVideo) {
    t.fx.appServer.setReply(ZRCommand::UploadPersonalVideo, reply(0));
    auto screen = t.open();
    ASSERT_NE(screen->snapshotView(), nullptr);
    pick(*screen, 4);
    auto item = screen->transferItem();
    ASSERT_NE(item, nullptr);
    // A personal video is uploaded privately, with no title and no networks to share to.
    EXPECT_EQ(item->bucketName(), CirroSimpleUploader::kPrivateBucket);
    EXPECT_FALSE(item->title().has_value());
    EXPECT_TRUE(item->snsTypes().empty());
    EXPECT_EQ(item->frame(), 4);
    // Two uploads, the movie and its cover, both now waiting at the gate.
    ASSERT_TRUE(t.fx.waitForServers([&] { return uploads() == 2; }, 30));

    // While it runs: the progress view over the snapshot, the buttons off.
    item->uploadProgressUpdatedPercent(item->fileName(), 0.46f);
    // Both files are set to the same share, so the total is 46% whatever weight each of them has
    // in it.
    item->uploadProgressUpdatedPercent(item->snapshotName(), 0.46f);
    t.fx.settle(1);
    auto* progress = screen->progressView();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->frame().size, pf::CGSizeMake(50, 50));
    const auto* snapshot = screen->snapshotView();
    // The snapshot's centre is given in the card's coordinates and the progress view lies in the
    // screen's view, so it is converted. With the card at (37, 90) and the centre at (123, 161)
    // that is (160, 251).
    EXPECT_EQ(progress->center(), snapshot->superview()->convertPointToView(snapshot->center(), screen->view().get()));
    EXPECT_NEAR(progress->progress(), item->progress(), 1e-6);
    EXPECT_EQ(progress->progressLabel()->text(), "46%");
    for (pf::UIButton* button : {screen->updateButton(), screen->deleteButton(), snapshot->existingPlayButton()}) {
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
    }
    // The app server hears nothing until the storage has both files, or it could be given an
    // address with no movie behind it.
    EXPECT_TRUE(t.fx.appServer.frames(ZRCommand::UploadPersonalVideo).empty());
    moretest::expectScreen(t.fx, "video_card_uploading");

    // The seek button waits for the upload.
    t.fx.driver.tap(*screen->seekButton());
    t.fx.settle(1);
    auto alert = t.fx.driver.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.alert->title(), pf::localizedString("UPLOADING"));
    EXPECT_EQ(alert.alert->message(), pf::localizedString("WAITING_PROMPT"));
    alert.tap(pf::localizedString("OK"));
    t.fx.settle(1);
    // The tap brought the alert and no new screen.
    EXPECT_EQ(t.fx.navigation->viewControllers().size(), 1u);

    // Both files up: command 66 with the private bucket's address of the movie.
    const std::string fileName = item->fileName();
    gate->open();
    ASSERT_TRUE(t.waitForFrames(ZRCommand::UploadPersonalVideo, 1));
    auto body = t.lastBody(ZRCommand::UploadPersonalVideo);
    ASSERT_NE(body, nullptr);
    // The address is the private base followed by the file's name, and the upload must have used
    // the same name as its key. The last check of this test confirms that.
    EXPECT_EQ(pf::stringValue(body->objectForKey("url")), t.fx.pictureServer.url("/private/") + fileName);
    EXPECT_EQ(pf::intValue(body->objectForKey("frame")), 4);
    EXPECT_EQ(screen->transferItem(), nullptr);
    EXPECT_EQ(screen->progressView(), nullptr);
    ASSERT_TRUE(t.fx.waitForServers([&] { return !screen->isUploadRequestPending(); }, 30));
    t.fx.settle(1);
    // The user gets the new video only after the app server's answer, not already when the upload
    // ends.
    EXPECT_EQ(me()->videoURL(), t.fx.pictureServer.url("/private/") + fileName);
    EXPECT_EQ(me()->snapshotFrame(), 4u);
    EXPECT_TRUE(screen->updateButton()->isEnabled());
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The two uploads may arrive in either order, so the name is searched for and not expected
        // at a fixed place.
        EXPECT_NE(std::find(keys.begin(), keys.end(), fileName), keys.end());
    }
}

// The storage refuses both files. The recording is then given up: no request, no change to the
// user, and the add button works again.
TEST_F(CardUpload, AFailedUploadSendsNothingAndFreesTheButtons) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Set under the lock that the handler takes to read it, and before the recording is
        // picked.
        failing = true;
    }
    auto screen = t.open();
    // The seed's user has a video, so an empty address takes it away. The reload then puts the add
    // button in place of the card, and there is no snapshot to centre on.
    me()->setVideoURL(std::string());
    screen->reloadViews();
    pick(*screen, 2);
    ASSERT_NE(screen->transferItem(), nullptr);
    ASSERT_TRUE(t.fx.waitForServers([&] { return uploads() == 2; }, 30));
    // Without a snapshot view the progress view is centred on the add button, which waits.
    ASSERT_NE(screen->progressView(), nullptr);
    EXPECT_EQ(screen->progressView()->center(), screen->addButton()->center());
    EXPECT_FALSE(screen->addButton()->isEnabled());

    gate->open();
    // The screen drops its item after a failure as well, so this is the sign that the upload is
    // over.
    ASSERT_TRUE(t.fx.waitForServers([&] { return screen->transferItem() == nullptr; }, 30));
    t.fx.settle(1);
    EXPECT_EQ(screen->progressView(), nullptr);
    EXPECT_TRUE(screen->addButton()->isEnabled());
    EXPECT_TRUE(t.fx.appServer.frames(ZRCommand::UploadPersonalVideo).empty());
    EXPECT_FALSE(hasVideo());
}

// ---- the seek button and the gender

TEST(ZRVideoCardViewController, TheSeekButtonOpensTheEncounterGameOnlyWithAPersonalVideo) {
    CardTest t;
    apptest::Position position; // the search goes out from the device position
    auto screen = t.open();
    ASSERT_FALSE(hasVideo());
    t.fx.driver.tap(*screen->seekButton());
    t.fx.settle(1);
    auto alert = t.fx.driver.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.alert->title(), pf::localizedString("NO_VIDEO"));
    EXPECT_EQ(alert.alert->message(), pf::localizedString("ADD_PERSONAL_VIDEO_PROMPT"));
    // The alert only informs, so it has a single button and no way on to the game.
    ASSERT_EQ(alert.alert->numberOfButtons(), 1);
    alert.tap(pf::localizedString("OK"));
    t.fx.settle(1);
    EXPECT_EQ(t.fx.navigation->viewControllers().size(), 1u);

    me()->setVideoURL(t.fx.pictureServer.url(kVideo));
    screen->reloadViews();
    // A value chosen here must come out in the search request as "sex": 2.
    screen->setSelectedGender(2);
    t.fx.driver.tap(*screen->seekButton());
    t.fx.settle(2);
    ASSERT_EQ(t.fx.navigation->viewControllers().size(), 2u);
    auto encounter = std::dynamic_pointer_cast<ZREncounterUserViewController>(t.fx.navigation->viewControllers()[1]);
    ASSERT_NE(encounter, nullptr);
    // Compares the pointers and not the numbers: the game must hold the very filter of the card,
    // not a copy.
    EXPECT_EQ(encounter->gender(), screen->gender());
    // Pushed and searching: one search for the card's filter.
    ASSERT_TRUE(t.fx.waitForServers([&] { return !t.fx.appServer.frames(ZRCommand::DiscoverUser).empty(); }, 30));
    const auto searches = t.fx.appServer.frames(ZRCommand::DiscoverUser);
    ASSERT_EQ(searches.size(), 1u);
    auto body = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(searches[0].body));
    ASSERT_NE(body, nullptr) << searches[0].body;
    // The number is asserted before it is read, as a body without "sex" would give null here.
    ASSERT_NE(body->numberForKey("sex"), nullptr) << searches[0].body;
    EXPECT_EQ(body->numberForKey("sex")->intValue(), 2) << searches[0].body;
    // The encounter screen changes the filter the card keeps.
    *encounter->gender() = 1;
    EXPECT_EQ(*screen->gender(), 1u);
}

// Chooses each gender in turn from the popup menu. The menu is opened anew each round and must
// mark the value left by the round before.
TEST(ZRVideoCardViewController, TheGenderMenuSetsTheSharedFilter) {
    CardTest t;
    auto screen = t.open();
    auto* more = dynamic_cast<pf::UIButton*>(screen->navigationItem().rightBarButtonItem()->customView().get());
    ASSERT_NE(more, nullptr);
    // Kept from the start, so the last check of each round shows that the menu writes into this
    // object. Replacing it would cut off an encounter screen that shares it.
    const std::shared_ptr<unsigned> shared = screen->gender();
    for (const unsigned gender : {2u, 0u, 1u}) {
        SCOPED_TRACE(gender);
        const unsigned before = *shared;
        t.fx.driver.tap(*more);
        t.fx.settle();
        auto menu = ZRPopupMenu::currentPopupMenu();
        ASSERT_NE(menu, nullptr);
        auto buttons = menu->popupMenuView()->buttons();
        ASSERT_EQ(buttons.size(), 3u);
        for (unsigned i = 0; i < 3; ++i) {
            // A button's index is its gender value, so exactly one is marked. In the second round
            // the filter is still 2: button 2 is selected, then button 0 is tapped and the filter
            // becomes 0.
            EXPECT_EQ(buttons[i]->isSelected(), i == before) << i;
        }
        t.fx.driver.tap(*buttons[gender]);
        t.fx.settle();
        EXPECT_EQ(*shared, gender);
        EXPECT_EQ(screen->gender(), shared);
    }
}

} // namespace
