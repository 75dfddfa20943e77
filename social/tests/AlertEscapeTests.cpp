// Escape on the alerts of the settings and profile screens that have a cancel button: on a question that guards what
// a person typed or changed it only closes the question (the screen stays with the input, nothing is sent); on the
// others it takes the harmless cancel button. Where the cancel button is Cancel, a touch on it stays as well.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/shell/ZRNavigationController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/packets/ZRCommand.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UISwitch.h"
#include "platform/ui/kit/UITextView.h"
#include "social/about/FeedbackViewController.h"
#include "social/profile/UserSettingsViewController.h"
#include "social/settings/PrivacyViewController.h"
#include "social/settings/SystemSettingViewController.h"
#include "widgets/controls/KMTextField.h"

namespace {

using apptest::ShellScreenFixture;
using apptest::StandInScreen;

// The cases hold string keys; this gives the text that a person sees in the current language.
std::string L(const char* key) {
    return pf::localizedString(key);
}

// The screen pushed over a root and settled, nothing sent yet.
template <class Screen>
std::shared_ptr<Screen> push(ShellScreenFixture& fx) {
    // The root lies underneath so that going back has somewhere to go, and a screen that wrongly
    // closed would no longer be on top. The frames are cleared last, after settling, so requests
    // made while the screen opens do not count as something sent by its alert.
    fx.show(StandInScreen::make("Root"));
    auto screen = Screen::create();
    fx.navigation->pushViewController(screen, false);
    fx.settle(1);
    fx.appServer.clearFrames();
    return screen;
}

// The back button is a bar item with a custom view, so the tap goes to that view. Draining handles
// the tap and brings up the question without waiting any longer.
void tapBack(ShellScreenFixture& fx, pf::UIViewController& screen) {
    fx.driver.tap(*screen.navigationItem().leftBarButtonItem()->customView());
    fx.driver.drain();
}

// Each case raises its alert twice on the same screen, first to press Escape and then to touch
// Cancel, and checks after each that the screen is as it was.
TEST(AlertEscape, EscapeOnAQuestionGuardingInputKeepsItAndOnTheOthersTakesCancel) {
    // Both functions are called more than once, so ask must work again after the alert has been
    // dismissed and unchanged may only look. They hold the screen by shared pointer but the
    // fixture by reference, and so must not outlive the fixture.
    struct Raised {
        std::function<void()> ask;       // brings the alert up
        std::function<void()> unchanged; // checks the screen and its input are as they were
    };
    // The title and cancel fields are string keys, looked up through L when compared.
    // choosesNothing is what the alert must say of Escape: true where it only closes the question,
    // false where it presses the cancel button.
    struct Case {
        const char* name;
        // Opens the screen and changes what its alert guards.
        std::function<Raised(ShellScreenFixture&)> open;
        const char* title;
        const char* cancel;
        bool choosesNothing;
    };
    const Case cases[] = {
        {"feedback",
         [](ShellScreenFixture& fx) {
             auto screen = push<FeedbackViewController>(fx);
             // Typing goes to whatever has the focus, so the text view must be focused first.
             // Without typed text there would be no input for the question to guard.
             fx.driver.focus(*screen->textView());
             fx.driver.type("the feed stutters");
             return Raised{[&fx, screen] { tapBack(fx, *screen); },
                           [&fx, screen] {
                               EXPECT_EQ(fx.navigation->topViewController(), screen.get());
                               EXPECT_EQ(screen->textView()->text(), "the feed stutters");
                               EXPECT_TRUE(fx.appServer.frames(ZRCommand::UserFeedback).empty());
                           }};
         },
         "FEEDBACK_SEND_PROMPT", "CANCEL", true},
        {"edit profile",
         [](ShellScreenFixture& fx) {
             auto screen = push<UserSettingsViewController>(fx);
             fx.driver.focus(*screen->nameTextField());
             screen->nameTextField()->setText("Nora_2");
             return Raised{[&fx, screen] { tapBack(fx, *screen); },
                           [&fx, screen] {
                               EXPECT_EQ(fx.navigation->topViewController(), screen.get());
                               EXPECT_EQ(screen->nameTextField()->text(), "Nora_2");
                               EXPECT_TRUE(fx.appServer.frames(ZRCommand::UpdateUserInfo).empty());
                           }};
         },
         "PROFILE_SAVE_PROMPT", "CANCEL", true},
        {"privacy",
         [](ShellScreenFixture& fx) {
             auto screen = push<PrivacyViewController>(fx);
             // Read before the tap, so the test does not depend on the setting the screen opens
             // with: if it was on, the changed state to be kept is off, and the other way round.
             const bool on = screen->privacySwitch()->isOn();
             fx.driver.tap(*screen->privacySwitch());
             return Raised{[&fx, screen] { tapBack(fx, *screen); },
                           [&fx, screen, on] {
                               EXPECT_EQ(fx.navigation->topViewController(), screen.get());
                               EXPECT_EQ(screen->privacySwitch()->isOn(), !on);
                               // Save still enabled means the change is still pending, not dropped
                               // or already stored.
                               EXPECT_TRUE(screen->saveItem()->isEnabled());
                               EXPECT_TRUE(fx.appServer.frames(ZRCommand::SetPrivacy).empty());
                           }};
         },
         "PRIVACY_SAVE_PROMPT", "CANCEL", true},
        {"sign out",
         [](ShellScreenFixture& fx) {
             auto screen = push<SystemSettingViewController>(fx);
             // Sign-out is started by calling the handler directly, not through a row; the drain
             // lets the alert come up.
             return Raised{[&fx, screen] {
                               screen->onExit();
                               fx.driver.drain();
                           },
                           [&fx, screen] {
                               EXPECT_EQ(fx.navigation->topViewController(), screen.get());
                               // Escape does press the cancel button here, and the proof that this
                               // is harmless is that the session goes on.
                               EXPECT_TRUE(fx.signedIn());
                           }};
         },
         "EXIT_WARNING", "CANCEL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets an application of its own, so input, alerts and frames left by one
        // cannot reach the next.
        ShellScreenFixture fx;
        fx.settle(1);
        // Declared after fx and therefore destroyed before it, which keeps the reference inside
        // the closures valid.
        const Raised raised = c.open(fx);
        raised.ask();
        auto alert = pf::UIAlertView::frontAlert();
        // Stops the test if no alert came up, since the lines below use the pointer.
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), L(c.title));
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), L(c.cancel));
        EXPECT_EQ(alert->escapeChoosesNothing(), c.choosesNothing);
        // The result must be true: the key was taken by something and not ignored.
        EXPECT_TRUE(fx.driver.pressEscape());
        fx.settle(1);
        EXPECT_FALSE(pf::UIAlertView::frontAlert());
        raised.unchanged();
        // Compares the texts shown, not the keys. A case whose cancel button reads differently
        // would skip the touch; the four above all use CANCEL.
        if (L(c.cancel) == L("CANCEL")) {
            SCOPED_TRACE("a touch on Cancel");
            // Asking again also shows that Escape left the guard working: the input still counts
            // as unsaved, so the same question comes back.
            raised.ask();
            fx.driver.alert().tap(L("CANCEL"));
            fx.settle(1);
            EXPECT_FALSE(pf::UIAlertView::frontAlert());
            raised.unchanged();
        }
    }
}

} // namespace
