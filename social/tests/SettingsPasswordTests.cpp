// The password screen: the three checks in order, the request with the new password's MD5 text, the answers, and
// the table following the keyboard.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRNavigationController.h"
#include "app/testing/LeaveQuestionCheck.h"
#include "core/packets/ZRCommand.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "social/settings/PasswordSettingsViewController.h"
#include "social/tests/SettingsTestKit.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/util/NSString+MD5.h"

namespace {

using apptest::ShellScreenFixture;
using settingstest::bodies;
using settingstest::json;
using settingstest::reply;

// The password as the user types it. The settings store holds only its MD5 text, so the tests
// store the digest and type this.
constexpr const char* kOldPassword = "s3cret!";

// The password screen pushed over a plain root screen, with the digest of the old password stored.
// The root is needed because success is seen by the screen leaving the stack. The recorded frames
// are cleared last, so the tests count only what they cause themselves.
class PasswordTest : public ::testing::Test {
protected:
    PasswordTest() {
        ZRUserDefaultsManager::sharedInstance()->setMyPassword(NSString_MD5::md5String(kOldPassword));
        fx.show(apptest::StandInScreen::make("Root"));
        screen = PasswordSettingsViewController::create();
        fx.navigation->pushViewController(screen, false);
        fx.settle();
        fx.appServer.clearFrames();
    }
    // Types through the keyboard as a user would, adding to what a field already holds; call
    // clear() first when the fields have been used. The focus is left in the confirmation field,
    // which some tests rely on.
    void fill(const std::string& old, const std::string& next, const std::string& confirmation) {
        const std::string texts[3] = {old, next, confirmation};
        for (int i = 0; i < 3; ++i) {
            fx.driver.focus(*screen->textField(i));
            fx.driver.type(texts[i]);
        }
    }
    // Sets the texts directly, without moving the focus or typing anything.
    void clear() {
        for (int i = 0; i < 3; ++i) {
            screen->textField(i)->setText("");
        }
    }
    // The alert in front as "title|message"; empty without one. Dismissed.
    std::string takeAlert() {
        // Lets an alert that is still on its way come up first; otherwise it would be taken for
        // none.
        fx.driver.drain();
        if (!pf::UIAlertView::frontAlert()) {
            // Cannot be confused with an alert, whose text has at least the "|" in it.
            return {};
        }
        auto alert = fx.driver.alert();
        std::string text = alert.alert->title() + "|" + alert.alert->message();
        alert.tap(pf::localizedString("OK"));
        return text;
    }
    std::vector<std::string> texts() const {
        return {screen->textField(0)->text(), screen->textField(1)->text(), screen->textField(2)->text()};
    }
    std::string stored() const { return ZRUserDefaultsManager::sharedInstance()->myPassword().value_or(""); }
    // True as soon as another controller is on top. It compares with the current screen, so a test
    // that opens a new one has to assign it to the member.
    bool popped() const { return fx.navigation->topViewController() != screen.get(); }

    // Declared before the screen, so it is ready when the constructor body uses it, and the test's
    // hold on the screen is released before the fixture goes down.
    ShellScreenFixture fx;
    std::shared_ptr<PasswordSettingsViewController> screen;
};

TEST_F(PasswordTest, TheChecksInOrderStopAtTheFirstFailure) {
    const std::string error = pf::localizedString("ERROR") + "|";
    // The first case breaks all three rules and must report only the old password, which proves
    // the order. The third is confirmed correctly, so only its length of 5 can fail; the fourth
    // has the shortest allowed length, 6, and differs from its confirmation in the last letter.
    struct Case {
        const char* what;
        std::string storedDigest;
        const char* old;
        const char* next;
        const char* confirmation;
        std::string alert;
    } cases[] = {
        {"wrong old, short new", NSString_MD5::md5String(kOldPassword), "nope", "abc", "x",
         error + pf::localizedString("WRONG_OLD_PASSWORD")},
        {"a lower-case stored digest never matches", "0faa776a4381c28bb1940ebee3a11596", kOldPassword, "abcdef",
         "abcdef", error + pf::localizedString("WRONG_OLD_PASSWORD")},
        {"5 characters, even confirmed", NSString_MD5::md5String(kOldPassword), kOldPassword, "abcde", "abcde",
         error + pf::localizedString("NEW_PASSWORD_TOO_SHORT")},
        {"6 characters, not confirmed", NSString_MD5::md5String(kOldPassword), kOldPassword, "abcdef", "abcdeg",
         error + pf::localizedString("NEW_PASSWORD_NOT_MATCHED")},
    };
    // The lower-case case holds the digest of the old password in lower case.
    std::string lower = NSString_MD5::md5String(kOldPassword);
    for (auto& ch : lower) {
        // The cast matters because std::tolower is undefined for negative values, which a plain
        // char can have.
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    // Tied to the position in the table: the lower-case case has to stay second, or another case
    // gets this digest.
    cases[1].storedDigest = lower;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored anew for each case, since the lower-case digest would otherwise stay for the
        // cases after it and make them fail at the old password.
        ZRUserDefaultsManager::sharedInstance()->setMyPassword(c.storedDigest);
        clear();
        fill(c.old, c.next, c.confirmation);
        screen->onDone();
        EXPECT_EQ(takeAlert(), c.alert);
        EXPECT_FALSE(screen->isWaitingForReply());
    }
    fx.settle();
    // The frames are counted only after settling and the fence; counted sooner, a request still on
    // its way would go unnoticed.
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::ModifyPwd).empty());
}

TEST_F(PasswordTest, SixCharactersPassAndOnlyTheUpperCaseDigestIsSentAndStored) {
    fx.appServer.setReply(ZRCommand::ModifyPwd, reply(0));
    fill(kOldPassword, "abcdef", "abcdef");
    fx.driver.tap(*fx.driver.findText(pf::localizedString("SAVE")));
    // Read right after the tap, before the server's answer can close the indicator.
    EXPECT_TRUE(settingstest::waiting());
    ASSERT_TRUE(fx.waitForServers([&] { return popped(); }));
    fx.settle();
    EXPECT_EQ(takeAlert(), "");
    EXPECT_FALSE(settingstest::waiting());
    const std::string digest = NSString_MD5::md5String("abcdef");
    // Written out so that the digest does not rest on the helper alone: it fixes both the value
    // and the upper-case letters, which the comparison with the stored digest depends on.
    EXPECT_EQ(digest, "E80B5017098950FC58AAD83C8C14978E");
    auto sent = bodies(fx, ZRCommand::ModifyPwd);
    ASSERT_EQ(sent.size(), 1u);
    // Compares parsed values, so the order of the keys and the spacing do not matter, but an extra
    // or missing key does.
    EXPECT_TRUE(pf::isEqual(sent[0], json(R"({"userId":7,"pwd":")" + digest + R"("})")))
        << fx.appServer.frames(ZRCommand::ModifyPwd)[0].body;
    const auto frames = fx.appServer.frames(ZRCommand::ModifyPwd);
    // The digest is in upper case and cannot match the lower-case search text, so a hit would be
    // the password itself.
    EXPECT_EQ(frames[0].body.find("abcdef"), std::string::npos) << frames[0].body;
    EXPECT_NE(frames[0].body.find(digest), std::string::npos) << frames[0].body;
    // Looks through all commands since the screen was opened and not only the password request,
    // for the new password as well as the old one.
    for (const auto& frame : fx.appServer.frames()) {
        EXPECT_EQ(frame.body.find("abcdef"), std::string::npos) << "the password in no frame";
        EXPECT_EQ(frame.body.find(kOldPassword), std::string::npos) << "the password in no frame";
    }
    // The new digest is in the store once the server has accepted it; the refusals below show that
    // the old one stays otherwise.
    EXPECT_EQ(stored(), digest);
}

TEST_F(PasswordTest, ARefusalClosesTheIndicatorKeepsTheFieldsAndTheStoredDigest) {
    // The second answer has a text where the status number belongs, an array for the error text
    // and a string for the response. It has to end like a plain refusal: the indicator closes, and
    // it is not taken as success.
    struct Case {
        const char* what;
        std::string reply;
    } cases[] = {
        {"refused", reply(12, "No")},
        {"wrongly typed", R"({"response_header":{"status":"12","errorInfo":[1]},"response":"x"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx.appServer.setReply(ZRCommand::ModifyPwd, c.reply);
        clear();
        fill(kOldPassword, "abcdefg", "abcdefg");
        // Frames add up over the two cases, so the check is for one more than before.
        const auto count = fx.appServer.frames(ZRCommand::ModifyPwd).size();
        screen->onDone();
        ASSERT_TRUE(fx.waitForServers([&] { return !screen->isWaitingForReply(); }));
        fx.settle(5);
        EXPECT_EQ(fx.appServer.frames(ZRCommand::ModifyPwd).size(), count + 1);
        EXPECT_FALSE(settingstest::waiting());
        EXPECT_EQ(takeAlert(), "") << "no message";
        EXPECT_FALSE(popped());
        // The three texts stay as typed, so the user can try again without entering them anew.
        EXPECT_EQ(texts(), (std::vector<std::string>{kOldPassword, "abcdefg", "abcdefg"}));
        EXPECT_EQ(stored(), NSString_MD5::md5String(kOldPassword));
    }
}

// Back with a field filled asks before the passwords typed are dropped; "Save" saves as the button does and the
// screen goes once the change is accepted.
TEST_F(PasswordTest, BackWithAFieldFilledAsksWhetherToSave) {
    // Starts over with an empty screen on the root and assigns it to the fixture's member, because
    // fill(), texts() and popped() work on that member and would otherwise still act on the old
    // screen.
    auto reopen = [&] {
        fx.navigation->popToRootViewControllerAnimated(false);
        screen = PasswordSettingsViewController::create();
        fx.navigation->pushViewController(screen, false);
        fx.settle();
        return screen;
    };
    // The shared check gets the steps that belong to this screen: opening it, filling it, and
    // telling whether the typed texts are still there after staying. The two keys name the
    // question and the button that leaves without saving.
    apptest::checkLeaveQuestion(
        fx, {reopen, [&](pf::UIViewController&) { fill(kOldPassword, "abcdefg", "abcdefg"); },
             [&](pf::UIViewController&) {
                 return texts() == std::vector<std::string>{kOldPassword, "abcdefg", "abcdefg"};
             },
             "PASSWORD_SAVE_PROMPT", "DONT_SAVE", settingstest::goldens(), "settings_password_leave", nullptr});
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::ModifyPwd).empty()) << "nothing sent";
    EXPECT_EQ(stored(), NSString_MD5::md5String(kOldPassword));

    // Only the confirmation typed is typing too; "Save" checks and sends as the button does.
    fx.appServer.setReply(ZRCommand::ModifyPwd, reply(0));
    reopen();
    // Only the last field is filled, so Save stops at the first check, the old password, and the
    // screen stays. It also shows that the question looks at the confirmation and not just at the
    // first two fields.
    fx.driver.focus(*screen->textField(2));
    fx.driver.type("abcdefg");
    apptest::tapNavigationBack(fx, *screen);
    fx.driver.alert().tap(pf::localizedString("SAVE"));
    EXPECT_EQ(takeAlert(), pf::localizedString("ERROR") + "|" + pf::localizedString("WRONG_OLD_PASSWORD"));
    EXPECT_FALSE(popped());
    // The confirmation still holds its text from before, and typing would add to it.
    clear();
    fill(kOldPassword, "abcdefg", "abcdefg");
    apptest::tapNavigationBack(fx, *screen);
    fx.driver.alert().tap(pf::localizedString("SAVE"));
    // The screen leaves only after the server's answer, so this waits instead of checking right
    // after the tap.
    ASSERT_TRUE(fx.waitForServers([&] { return popped(); }));
    EXPECT_EQ(stored(), NSString_MD5::md5String("abcdefg"));
}

TEST_F(PasswordTest, TheReturnKeyChainAndTheTableFollowingTheKeyboard) {
    // Taken once and used throughout: the keyboard changes the table's height, while the page
    // itself keeps its size.
    const pf::CGRect page = screen->bounds();
    // The old field has the focus once the screen has appeared.
    EXPECT_TRUE(screen->textField(0)->isFirstResponder());
    // The first field's focus has already brought up the keyboard, 216 high, and the table has
    // given up just that much.
    EXPECT_EQ(screen->tableView()->frame().size.height, page.size.height - 216);
    EXPECT_EQ(screen->currentEditingRow(), 0);
    fx.driver.type("abc");
    fx.driver.pressReturn();
    EXPECT_TRUE(screen->textField(1)->isFirstResponder());
    EXPECT_EQ(screen->currentEditingRow(), 1);
    // The second field is left empty on purpose: Return moves on whether or not anything was
    // typed.
    fx.driver.pressReturn();
    EXPECT_TRUE(screen->textField(2)->isFirstResponder());
    fx.driver.type("secret");
    fx.settle();
    KM_EXPECT_TEXT_GOLDEN(settingstest::goldens(), "settings_password", fx.driver.describe());
    KM_EXPECT_GOLDEN(settingstest::goldens(), "settings_password@2", pf::Renderer::render(2));
    fx.driver.screenshot("settings_password", 2);

    // A taller keyboard shortens the table; a change below half a point does nothing.
    auto post = [&](pf::CGFloat height) {
        auto info = pf::Dictionary::create(
            {{pf::UIKeyboardBoundsUserInfoKey, pf::Value::valueWithCGRect(pf::CGRectMake(0, 0, 320, height))}});
        pf::NotificationCenter::defaultCenter().postNotification(pf::UIKeyboardWillChangeFrameNotification, nullptr,
                                                                 info);
        fx.settle();
    };
    post(252);
    EXPECT_EQ(screen->keyboardHeight(), 252);
    EXPECT_EQ(screen->tableView()->frame().size.height, page.size.height - 252);
    // A difference of 0.3 is below the half point, so the stored height stays 252 and is not
    // replaced by 252.3.
    post(252.3f);
    EXPECT_EQ(screen->keyboardHeight(), 252);
    // Return on the confirmation ends editing: the whole page again.
    fx.driver.pressReturn();
    fx.settle();
    EXPECT_FALSE(screen->textField(2)->isFirstResponder());
    EXPECT_EQ(screen->tableView()->frame().size.height, page.size.height);
    // The row of the last edited field is kept after editing ends; it does not tell whether a
    // field is active.
    EXPECT_EQ(screen->currentEditingRow(), 2);
    // Without an active field a keyboard change only stores the height.
    post(216);
    EXPECT_EQ(screen->keyboardHeight(), 216);
    EXPECT_EQ(screen->tableView()->frame().size.height, page.size.height);

    // A tap on a field gives it the keyboard; a tap on the table's empty part ends editing.
    fx.driver.tap(*screen->textField(1));
    fx.settle();
    EXPECT_TRUE(screen->textField(1)->isFirstResponder());
    EXPECT_EQ(screen->tableView()->frame().size.height, page.size.height - 216);
    // A point in the middle of the 320 wide page and 200 below its top, beneath the three rows, so
    // the tap meets the table and no field.
    fx.driver.tap(pf::CGPointMake(160, page.origin.y + 200));
    fx.settle();
    EXPECT_FALSE(screen->textField(1)->isFirstResponder());
    EXPECT_EQ(screen->tableView()->frame().size.height, page.size.height);
    // None of the focus changes and keyboard heights has touched the texts, the empty second field
    // included.
    EXPECT_EQ(texts(), (std::vector<std::string>{"abc", "", "secret"}));
}

// The three hints are drawn in the light grey of the app's other placeholders, readable on the dark rows.
TEST_F(PasswordTest, TheHintsShowInTheLightGreyOfTheOtherPlaceholders) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Has to hold before the next two lines read the text and colour through it.
        ASSERT_TRUE(screen->textField(i)->attributedPlaceholder());
        EXPECT_FALSE(screen->textField(i)->attributedPlaceholder()->string.empty());
        EXPECT_EQ(screen->textField(i)->attributedPlaceholder()->foregroundColor, gColorTextLightGray);
    }
}

// Save with two new passwords that differ: the alert holds the keyboard. Typing goes nowhere (the confirmation keeps
// its six characters), Tab and Shift+Tab move no focus, a tap behind it reaches nothing; Return takes its OK, and the
// confirmation has the focus again as it was and takes the keys that follow.
TEST_F(PasswordTest, KeysUnderTheMismatchAlertGoNowhereAndTheConfirmationHasItsFocusBack) {
    // Replaces the digest from the fixture, so the old password passes and the mismatch is the
    // only thing left to report.
    ZRUserDefaultsManager::sharedInstance()->setMyPassword(NSString_MD5::md5String("123456"));
    fill("123456", "abcdef", "abcdeg");
    auto* confirmation = screen->textField(2);
    // Filling ends in the confirmation field, and the rest of the test depends on it having the
    // focus when the alert comes up.
    ASSERT_TRUE(confirmation->isFirstResponder());
    // Kept to compare after the alert: getting the focus back is not enough, the cursor must be
    // where it was.
    const pf::Range selected = confirmation->selectedRange();
    fx.driver.tap(*fx.driver.findText(pf::localizedString("SAVE")));
    ASSERT_TRUE(pf::UIAlertView::frontAlert());
    EXPECT_EQ(pf::UIAlertView::frontAlert()->message(), pf::localizedString("NEW_PASSWORD_NOT_MATCHED"));
    fx.driver.type("zzz");
    // If this reached the field it would remove the final "g", so the unchanged text below covers
    // deleting as well as typing.
    fx.driver.backspace();
    // Both directions report that no focus was moved; the argument true stands for Shift+Tab.
    EXPECT_FALSE(fx.driver.tab(true));
    EXPECT_FALSE(fx.driver.tab());
    // Converting to no particular view gives window coordinates, which is what a tap at a point
    // needs. The tap lands where the first field lies behind the alert.
    const pf::CGRect old = screen->textField(0)->convertRectToView(screen->textField(0)->bounds(), nullptr);
    fx.driver.tap(pf::CGPointMake(pf::CGRectGetMidX(old), pf::CGRectGetMidY(old)));
    EXPECT_EQ(texts(), (std::vector<std::string>{"123456", "abcdef", "abcdeg"}));
    EXPECT_TRUE(confirmation->isFirstResponder());
    ASSERT_TRUE(pf::UIAlertView::frontAlert()) << "the alert stays until a button is chosen";

    // The key goes to the alert's OK. Had the confirmation field received it, editing would have
    // ended and the focus checks below would fail.
    fx.driver.pressReturn();
    fx.settle();
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_TRUE(confirmation->isFirstResponder());
    EXPECT_EQ(confirmation->selectedRange(), selected);
    EXPECT_FALSE(popped());
    // Backspace and "f" turn "abcdeg" into "abcdef", which works only with the cursor back at the
    // end.
    fx.driver.backspace();
    fx.driver.type("f");
    EXPECT_EQ(texts(), (std::vector<std::string>{"123456", "abcdef", "abcdef"}));
    // The two new passwords match by now, but Save has not been chosen again, so correcting the
    // text must not send anything by itself.
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::ModifyPwd).empty());
}

} // namespace
