#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/signin/FindPwdViewController.h"
#include "app/signin/LoginViewController.h"
#include "app/signin/RegisterViewController.h"
#include "app/tests/SignInTestSupport.h"
#include "core/client/ZRClient.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIKeyViewLoop.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/util/NSString+MD5.h"

using apptest::StandInScreen;

namespace {

// Eleven digits. The tests lean on the length: the same number cut to ten is refused, and
// Shift+Tab selects the range {0, 11}.
constexpr const char* kAccount = "13800000001";
// Six characters, the shortest length that gets through; "12345" with five is refused.
constexpr const char* kPassword = "secret";

class LoginTest : public signintest::SignInTest {
protected:
    LoginTest() {
        fx.show(StandInScreen::make("BootViewController"));
        login = LoginViewController::create();
        fx.navigation->pushViewController(login, false);
        fx.settle(1);
    }
    // Sets the text directly, without focus or keyboard; tests of focus and the return key type
    // through fx.driver instead.
    void fill(const std::string& account, const std::string& password) {
        login->accountTextField()->setText(account);
        login->passwordTextField()->setText(password);
    }
    std::shared_ptr<LoginViewController> login;
};

TEST_F(LoginTest, AccountAndPasswordAreCheckedBeforeAnythingIsSent) {
    struct Case {
        const char* account;
        const char* password;
        const char* alert; // the key alerted; null: the sign-in goes out
    };
    // Each row breaks one rule, so the alert can be tied to it. "1380000000" is one digit short
    // and "nick@" has nothing after the sign, both with a good password; the last three rows pair
    // a good account with an empty or five-character password.
    const Case cases[] = {
        {"", "secret", "Not_phone_Or_Email"},
        {"1380000000", "secret", "Not_phone_Or_Email"},
        {"nick@", "secret", "Not_phone_Or_Email"},
        {kAccount, "", "Passwd_length_less_six"},
        {kAccount, "12345", "Passwd_length_less_six"},
        {"nick@example.test", "12345", "Passwd_length_less_six"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " / " + c.password);
        fill(c.account, c.password);
        fx.driver.tap(*login->loginButton());
        EXPECT_EQ(takeAlert(), "|" + pf::localizedString(c.alert));
        EXPECT_FALSE(waiting());
        // The fields keep their text.
        EXPECT_EQ(login->accountTextField()->text(), c.account);
    }
    EXPECT_EQ(frameCount(ZRCommand::Login), 0u);
}

TEST_F(LoginTest, OnlyThePasswordsDigestLeavesTheScreenAndIsStoredOnSuccess) {
    fx.appServer.setReply(ZRCommand::Login, reply(0, "", R"({"userInfo":{"userId":9,"petName":"Nine"}})"));
    // Six characters pass, typed as a user would.
    fx.driver.focus(*login->accountTextField());
    fx.driver.type(kAccount);
    fx.driver.pressReturn();
    EXPECT_TRUE(login->passwordTextField()->isFirstResponder());
    fx.driver.type(kPassword);
    fx.driver.pressReturn();
    EXPECT_FALSE(login->passwordTextField()->isFirstResponder()) << "return in the password only closes the keyboard";
    EXPECT_EQ(frameCount(ZRCommand::Login), 0u);

    fx.driver.tap(*login->loginButton());
    EXPECT_TRUE(waiting());
    auto sent = frames(ZRCommand::Login);
    ASSERT_EQ(sent.size(), 1u);
    const std::string digest = NSString_MD5::md5String(kPassword);
    EXPECT_EQ(sent[0]->textForKey("userName"), kAccount);
    EXPECT_EQ(sent[0]->textForKey("pwd"), digest);
    // The checks above look fields up by key; searching the whole body also catches the plain
    // password under another key.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::Login)[0].body.find(kPassword), std::string::npos);

    // The reply comes in after the tap returns, so the test polls until a root call is recorded.
    // Exactly one loadUI is expected: a second call would make the vectors differ.
    ASSERT_TRUE(waitUntil([&] { return !roots->calls.empty(); }));
    EXPECT_EQ(roots->calls, std::vector<std::string>{"loadUI"});
    EXPECT_TRUE(fx.signedIn());
    pf::UserDefaults::resetStandard();
    auto defaults = pf::UserDefaults::standard();
    EXPECT_EQ(defaults->stringForKey(ZRUserDefaultsManager::kMyAccountKey)->str(), kAccount);
    EXPECT_EQ(defaults->stringForKey(ZRUserDefaultsManager::kMyPasswordKey)->str(), digest);
    fx.settle(2);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(fx.events(), std::vector<std::string>{"USER_LOGIN"});
}

TEST_F(LoginTest, TabMovesFromTheAccountToThePasswordAndShiftTabBack) {
    // The screen's fields in the desktop's Tab order: the account, then the password.
    EXPECT_EQ(pf::keyViewLoop(*fx.window),
              (std::vector<pf::UIView*>{login->accountTextField(), login->passwordTextField()}));
    fx.driver.focus(*login->accountTextField());
    fx.driver.type(kAccount);
    EXPECT_TRUE(fx.driver.tab());
    EXPECT_TRUE(login->passwordTextField()->isFirstResponder());
    fx.driver.type(kPassword);
    EXPECT_EQ(login->accountTextField()->text(), kAccount);
    EXPECT_EQ(login->passwordTextField()->text(), kPassword);
    // Shift+Tab: back in the account field, its text selected to be typed over.
    EXPECT_TRUE(fx.driver.tab(true));
    EXPECT_TRUE(login->accountTextField()->isFirstResponder());
    EXPECT_EQ(login->accountTextField()->selectedRange(), (pf::Range{0, 11}));
    // From the last field Tab goes round to the first.
    EXPECT_TRUE(fx.driver.tab());
    // The first Tab goes from the account to the password, this second one wraps back to the
    // account.
    EXPECT_TRUE(fx.driver.tab());
    EXPECT_TRUE(login->accountTextField()->isFirstResponder());
    fx.settle(1);
}

TEST_F(LoginTest, ARefusedLoginSignsOutAlertsTheServersTextAndCanBeRetried) {
    // setReply stays in force, so this one refusal answers both the first try and the retry.
    fx.appServer.setReply(ZRCommand::Login, reply(1, "Wrong password"));
    fill(kAccount, kPassword);
    fx.driver.tap(*login->loginButton());
    ASSERT_TRUE(waitUntil([] { return pf::UIAlertView::frontAlert() != nullptr; }));
    // Taken before the retry, because an alert still showing would satisfy the second wait at
    // once.
    EXPECT_EQ(takeAlert(), pf::localizedString("LOGIN_FAILED") + "|Wrong password");
    fx.settle(3);
    EXPECT_FALSE(waiting());
    EXPECT_FALSE(fx.client()->authorizationInfo()) << "the held sign-in is dropped";
    EXPECT_TRUE(roots->calls.empty());
    EXPECT_EQ(login->passwordTextField()->text(), kPassword);

    fx.driver.tap(*login->loginButton());
    EXPECT_EQ(frames(ZRCommand::Login, 2).size(), 2u);
    ASSERT_TRUE(waitUntil([] { return pf::UIAlertView::frontAlert() != nullptr; }));
    EXPECT_EQ(takeAlert(), pf::localizedString("LOGIN_FAILED") + "|Wrong password");
}

TEST_F(LoginTest, ALoginTheClientCannotStartEndsTheWaitInsteadOfHoldingEveryTouch) {
    // A sign-in already under way, its reply held back.
    fx.appServer.setHoldReplies(true);
    // Another account occupies the client's sign-in and its reply is kept back, so the tap below
    // cannot start a second one. It is an ASSERT because without this sign-in under way the rest
    // would test the ordinary path.
    ASSERT_TRUE(fx.client()->signInWithAccount(std::string("13800000002"), NSString_MD5::md5String("other1")));
    fill(kAccount, kPassword);
    fx.driver.tap(*login->loginButton());
    EXPECT_EQ(waitingText(), pf::localizedString("LOGIN_FAILED"));
    fx.settle(3);
    EXPECT_FALSE(waiting());
    // Nothing observed: a late reply reaches no one.
    pf::NotificationCenter::defaultCenter().postNotification("kLoginOK");
    pf::NotificationCenter::defaultCenter().postNotification("kLoginFailed");
    fx.driver.drain();
    EXPECT_TRUE(roots->calls.empty());
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    // Holding is switched off after the last check, so the first sign-in's reply cannot land among
    // them.
    fx.appServer.setHoldReplies(false);
}

TEST_F(LoginTest, RegisterReplacesTheLoginScreenAndTheLinkOpensRecovery) {
    EXPECT_EQ(login->title(), pf::localizedString("login"));
    login->onResetPassword();
    fx.settle(1);
    ASSERT_EQ(fx.navigation->viewControllers().size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<FindPwdViewController>(fx.navigation->viewControllers().back()));
    fx.navigation->popViewControllerAnimated(false);
    fx.settle(1);

    login->onRegister();
    fx.settle(1);
    const auto& stack = fx.navigation->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_STREQ(stack[0]->className(), "BootViewController");
    EXPECT_TRUE(std::dynamic_pointer_cast<RegisterViewController>(stack[1]));
}

TEST_F(LoginTest, TheFieldsHintsShowInTheLightGreyOfTheOtherPlaceholders) {
    auto registration = RegisterViewController::create();
    fx.navigation->pushViewController(registration, false);
    fx.settle(1);
    for (KMTextField* field : {login->accountTextField(), login->passwordTextField(), registration->accountTextField(),
                               registration->passwordTextField(), registration->nickNameTextField()}) {
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->attributedPlaceholder());
        EXPECT_FALSE(field->attributedPlaceholder()->string.empty());
        EXPECT_EQ(field->attributedPlaceholder()->foregroundColor, gColorTextLightGray) << field->placeholder();
    }
}

TEST_F(LoginTest, Golden) {
    fx.driver.focus(*login->accountTextField());
    fx.driver.type(kAccount);
    fx.settle(1);
    fx.expectGoldens("LoginScreen");
}

class RecoveryTest : public signintest::SignInTest {
protected:
    RecoveryTest() {
        fx.show(StandInScreen::make("LoginViewController"));
        screen = FindPwdViewController::create();
        fx.navigation->pushViewController(screen, false);
        fx.settle(1);
    }
    std::shared_ptr<FindPwdViewController> screen;
};

TEST_F(RecoveryTest, TheServersAnswerIsTheLastMessageEitherWay) {
    // The screen focuses its field itself; nothing in the test asked for it. The golden test below
    // types without a focus call and relies on this.
    EXPECT_TRUE(screen->accountField()->isFirstResponder());
    screen->accountField()->setText(kAccount);
    screen->doneButton();
    // An account number good enough for login is refused here: recovery wants an e-mail address,
    // and the check runs before a frame is sent.
    EXPECT_EQ(takeAlert(), "|" + pf::localizedString("INVALID_EMAIL_ADDRESS_PROMPT"));
    EXPECT_EQ(frameCount(ZRCommand::RetrievePassword), 0u);

    // Queued replies are used in order: the success answers the first request and the refusal the
    // second.
    fx.appServer.queueReply(ZRCommand::RetrievePassword,
                            reply(0, "", R"({"successInfo":"The password is on its way"})"));
    fx.appServer.queueReply(ZRCommand::RetrievePassword, reply(1, "No such account"));
    screen->accountField()->setText("nick@example.test");
    // Recording starts before the request, so the notification for the first answer is not missed.
    // finalMessages keeps growing, hence the waits for a size of 1 and then 2.
    recordFinalMessages({"kRetrievePasswordOK", "kRetrievePasswordFailed"});
    screen->doneButton();
    EXPECT_TRUE(waiting());
    EXPECT_EQ(frames(ZRCommand::RetrievePassword)[0]->textForKey("userName"), "nick@example.test");
    ASSERT_TRUE(waitUntil([&] { return finalMessages.size() == 1; }));
    fx.settle(3);
    EXPECT_FALSE(waiting());

    screen->doneButton();
    ASSERT_TRUE(waitUntil([&] { return finalMessages.size() == 2; }));
    EXPECT_EQ(finalMessages, (std::vector<std::string>{"The password is on its way", "No such account"}));
    fx.settle(3);
    EXPECT_FALSE(waiting());
    // A refusal ends in the same kind of final message as a success and raises no alert, unlike a
    // refused login.
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_EQ(screen->accountField()->text(), "nick@example.test");
}

TEST_F(RecoveryTest, Golden) {
    fx.driver.type("nick@example.test");
    fx.settle(1);
    fx.expectGoldens("RecoveryScreen");
}

} // namespace
