// The feedback form: its length rules, "SEND", the request (command 30) and its replies, the keyboard layout.
#include <gtest/gtest.h>

#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/packets/ZRCommand.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/about/FeedbackViewController.h"
#include "social/tests/AboutTestKit.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using abouttest::goldens;
using apptest::StandInScreen;

class FeedbackTest : public abouttest::AboutTest {
protected:
    FeedbackTest() {
        // Two screens below, so that a second pop would show.
        fx.show(StandInScreen::make("KMMineViewController"));
        fx.navigation->pushViewController(StandInScreen::make("SystemSettingViewController"), false);
        feedback = FeedbackViewController::create();
        fx.navigation->pushViewController(feedback, false);
        // Settling lets the form take the focus, which the tests rely on when they type without a
        // tap.
        fx.settle(1);
    }
    pf::UITextView& text() { return *feedback->textView(); }
    KMTextField& contact() { return *feedback->textField(); }
    bool sendEnabled() { return feedback->saveItem()->isEnabled(); }
    void tapSend() { fx.driver.tap(*feedback->saveItem()->customView()); }
    std::string body(std::size_t index) {
        auto frames = fx.appServer.frames(ZRCommand::UserFeedback);
        return index < frames.size() ? frames[index].body : std::string();
    }
    std::shared_ptr<FeedbackViewController> feedback;
};

TEST_F(FeedbackTest, TheTextTakesOneParagraphOf200CharactersAndSendFollowsIt) {
    EXPECT_EQ(feedback->title(), pf::localizedString("OPINION_FEEDBACK"));
    EXPECT_TRUE(feedback->hidesBottomBarWhenPushed());
    EXPECT_TRUE(text().isFirstResponder()) << "the text has the focus once the screen shows";
    EXPECT_FALSE(sendEnabled());
    // One "a", 198 "b" and the euro sign make exactly 200 UTF-16 units. The euro sign is three
    // UTF-8 bytes but one unit, so a limit counted in bytes would refuse it.
    fx.driver.type("a");
    EXPECT_TRUE(sendEnabled());
    fx.driver.paste(std::string(198, 'b'));
    fx.driver.type("\xe2\x82\xac"); // the 200th character
    EXPECT_EQ(pf::utf16Length(text().text()), 200u);
    fx.driver.type("c");
    fx.driver.paste("cd");
    EXPECT_EQ(pf::utf16Length(text().text()), 200u) << "the 201st character is refused";
    // The last byte of the euro sign still ends the text, so neither "c" nor "cd" replaced
    // anything.
    EXPECT_EQ(text().text().back(), '\xac');

    // A line break, typed or pasted, is refused and moves the focus to the contact.
    fx.driver.backspace();
    // One unit is free now, so a Return would fit by length (199 + 1 = 200); its refusal below can
    // come only from the line-break rule.
    const std::string before = text().text();
    fx.driver.paste("x\ny");
    EXPECT_EQ(text().text(), before);
    EXPECT_TRUE(contact().isFirstResponder());
    fx.driver.focus(text());
    fx.driver.pressReturn();
    EXPECT_EQ(text().text(), before);
    EXPECT_TRUE(contact().isFirstResponder());

    // Deleting the whole text disables "SEND".
    fx.driver.focus(text());
    // Runs from 199 down to 2, which is 198 deletions and leaves one character; the next backspace
    // then shows the exact step at which "SEND" goes off.
    for (std::size_t i = pf::utf16Length(before); i > 1; --i) {
        fx.driver.backspace();
    }
    EXPECT_TRUE(sendEnabled());
    fx.driver.backspace();
    EXPECT_EQ(text().text(), "");
    EXPECT_FALSE(sendEnabled());
}

TEST_F(FeedbackTest, ComposedTextBeyond200IsCutAHundredthOfASecondLater) {
    fx.driver.paste(std::string(198, 'a'));
    // Marked text is input still being composed. It comes on top of the 198 letters, 198 + 4 =
    // 202, and the limit must let it pass for now.
    fx.driver.markText("xyzw");
    EXPECT_EQ(pf::utf16Length(text().text()), 202u) << "composition passes the change check";
    fx.driver.advance(0.005);
    EXPECT_EQ(pf::utf16Length(text().text()), 202u);
    // The new marked text replaces the old one, so the length becomes 198 + 5 = 203, not 207.
    fx.driver.markText("xyzwv"); // a new change puts the check off again
    // After this step 13 ms have passed since the first change but only 8 since the second, so a
    // timer that was not restarted would have cut the text already.
    fx.driver.advance(0.008);
    EXPECT_EQ(pf::utf16Length(text().text()), 203u);
    // This makes 13 ms since the second change, past the delay: 200 units are kept, the 198
    // letters and "xy".
    fx.driver.advance(0.005);
    EXPECT_EQ(text().text(), std::string(198, 'a') + "xy");
}

// The empty text says what to write, in the light grey of the contact's placeholder; the first key hides it.
TEST_F(FeedbackTest, TheEmptyTextSaysWhatToWrite) {
    fx.settle();
    const std::string hint = pf::localizedString("FEEDBACK_TEXT_PLACE_HOLDER");
    // An untranslated key would come back as itself, so this makes sure that a real text is
    // searched for.
    ASSERT_NE(hint, "FEEDBACK_TEXT_PLACE_HOLDER");
    auto* label = dynamic_cast<pf::UILabel*>(fx.driver.findText(hint));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isDescendantOfView(&text()));
    EXPECT_EQ(label->textColor(), gColorTextLightGray);
    fx.driver.type("a");
    fx.settle();
    // The search goes by visible text, so it holds whether the label is hidden or removed.
    EXPECT_TRUE(fx.driver.findAll([&](const pf::UIView& v) { return pf::UIDriver::visibleText(v) == hint; }).empty());
}

TEST_F(FeedbackTest, TheContactTakes24Characters) {
    fx.driver.focus(contact());
    EXPECT_EQ(contact().placeholder(), pf::localizedString("FEEDBACK_CONTACT_PLACE_HOLDER"));
    ASSERT_TRUE(contact().attributedPlaceholder());
    EXPECT_EQ(contact().attributedPlaceholder()->foregroundColor, gColorTextLightGray) << "seen on the row's tint";
    fx.driver.type(std::string(23, '1'));
    // 23 + 2 = 25 passes the limit of 24, and the paste is dropped rather than cut to the one
    // character that would fit.
    fx.driver.paste("23");
    EXPECT_EQ(contact().text(), std::string(23, '1')) << "a paste past 24 is refused whole";
    fx.driver.type("2");
    EXPECT_EQ(contact().text().size(), 24u);
    fx.driver.type("5");
    EXPECT_EQ(contact().text().size(), 24u) << "the 25th is refused";
    fx.driver.backspace();
    fx.driver.type("x");
    EXPECT_EQ(contact().text(), std::string(23, '1') + "x");
    fx.driver.pressReturn();
    EXPECT_FALSE(contact().isFirstResponder()) << "done ends editing";
}

TEST_F(FeedbackTest, NothingIsSentWithoutBothTextsAndBothGoAsTyped) {
    // What is missing is said, never nothing.
    struct Case {
        const char* text;
        const char* contact;
        const char* said;
    };
    // With both missing the text is asked for first; the contact is named only when the text is
    // there.
    const Case cases[] = {{"", "", "FEEDBACK_TEXT_NEEDED"},
                          {"", "me@example.test", "FEEDBACK_TEXT_NEEDED"},
                          {"Too slow", "", "FEEDBACK_CONTACT_NEEDED"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.contact);
        text().setText(c.text);
        contact().setText(c.contact);
        // The focus is set again in each case, or the later check that it is gone would prove
        // nothing.
        fx.driver.focus(text());
        // onSave is called directly because "SEND" is disabled while the text is empty, so a tap
        // could not reach these cases.
        feedback->onSave();
        fx.driver.drain();
        EXPECT_EQ(waitingText(), pf::localizedString(c.said));
        EXPECT_FALSE(feedback->isSending());
        EXPECT_FALSE(text().isFirstResponder()) << "the keyboard goes in every case";
        EXPECT_EQ(text().text(), c.text);
        fx.settle(3);
        EXPECT_FALSE(waiting());
    }
    EXPECT_EQ(frameCount(ZRCommand::UserFeedback), 0u);

    // Typed as a user would; blanks and case kept.
    fx.appServer.setHoldReplies(true);
    text().setText("");
    contact().setText("");
    fx.driver.focus(text());
    fx.driver.type("  Videos stall\xe2\x80\xa6 ");
    fx.driver.focus(contact());
    fx.driver.type(" QQ 12345 ");
    tapSend();
    // The server holds its reply, so the waiting state lasts long enough to be checked.
    EXPECT_TRUE(waiting());
    EXPECT_TRUE(feedback->isSending());
    EXPECT_FALSE(contact().isFirstResponder());
    auto sent = frames(ZRCommand::UserFeedback);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_NE(sent[0], nullptr);
    auto expected = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(
        R"({"content":"  Videos stall\u2026 ","linkMan":" QQ 12345 "})"));
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(sent[0]->isEqual(*expected)) << body(0);
    fx.appServer.setHoldReplies(false);
}

TEST_F(FeedbackTest, AFailedSendKeepsTheTextsAndASuccessfulOnePopsOnce) {
    recordFinalMessages({"kUserFeedbackOK", "kUserFeedbackFailed"});
    // The replies are used in queue order: the first tap meets status 7, a refusal, and the second
    // status 0.
    fx.appServer.queueReply(ZRCommand::UserFeedback, reply(7));
    fx.appServer.queueReply(ZRCommand::UserFeedback, reply(0));
    fx.driver.type("It crashed");
    fx.driver.focus(contact());
    fx.driver.type("13900000000");
    tapSend();
    ASSERT_TRUE(waitUntil([&] { return finalMessages.size() == 1; }));
    EXPECT_EQ(finalMessages[0], "refused") << "the server's word";
    EXPECT_FALSE(feedback->isSending());
    EXPECT_EQ(fx.navigation->topViewController(), feedback.get());
    EXPECT_EQ(text().text(), "It crashed");
    EXPECT_EQ(contact().text(), "13900000000");
    fx.settle(3);
    EXPECT_FALSE(waiting());

    // Nothing is typed again, so this send depends on the texts having been kept; the equal bodies
    // at the end confirm it.
    tapSend();
    ASSERT_TRUE(waitUntil([&] { return finalMessages.size() == 2; }));
    EXPECT_EQ(finalMessages[1], pf::localizedString("FEEDBACK_SENT")) << "a send is confirmed";
    fx.settle(3);
    EXPECT_FALSE(waiting());
    ASSERT_EQ(fx.navigation->viewControllers().size(), 2u) << "one pop";
    EXPECT_STREQ(fx.navigation->topViewController()->className(), "SystemSettingViewController");
    auto sent = frames(ZRCommand::UserFeedback, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(fx.appServer.frames(ZRCommand::UserFeedback)[0].body, fx.appServer.frames(ZRCommand::UserFeedback)[1].body);
}

TEST_F(FeedbackTest, WronglyTypedRepliesEndTheSendWithoutACrash) {
    recordFinalMessages({"kUserFeedbackOK", "kUserFeedbackFailed"});
    // The status is a string and the response an array. The test does not fix which outcome is
    // announced, only that one is and that the waiting ends.
    fx.appServer.setReply(ZRCommand::UserFeedback, R"({"response_header":{"status":"zero"},"response":[1,2]})");
    fx.driver.type("Hello");
    contact().setText("me");
    tapSend();
    ASSERT_TRUE(waitUntil([&] { return !finalMessages.empty(); }));
    fx.settle(3);
    EXPECT_FALSE(feedback->isSending());
    EXPECT_FALSE(waiting());
}

TEST_F(FeedbackTest, OnlyTheContactShortensTheTableByTheKeyboard) {
    // The page height is the yardstick for the later checks: the table has to be the page less the
    // keyboard while the contact is edited, and the whole page otherwise.
    const pf::CGFloat page = feedback->bounds().size.height;
    EXPECT_TRUE(text().isFirstResponder());
    EXPECT_EQ(feedback->tableView()->frame().size.height, page) << "the text never shortens it";
    fx.driver.focus(contact());
    fx.settle(1);
    EXPECT_EQ(feedback->keyboardHeight(), 216);
    EXPECT_EQ(feedback->tableView()->frame().size.height, page - 216);

    // A taller keyboard while the contact is edited.
    pf::NotificationCenter::defaultCenter().postNotification(
        pf::UIKeyboardWillChangeFrameNotification, nullptr,
        pf::Dictionary::create({{pf::UIKeyboardBoundsUserInfoKey,
                                 pf::Value::valueWithCGRect(pf::CGRectMake(0, 0, 320, 252))}}));
    // The posted bounds are 252 high, and the table must be cut from the full page, not by a
    // further 252 from its present height.
    fx.settle(1);
    EXPECT_EQ(feedback->keyboardHeight(), 252);
    EXPECT_EQ(feedback->tableView()->frame().size.height, page - 252);

    // A tap on the background ends editing; the table takes the page again.
    fx.driver.tap(pf::CGPointMake(160, 300));
    fx.settle(1);
    EXPECT_FALSE(contact().isFirstResponder());
    EXPECT_FALSE(text().isFirstResponder());
    EXPECT_EQ(feedback->tableView()->frame().size.height, page);
}

// Back with something typed asks, as the privacy settings do: "Don't send" leaves without sending, "Send" sends and
// the screen goes once the answer is in. With nothing typed, Back leaves at once.
TEST_F(FeedbackTest, BackWithSomethingTypedAsksWhetherToSend) {
    fx.appServer.setReply(ZRCommand::UserFeedback, reply(0));
    auto back = [&] {
        fx.driver.tap(*feedback->navigationItem().leftBarButtonItem()->customView());
        fx.driver.drain();
    };
    auto popped = [&] { return fx.navigation->topViewController() != feedback.get(); };
    auto reopen = [&] {
        fx.navigation->popToViewController(fx.navigation->viewControllers().at(1).get(), false);
        feedback = FeedbackViewController::create();
        fx.navigation->pushViewController(feedback, false);
        fx.settle(1);
    };
    back();
    fx.settle();
    EXPECT_EQ(pf::UIAlertView::frontAlert(), nullptr);
    EXPECT_TRUE(popped());

    struct Case {
        const char* typed;
        const char* contact;
        const char* answer;
        std::size_t sent;
    };
    // Either field alone is enough to raise the question. Sent frames add up over the cases, so
    // the one that sends stands last and the expected totals are 0, 0 and 1.
    for (const Case& c : {Case{"It crashed", "", "DONT_SEND", 0}, Case{"", "13900000000", "DONT_SEND", 0},
                          Case{"It crashed", "13900000000", "SEND", 1}}) {
        SCOPED_TRACE(std::string(c.typed) + " / " + c.contact + " / " + c.answer);
        reopen();
        text().setText(c.typed);
        contact().setText(c.contact);
        back();
        ASSERT_NE(pf::UIAlertView::frontAlert(), nullptr);
        EXPECT_FALSE(popped());
        if (c.sent == 1) {
            fx.settle(1);
            KM_EXPECT_TEXT_GOLDEN(goldens(), "feedback_leave", fx.driver.describe());
            KM_EXPECT_GOLDEN(goldens(), "feedback_leave@2", pf::Renderer::render(2));
            fx.driver.screenshot("feedback_leave", 2);
        }
        {
            auto alert = fx.driver.alert();
            EXPECT_EQ(alert.alert->title(), pf::localizedString("FEEDBACK_SEND_PROMPT"));
            alert.tap(pf::localizedString(c.answer));
        }
        // After "DONT_SEND" the pop needs no reply, but after "SEND" it comes only with the
        // server's answer, so the wait has to let the servers run.
        ASSERT_TRUE(fx.waitForServers([&] { return popped(); }));
        EXPECT_EQ(fx.appServer.frames(ZRCommand::UserFeedback).size(), c.sent);
        fx.settle(3);
    }
}

TEST_F(FeedbackTest, Golden) {
    fx.driver.type("The filters are great, but saving a long video takes a while.");
    EXPECT_TRUE(sendEnabled());
    // The screen comes to rest first, so that both goldens record a steady state.
    fx.settle(1);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "feedback", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "feedback@2", pf::Renderer::render(2));
    fx.driver.screenshot("feedback", 2);
}

} // namespace
