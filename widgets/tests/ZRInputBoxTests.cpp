#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/tests/TextInputTestKit.h"
#include "widgets/text/ZRFaceTable.h"
#include "widgets/text/ZRInputBox.h"
#include "widgets/text/ZRInternalTextView.h"

namespace {

using pf::CGRectMake;

// The hosting screen: it logs every call and, as the input-box screen does, stands the bar on the keyboard with
// the keyboard's room below it.
struct BarHost : ZRInputBoxDelegate {
    std::vector<std::string> log;
    ZRInputBox* bar = nullptr;
    void inputBoxWillShowUp() override { log.push_back("showUp"); }
    void inputBoxWillDrawBack() override { log.push_back("drawBack"); }
    void inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboard, float barHeight) override {
        log.push_back("resize " + std::to_string(int(keyboard)) + " " + std::to_string(int(barHeight)));
        if (bar) {
            const float height = gScreenBounds.size.height;
            bar->setFrame(CGRectMake(0, height - barHeight - keyboard, 320, barHeight + keyboard));
        }
    }
    void inputBoxDidResize() override { log.push_back("didResize"); }
    void inputBoxDidFinishText(const std::string& text) override { log.push_back("send '" + text + "'"); }
    void inputBoxTakeVideo() override { log.push_back("video"); }
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

struct BarScreen : TextInputScreen {
    std::shared_ptr<ZRInputBox> bar;
    std::shared_ptr<BarHost> host = std::make_shared<BarHost>();
    explicit BarScreen(bool video = false, pf::UIDriver::Measurer measurer = pf::UIDriver::Measurer::Fixed)
        : TextInputScreen(measurer) {
        bar = ZRInputBox::createWithFrame(CGRectMake(0, gScreenBounds.size.height - 44, 320, 44), video);
        host->bar = bar.get();
        bar->setDelegate(host);
        window->addSubview(bar);
        driver.drain();
    }
    void postKeyboardChange(const std::shared_ptr<pf::Dictionary>& userInfo) {
        pf::NotificationCenter::defaultCenter().postNotification(pf::UIKeyboardWillChangeFrameNotification, nullptr,
                                                                 userInfo);
        driver.drain();
    }
    static std::shared_ptr<pf::Dictionary> keyboardBounds(float height) {
        return pf::Dictionary::create(
            {{pf::UIKeyboardBoundsUserInfoKey, pf::Value::valueWithCGRect(CGRectMake(0, 0, 320, height))}});
    }
};

// Every transition of the three states, with the host's calls in order: those made at once, then those that come
// when the 0.25 s keyboard animation has run (only leaving and coming back to the idle state animate).
TEST(ZRInputBox, StateMachineReportsInOrder) {
    BarScreen s;
    EXPECT_EQ(s.host->take(), (std::vector<std::string>{"resize 0 50", "didResize"}))
        << "the first report, when the editor measures itself in the window";
    EXPECT_EQ(s.bar->frame(), CGRectMake(0, 518, 320, 50));

    struct Step {
        const char* what;
        std::function<void()> act;
        int32_t state;
        std::vector<std::string> atOnce;
        std::vector<std::string> afterAnimation;
    } steps[] = {
        {"the editor begins editing",
         [&] { s.driver.focus(*s.bar->textEditor()); },
         1,
         {"showUp", "resize 216 50"},
         {"didResize"}},
        {"another input mode",
         [&] { s.postKeyboardChange(BarScreen::keyboardBounds(252)); },
         1,
         {"resize 252 50", "didResize"},
         {}},
        {"the face button", [&] { s.driver.tap(*s.bar->faceButton()); }, 2, {"resize 216 50", "didResize"}, {}},
        {"the system keyboard changes under the faces",
         [&] { s.postKeyboardChange(BarScreen::keyboardBounds(280)); },
         2,
         {},
         {}},
        {"the keyboard button: the stored height, then the keyboard's own",
         [&] { s.driver.tap(*s.bar->keyboardButton()); },
         1,
         {"resize 280 50", "didResize", "resize 216 50", "didResize"},
         {}},
        {"a keyboard notification without bounds",
         [&] { s.postKeyboardChange(pf::Dictionary::create()); },
         1,
         {"resize 0 50", "didResize"},
         {}},
        {"and without user info", [&] { s.postKeyboardChange(nullptr); }, 1, {}, {}},
        {"resigning",
         [&] { s.bar->resignFirstResponder(); },
         0,
         {"resize 216 50", "didResize", "drawBack", "resize 0 50"},
         {"didResize"}},
        {"the face button from idle",
         [&] { s.driver.tap(*s.bar->faceButton()); },
         2,
         {"showUp", "resize 216 50"},
         {"didResize"}},
        {"resigning from the faces",
         [&] { EXPECT_TRUE(s.bar->resignFirstResponder()); },
         0,
         {"drawBack", "resize 0 50"},
         {"didResize"}},
        {"resigning again", [&] { EXPECT_TRUE(s.bar->resignFirstResponder()); }, 0, {}, {}},
    };
    for (Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(s.bar->editingState(), step.state);
        EXPECT_EQ(s.host->take(), step.atOnce);
        s.driver.advance(0.3);
        EXPECT_EQ(s.host->take(), step.afterAnimation);
        EXPECT_EQ(s.bar->keyboardButton()->superview() != nullptr, step.state == 2);
        EXPECT_EQ(s.bar->faceButton()->superview() != nullptr, step.state != 2);
        const float keyboardTop = step.state == 0 ? s.bar->bounds().size.height : s.bar->bounds().size.height - 216;
        EXPECT_EQ(s.bar->faceKeyboard()->frame(), CGRectMake(0, keyboardTop, 320, 216));
    }
    EXPECT_TRUE(s.driver.settle(2)) << s.driver.lastReport();
}

// The editor and the buttons for a 320-point screen, with and without the video button, for editors of one line, of
// five, and shorter than the buttons.
TEST(ZRInputBox, LayoutWithAndWithoutTheVideoButton) {
    struct Case {
        bool video;
        const char* text;
        float editorHeight;
        float buttonY;
        float editorWidth;
        float faceX;
    } cases[] = {
        {false, "", 38, 3, 270, 276},
        {true, "", 38, 3, 226, 232},
        {false, "1\n2\n3\n4\n5\n6", 126, 47, 270, 276},
        {true, "1\n2\n3\n4\n5\n6", 126, 47, 226, 232},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.video ? "video " : "") + c.text);
        BarScreen s(c.video);
        s.bar->insertText(c.text);
        s.driver.drain();
        EXPECT_EQ(s.bar->editorHeight(), c.editorHeight);
        EXPECT_EQ(s.bar->inputBarHeight(), c.editorHeight + 12);
        EXPECT_EQ(s.bar->textEditor()->frame(), CGRectMake(5, 6, c.editorWidth, c.editorHeight));
        EXPECT_EQ(s.bar->faceButton()->frame(), CGRectMake(c.faceX, c.buttonY, 44, 44));
        EXPECT_EQ(s.bar->videoButton() != nullptr, c.video);
        if (c.video) {
            EXPECT_EQ(s.bar->videoButton()->frame(), CGRectMake(276, c.buttonY, 44, 44));
            s.driver.tap(*s.bar->videoButton());
            EXPECT_EQ(s.host->log.back(), "video");
        }
        EXPECT_EQ(s.bar->subviews().front()->frame(), CGRectMake(0, 0, 320, 1)) << "the top line";
        EXPECT_TRUE(s.bar->clipsToBounds());
        EXPECT_EQ(s.bar->backgroundColor(), gColorSeparator);
    }
    // An editor lower than the buttons keeps them at the top.
    BarScreen s;
    s.bar->textEditorShouldResizeByHeight(*s.bar->textEditor(), 20.9f);
    s.driver.drain();
    EXPECT_EQ(s.bar->editorHeight(), 20);
    EXPECT_EQ(s.bar->faceButton()->frame(), CGRectMake(276, 0, 44, 44));
}

// The return key sends, a paste holding a line break is refused whole, and one that begins with a line break sends
// the text before it and is dropped. Spaces are sent as they are; an empty text sends nothing.
TEST(ZRInputBox, TypingPastingAndReturn) {
    BarScreen s;
    ASSERT_TRUE(s.driver.focus(*s.bar->textEditor()));
    s.host->take();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> sent;
        std::string left;
    } steps[] = {
        {"return on an empty editor", [&] { s.driver.pressReturn(); }, {}, ""},
        {"typing and return",
         [&] {
             s.driver.type("hi there");
             s.driver.pressReturn();
         },
         {"send 'hi there'"},
         ""},
        {"a line break typed", [&] { s.driver.type("one\ntwo"); }, {"send 'one'"}, "two"},
        {"a paste with a line break inside", [&] { s.driver.paste("a\nb"); }, {}, "two"},
        {"a paste beginning with a line break", [&] { s.driver.paste("\nrest"); }, {"send 'two'"}, ""},
        {"a paste without one", [&] { s.driver.paste("plain paste"); }, {}, "plain paste"},
        {"the face keyboard's send", [&] { s.bar->faceKeyboardDidSend(); }, {"send 'plain paste'"}, ""},
        {"spaces only",
         [&] {
             s.driver.type("   ");
             s.driver.pressReturn();
         },
         {"send '   '"},
         ""},
        {"a separator of lines", [&] { s.driver.paste("x\u2028y"); }, {}, ""},
    };
    for (Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        std::vector<std::string> sent;
        for (const auto& line : s.host->take()) {
            if (line.rfind("send", 0) == 0) {
                sent.push_back(line);
            }
        }
        EXPECT_EQ(sent, step.sent);
        EXPECT_EQ(s.bar->textEditor()->text(), step.left);
    }
}

// A face goes to the end of the text wherever the caret stands; the delete key removes the face whole.
TEST(ZRInputBox, FacesAppendAndDeleteWhole) {
    BarScreen s;
    s.driver.tap(*s.bar->faceButton());
    s.driver.advance(0.3); // the bar takes no touches while it rises
    // The face keyboard's content is 219 points high in its 216-point place: the bar clips its last 3 points.
    auto* keyboardBar = s.bar->faceKeyboard()->bottomBar();
    EXPECT_EQ(keyboardBar->convertRectToView(keyboardBar->bounds(), s.bar.get()).origin.y + 39,
              s.bar->bounds().size.height + 3);
    EXPECT_TRUE(s.bar->clipsToBounds());
    s.bar->insertText("abc");
    auto* textView = s.bar->textEditor()->internalTextView();
    textView->setSelectedRange(pf::Range{0, 0});
    s.driver.tap(*s.bar->faceKeyboard()->faceButtons()[17]);
    EXPECT_EQ(s.bar->textEditor()->text(), "abc\U0001F604");
    s.bar->faceKeyboard()->onBtnFace(*s.bar->faceKeyboard()->faceButtons()[34]); // on the second page
    EXPECT_EQ(s.bar->textEditor()->text(), "abc\U0001F604\u2764");
    for (const char* left : {"abc\U0001F604", "abc", "ab"}) {
        s.driver.tap(*s.bar->faceKeyboard()->deleteButton());
        EXPECT_EQ(s.bar->textEditor()->text(), left);
    }
    s.bar->faceKeyboardDidChooseFace(63); // past the table: nothing
    EXPECT_EQ(s.bar->textEditor()->text(), "ab");
}

// The placeholder: setting it clears the text; clearing the content drops both.
TEST(ZRInputBox, PlaceHolderAndClearing) {
    BarScreen s;
    s.bar->insertText("draft");
    s.bar->setPlaceHolder("Reply to Mia");
    EXPECT_EQ(s.bar->textEditor()->text(), "");
    EXPECT_EQ(s.bar->textEditor()->placeHolder(), "Reply to Mia");
    s.bar->insertText("more");
    s.bar->clearContent();
    EXPECT_EQ(s.bar->textEditor()->text(), "");
    EXPECT_EQ(s.bar->textEditor()->placeHolder(), std::nullopt);
}

} // namespace
