// The privacy screen: switches from the stored flags, the save button, the two requests and their answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/ZRNavigationController.h"
#include "core/model/ZRClientUser.h"
#include "core/packets/ZRCommand.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UISwitch.h"
#include "social/settings/PrivacyViewController.h"
#include "social/tests/SettingsTestKit.h"

namespace {

using apptest::ShellScreenFixture;
using settingstest::bodies;
using settingstest::json;
using settingstest::reply;

// Drives the privacy screen through the shell fixture and a scripted app server, and judges it by
// the frames sent, the flags on the signed-in user, the alert shown and whether the screen has
// left the navigation stack. A test opens the screen on known flags, flips switches and saves. The
// flags live on the one current user record, so they have to be stored before the screen is made,
// and each opening resets them for the next. Replies belong in place before the save; a command
// left without one stays unanswered until the test pushes the answer itself.
struct Flags {
    bool block;
    int privacy;
    int moviePrivacy;
    bool operator==(const Flags&) const = default;
};

// Reads the live record anew on each call, so it can be polled inside a wait as well as compared
// with an expected value.
Flags storedFlags() {
    auto user = ZRCoreServices::currentUser();
    return {user->blockStrangerMessage(), user->privacy(), user->moviePrivacy()};
}

void store(const Flags& flags) {
    auto user = ZRCoreServices::currentUser();
    user->setBlockStrangerMessage(flags.block);
    user->setPrivacy(static_cast<std::uint8_t>(flags.privacy));
    user->setMoviePrivacy(static_cast<std::uint8_t>(flags.moviePrivacy));
}

// The privacy screen pushed over a root, the user's flags stored first.
class PrivacyTest : public ::testing::Test {
protected:
    // Can run several times in one test: each call stores the flags again and puts a new screen
    // over a new root.
    void open(const Flags& flags) {
        store(flags);
        fx.show(apptest::StandInScreen::make("Root"));
        privacy = PrivacyViewController::create();
        fx.navigation->pushViewController(privacy, false);
        fx.settle();
        // Frames sent before this point are dropped, so later counts start at zero. Replies
        // scripted before open still answer afterwards.
        fx.appServer.clearFrames();
    }
    // Comparing raw pointers holds good after the pop because the test's own shared pointer keeps
    // the address from being reused.
    bool popped() const { return fx.navigation->topViewController() != privacy.get(); }
    // The order is strangers, privacy, videos. A switch is on while its flag is off, so {false, 1,
    // 0} reads as {true, false, true}.
    std::vector<bool> switches() const {
        return {privacy->acceptStrangerSwitch()->isOn(), privacy->privacySwitch()->isOn(),
                privacy->moviePrivacySwitch()->isOn()};
    }
    void toggle(pf::UISwitch* control) {
        fx.driver.tap(*control);
        fx.driver.drain();
    }
    // The alert in front as its title; empty without one. Dismissed.
    std::string takeAlert() {
        fx.driver.drain();
        if (!pf::UIAlertView::frontAlert()) {
            return {};
        }
        auto alert = fx.driver.alert();
        std::string title = alert.alert->title();
        alert.tap(pf::localizedString("OK"));
        return title;
    }

    // Declared before the screen pointer, so on teardown the test lets go of the screen while the
    // fixture still stands.
    ShellScreenFixture fx;
    std::shared_ptr<PrivacyViewController> privacy;
};

// The rows set no flag, each flag alone, then all three, so two switches wired to each other's
// flag would show up.
TEST_F(PrivacyTest, SwitchesFollowTheStoredFlags) {
    struct Case {
        Flags flags;
        std::vector<bool> on;
    } cases[] = {
        {{false, 0, 0}, {true, true, true}},   {{true, 0, 0}, {false, true, true}},
        {{false, 1, 0}, {true, false, true}},  {{false, 0, 1}, {true, true, false}},
        {{true, 1, 1}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags.block << c.flags.privacy << c.flags.moviePrivacy);
        open(c.flags);
        EXPECT_EQ(switches(), c.on);
        EXPECT_FALSE(privacy->saveItem()->isEnabled());
        // The item carries a custom view, so its own state is not enough: the control inside must
        // be disabled too. The cast relies on that view being a UIControl.
        EXPECT_FALSE(static_cast<pf::UIControl*>(privacy->saveItem()->customView().get())->isEnabled())
            << "the button looks disabled and takes no tap";
    }
    EXPECT_EQ(privacy->title(), pf::localizedString("PRIVACY_SETTINGS"));
}

TEST_F(PrivacyTest, GoldenAndSaveEnabledOnlyWhileASwitchDiffers) {
    // With privacy stored as 1 that switch starts off and the other two on, so the loop below
    // covers a change in both directions.
    open({false, 1, 0});
    KM_EXPECT_TEXT_GOLDEN(settingstest::goldens(), "settings_privacy", fx.driver.describe());
    KM_EXPECT_GOLDEN(settingstest::goldens(), "settings_privacy@2", pf::Renderer::render(2));
    fx.driver.screenshot("settings_privacy", 2);
    for (pf::UISwitch* control :
         {privacy->acceptStrangerSwitch(), privacy->privacySwitch(), privacy->moviePrivacySwitch()}) {
        toggle(control);
        EXPECT_TRUE(privacy->saveItem()->isEnabled());
        toggle(control);
        EXPECT_FALSE(privacy->saveItem()->isEnabled()) << "turned back";
    }
    fx.settle();
    ASSERT_TRUE(fx.fence(0));
    EXPECT_EQ(fx.appServer.frameCount(), 0u);
}

TEST_F(PrivacyTest, TheVideoSwitchAloneSendsBothFieldsAndNoStrangerRequest) {
    // Both commands get an answer, so a stranger request sent by mistake would not hold up the
    // pop; the empty frame list further down is what rules it out.
    fx.appServer.setReply(ZRCommand::SetPrivacy, reply(0));
    fx.appServer.setReply(ZRCommand::BlockStrangerMsg, reply(0));
    open({false, 1, 0});
    toggle(privacy->moviePrivacySwitch());
    privacy->onSave();
    ASSERT_TRUE(fx.waitForServers([&] { return popped(); }));
    fx.settle();
    auto sent = bodies(fx, ZRCommand::SetPrivacy);
    ASSERT_EQ(sent.size(), 1u);
    // The untouched privacy flag travels along with its stored 1. Sent as 0 it would make the
    // hidden user visible.
    EXPECT_TRUE(pf::isEqual(sent[0], json(R"({"invisible":1,"video_invisible":1})")));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::BlockStrangerMsg).empty());
    EXPECT_EQ(storedFlags(), (Flags{false, 1, 1})) << "the hidden user stays hidden";
}

TEST_F(PrivacyTest, BackWithAChangedSwitchAsksWhetherToSave) {
    fx.appServer.setReply(ZRCommand::SetPrivacy, reply(0));
    // Looks the button up through the current screen pointer at each call, because every open
    // replaces the screen.
    auto back = [&] {
        fx.driver.tap(*privacy->navigationItem().leftBarButtonItem()->customView());
        fx.driver.drain();
    };
    // Nothing changed: back leaves at once.
    open({false, 0, 0});
    back();
    fx.settle();
    EXPECT_EQ(pf::UIAlertView::frontAlert(), nullptr);
    EXPECT_TRUE(popped());

    // Changed and not saved: asked; "Don't save" leaves and keeps the stored flags.
    open({false, 0, 0});
    toggle(privacy->privacySwitch());
    back();
    ASSERT_NE(pf::UIAlertView::frontAlert(), nullptr);
    EXPECT_FALSE(popped());
    fx.settle(1);
    KM_EXPECT_TEXT_GOLDEN(settingstest::goldens(), "settings_privacy_leave", fx.driver.describe());
    KM_EXPECT_GOLDEN(settingstest::goldens(), "settings_privacy_leave@2", pf::Renderer::render(2));
    fx.driver.screenshot("settings_privacy_leave", 2);
    {
        auto alert = fx.driver.alert();
        EXPECT_EQ(alert.alert->title(), pf::localizedString("PRIVACY_SAVE_PROMPT"));
        alert.tap(pf::localizedString("DONT_SAVE"));
    }
    fx.settle();
    EXPECT_TRUE(popped());
    // Flipping a switch changes the control alone; the record waits for an accepted save.
    EXPECT_EQ(storedFlags(), (Flags{false, 0, 0}));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::SetPrivacy).empty());

    // "Save" saves as the button does, and the screen goes once the answer is in.
    open({false, 0, 0});
    toggle(privacy->privacySwitch());
    back();
    fx.driver.alert().tap(pf::localizedString("SAVE"));
    ASSERT_TRUE(fx.waitForServers([&] { return popped(); }));
    EXPECT_EQ(storedFlags(), (Flags{false, 1, 0}));
}

TEST_F(PrivacyTest, TheStrangerSwitchSends81AndThePopWaitsForBothAnswers) {
    // The stranger command gets no reply here on purpose, which leaves its request pending after
    // the privacy answer has come in.
    fx.appServer.setReply(ZRCommand::SetPrivacy, reply(0));
    open({false, 0, 0});
    toggle(privacy->acceptStrangerSwitch());
    toggle(privacy->privacySwitch());
    fx.driver.tap(*fx.driver.findText(pf::localizedString("SAVE")));
    // Waits for both facts, the stranger frame received and the privacy value stored. Without them
    // a screen that is still there would prove nothing about waiting.
    ASSERT_TRUE(fx.waitForServers(
        [&] { return fx.appServer.frames(ZRCommand::BlockStrangerMsg).size() == 1 && storedFlags().privacy == 1; }));
    fx.settle();
    EXPECT_FALSE(popped()) << "the stranger answer is still out";
    EXPECT_TRUE(privacy->isWaiting());
    auto blocks = bodies(fx, ZRCommand::BlockStrangerMsg);
    EXPECT_TRUE(pf::isEqual(blocks[0], json(R"({"msg_invisible":true})")));
    EXPECT_TRUE(pf::isEqual(bodies(fx, ZRCommand::SetPrivacy)[0], json(R"({"invisible":1,"video_invisible":0})")));
    // A second save while both are out sends nothing more.
    privacy->onSave();
    fx.settle();
    ASSERT_TRUE(fx.fence(0));
    EXPECT_EQ(fx.appServer.frames(ZRCommand::SetPrivacy).size(), 1u);
    EXPECT_EQ(fx.appServer.frames(ZRCommand::BlockStrangerMsg).size(), 1u);

    // The answer must carry the request id of the received frame to be matched with the pending
    // request.
    ASSERT_TRUE(fx.appServer.push(ZRCommand::BlockStrangerMsg, fx.appServer.frames(ZRCommand::BlockStrangerMsg)[0].rid,
                                  reply(0)));
    ASSERT_TRUE(fx.waitForServers([&] { return popped(); }));
    fx.settle();
    EXPECT_EQ(storedFlags(), (Flags{true, 1, 0}));
    EXPECT_EQ(takeAlert(), "");
}

// A refusal is no success: the screen stays with "SAVE" enabled and shows the server's message; what was accepted
// is kept.
TEST_F(PrivacyTest, ARefusalStaysAndShowsTheMessageWhileAnAcceptedRequestSavesItsValues) {
    // The after field holds the flags once both answers are in. Refused twice, the screen shows
    // the privacy message; a status sent as text still counts as a refusal, a numeric message is
    // shown as text, and an unreadable header falls back to the general error.
    struct Case {
        const char* what;
        std::string privacyReply;
        std::string blockReply;
        Flags after;
        std::string message;
    } cases[] = {
        {"both refused", reply(7, "Try later"), reply(7, "Not now"), {false, 0, 0}, "Try later"},
        {"privacy refused", reply(9, "Busy"), reply(0), {true, 0, 0}, "Busy"},
        {"stranger refused", reply(0), reply(5, "No"), {false, 1, 0}, "No"},
        {"wrongly typed",
         R"({"response_header":{"status":"7","errorInfo":12},"response":[]})",
         reply(0),
         {true, 0, 0},
         "12"},
        {"unreadable",
         R"({"response_header":"bad"})",
         R"({"response_header":[1]})",
         {false, 0, 0},
         pf::localizedString("ERROR")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx.appServer.setReply(ZRCommand::SetPrivacy, c.privacyReply);
        fx.appServer.setReply(ZRCommand::BlockStrangerMsg, c.blockReply);
        open({false, 0, 0});
        toggle(privacy->acceptStrangerSwitch());
        toggle(privacy->privacySwitch());
        privacy->onSave();
        // Waits on the waiting state and not on the pop, since a refused save leaves the screen in
        // place.
        ASSERT_TRUE(fx.waitForServers([&] { return !privacy->isWaiting(); }));
        fx.settle();
        EXPECT_EQ(takeAlert(), c.message);
        EXPECT_FALSE(popped());
        EXPECT_EQ(storedFlags(), c.after);
        // With privacy refused the record is {true, 0, 0}: the stranger switch now agrees with it,
        // but the privacy switch is off against a stored 0, so there is still something to save.
        EXPECT_TRUE(privacy->saveItem()->isEnabled()) << "a switch still differs";
        EXPECT_EQ(switches(), (std::vector<bool>{false, false, true})) << "the switches as the user left them";
    }
}

TEST_F(PrivacyTest, LeavingWhileARequestIsOutHearsNoAnswer) {
    open({false, 0, 0});
    toggle(privacy->moviePrivacySwitch());
    privacy->onSave();
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::SetPrivacy).size() == 1; }));
    // Taken now because the late answer below has to name this request.
    const auto rid = fx.appServer.frames(ZRCommand::SetPrivacy)[0].rid;
    fx.navigation->popViewControllerAnimated(false);
    fx.settle();
    std::weak_ptr<PrivacyViewController> gone = privacy;
    privacy.reset();
    // The pop and the reset drop the two known owners, so expiry shows that the pending request
    // does not keep the screen alive.
    EXPECT_TRUE(gone.expired());
    ASSERT_TRUE(fx.appServer.push(ZRCommand::SetPrivacy, rid, reply(0)));
    // The late answer has to be worked through first, otherwise unchanged flags would say nothing.
    ASSERT_TRUE(fx.waitForAnswers());
    EXPECT_EQ(storedFlags(), (Flags{false, 0, 0})) << "no screen took the values";
}

} // namespace
