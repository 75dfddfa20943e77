#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/tests/TextInputTestKit.h"
#include "widgets/text/MyUITextView.h"
#include "widgets/text/UIPlaceHolderTextView.h"

namespace {

using pf::CGRectMake;

pf::UIColor rgb(int r, int g, int b) {
    return pf::UIColor::colorWithRed(r / 255.0f, g / 255.0f, b / 255.0f, 1);
}

// The alpha of the view's placeholder label (tag 999), or -1 when it has none.
float placeHolderAlpha(UIPlaceHolderTextView& view) {
    pf::UIView* label = view.viewWithTag(UIPlaceHolderTextView::kPlaceHolderTag);
    return label && label != &view ? label->alpha() : -1;
}

// The label is made at the first drawing with a placeholder, behind the text, 8 points in; it shows only while its
// own view is empty, and every text view's change makes every placeholder view look again.
TEST(UIPlaceHolderTextView, LabelFollowsItsOwnTextOnAnyTextViewsChange) {
    TextInputScreen s(pf::UIDriver::Measurer::Fixed);
    auto titled = UIPlaceHolderTextView::create(CGRectMake(10, 80, 300, 80));
    titled->setPlaceholder("Give your video a title");
    auto other = UIPlaceHolderTextView::create(CGRectMake(10, 180, 300, 80));
    other->setPlaceholder("Where was it?");
    auto bare = UIPlaceHolderTextView::create(CGRectMake(10, 280, 300, 80));
    auto plain = pf::UIView::create<pf::UITextView>(CGRectMake(10, 380, 300, 80));
    for (const auto& view : std::vector<std::shared_ptr<pf::UIView>>{titled, other, bare, plain}) {
        s.window->addSubview(view);
    }
    EXPECT_EQ(placeHolderAlpha(*titled), -1) << "made at the first drawing";
    s.driver.drain();

    auto* label = titled->placeHolderLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->tag(), 999);
    EXPECT_EQ(titled->subviews().front().get(), label) << "behind the text";
    EXPECT_EQ(label->frame(), CGRectMake(8, 8, 138, 16)); // 23 letters of 6 points at 12 points, one line
    EXPECT_EQ(label->textColor(), pf::UIColor::lightGrayColor());
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_EQ(placeHolderAlpha(*titled), 1);
    EXPECT_EQ(placeHolderAlpha(*bare), -1) << "an empty placeholder never shows a label";

    // The other view's text is set behind its back (the base class's setter reports nothing): its label stays
    // until some text view changes.
    other->pf::UITextView::setText("Harbour");
    s.driver.drain();
    EXPECT_EQ(placeHolderAlpha(*other), 1);
    ASSERT_TRUE(s.driver.focus(*plain));
    s.driver.type("x");
    EXPECT_EQ(placeHolderAlpha(*other), 0) << "re-checked on the plain text view's change";
    EXPECT_EQ(placeHolderAlpha(*titled), 1) << "only its own text decides";

    ASSERT_TRUE(s.driver.focus(*titled));
    s.driver.type("Du");
    EXPECT_EQ(placeHolderAlpha(*titled), 0);
    s.driver.backspace();
    s.driver.backspace();
    EXPECT_EQ(placeHolderAlpha(*titled), 1);
    titled->setText("Set from code");
    EXPECT_EQ(placeHolderAlpha(*titled), 0);
    titled->setText("");
    EXPECT_EQ(placeHolderAlpha(*titled), 1);

    bare->setText("typed");
    s.driver.focus(*bare);
    s.driver.type("!");
    EXPECT_EQ(placeHolderAlpha(*bare), -1);
}

struct ConfirmLog : MyUITextViewDelegate {
    int confirmed = 0;
    void MyUITextViewConfirmText() override { ++confirmed; }
};

struct CounterScreen : TextInputScreen {
    std::shared_ptr<MyUITextView> view;
    std::shared_ptr<ConfirmLog> log = std::make_shared<ConfirmLog>();
    explicit CounterScreen(int32_t max, const std::string& placeHolder = "Say a few words")
        : TextInputScreen(pf::UIDriver::Measurer::Fixed) {
        view = MyUITextView::createWithFrame(CGRectMake(10, 80, 300, 120), placeHolder, max);
        view->setDelegate(log);
        s_window().addSubview(view);
        driver.drain();
    }
    pf::UIWindow& s_window() { return *window; }
    std::string counter() const { return view->lengthInfo()->text(); }
    std::optional<pf::UIColor> colour() const { return view->lengthInfo()->backgroundColor(); }
};

// With a maximum of 12, the counter turns from its first blue through blue-green to red as the count left drops to
// 9 and below, updated 0.01 s after each change; a key past the maximum is refused.
TEST(MyUITextView, CounterColoursAndTheLimit) {
    CounterScreen s(12);
    EXPECT_EQ(s.counter(), "12");
    EXPECT_EQ(s.colour(), rgb(62, 169, 231));
    EXPECT_EQ(s.view->lengthInfo()->frame(), CGRectMake(265, 100, 30, 20));
    EXPECT_EQ(s.view->lengthInfo()->layer()->cornerRadius(), 5);
    ASSERT_TRUE(s.driver.focus(*s.view->textView()));
    struct Step {
        const char* key;
        const char* counter;
        pf::UIColor colour;
    } steps[] = {
        {"a", "11", rgb(73, 201, 220)},      {"b", "10", rgb(73, 201, 220)},
        {"c", "9", pf::UIColor::redColor()}, {"defghijkl", "0", pf::UIColor::redColor()},
        {"m", "0", pf::UIColor::redColor()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        s.driver.type(step.key);
        s.driver.advance(0.01);
        EXPECT_EQ(s.counter(), step.counter);
        EXPECT_EQ(s.colour(), step.colour);
    }
    EXPECT_EQ(s.view->text(), "abcdefghijkl") << "the thirteenth key was refused";
    s.driver.backspace();
    s.driver.paste("\u4E2D\u6587"); // two units over one left: refused whole
    EXPECT_EQ(s.view->text(), "abcdefghijk");
    s.driver.paste("\u4E2D");
    EXPECT_EQ(s.view->text(), "abcdefghijk\u4E2D");
}

// Bursts of changes update the counter once, 0.01 s after the last.
TEST(MyUITextView, CounterUpdatesCoalesce) {
    CounterScreen s(50);
    ASSERT_TRUE(s.driver.focus(*s.view->textView()));
    s.driver.type("a");
    s.driver.advance(0.006);
    s.driver.type("b");
    s.driver.advance(0.006);
    EXPECT_EQ(s.counter(), "50") << "the first update was put off by the second key";
    s.driver.advance(0.005);
    EXPECT_EQ(s.counter(), "48");
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

// An input method's marked text skips the check; 0.01 s later the text is cut to the maximum and the counter shows
// what is left. The cut never splits a surrogate pair: a face that does not fit whole goes whole.
TEST(MyUITextView, MarkedTextOverTheMaximumIsCutAtACharacter) {
    struct Case {
        const char* typed;
        const char* marked;
        const char* kept;
        const char* counter;
    } cases[] = {
        {"abcdefgh", "\u4E2D\u6587\u5B57\u7B26", "abcdefgh\u4E2D\u6587", "0"},
        {"abcdefghi", "\U0001F604", "abcdefghi", "1"},
        {"abcdefgh", "\U0001F604\U0001F60A", "abcdefgh\U0001F604", "0"},
        {"", "\U0001F604\U0001F604\U0001F604\U0001F604\U0001F604\U0001F604",
         "\U0001F604\U0001F604\U0001F604"
         "\U0001F604\U0001F604",
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        CounterScreen s(10);
        ASSERT_TRUE(s.driver.focus(*s.view->textView()));
        s.driver.type(c.typed);
        s.driver.markText(c.marked);
        EXPECT_EQ(s.view->text(), std::string(c.typed) + c.marked) << "not cut before the delay";
        s.driver.advance(0.01);
        EXPECT_EQ(s.view->text(), c.kept);
        EXPECT_TRUE(pf::isValidUtf8(s.view->text()));
        EXPECT_EQ(s.counter(), c.counter);
        EXPECT_EQ(s.colour(), pf::UIColor::redColor());
    }
}

// Setting the maximum counts a text already there by its weighted length (ASCII counts half, rounded up); the
// updates after typing count UTF-16 units.
TEST(MyUITextView, WeightedFirstCountThenPlainCounts) {
    CounterScreen s(20);
    struct Case {
        const char* text;
        const char* weighted;
    } cases[] = {{"abcd", "18"}, {"abc", "18"}, {"\u4E2D\u6587ab", "17"}, {"", "20"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s.view->setText(c.text);
        s.view->setMaxCharCount(20);
        EXPECT_EQ(s.counter(), c.weighted);
    }
    s.view->setText("abcd");
    s.view->setMaxCharCount(20);
    ASSERT_TRUE(s.driver.focus(*s.view->textView()));
    s.driver.type("e");
    s.driver.advance(0.01);
    EXPECT_EQ(s.counter(), "15");
}

// A line break anywhere in a replacement is the return key: refused, told to the delegate, editing ends.
TEST(MyUITextView, ReturnConfirmsAndEndsEditing) {
    CounterScreen s(30);
    for (const char* paste : {"\n", "two\nlines", "\r"}) {
        SCOPED_TRACE(paste);
        ASSERT_TRUE(s.driver.focus(*s.view->textView()));
        s.driver.type("hi");
        s.driver.paste(paste);
        EXPECT_FALSE(s.view->textView()->isFirstResponder());
        s.view->setText("");
    }
    EXPECT_EQ(s.log->confirmed, 3);
    ASSERT_TRUE(s.driver.focus(*s.view->textView()));
    s.driver.type("ok");
    s.driver.pressReturn();
    EXPECT_EQ(s.log->confirmed, 4);
    EXPECT_EQ(s.view->text(), "ok");
    EXPECT_FALSE(s.view->textView()->isFirstResponder());

    s.view->setText("");
    s.view->insertText("first");
    s.view->insertText(" second");
    EXPECT_EQ(s.view->text(), "first second");
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

// A host that registers the view for keyboard changes gets the text view and the counter fitted above the keyboard.
TEST(MyUITextView, KeyboardChangeFitsTheTextAboveIt) {
    CounterScreen s(30);
    auto weak = std::weak_ptr<MyUITextView>(s.view);
    auto token = pf::NotificationCenter::defaultCenter().addObserver(s.view, pf::UIKeyboardWillChangeFrameNotification,
                                                                     nullptr, [weak](const pf::Notification& n) {
                                                                         if (auto view = weak.lock()) {
                                                                             view->keyboardWillChangeFrame(n);
                                                                         }
                                                                     });
    ASSERT_TRUE(s.driver.focus(*s.view->textView()));
    s.driver.advance(0.3);
    EXPECT_EQ(s.view->textView()->frame(), CGRectMake(5, 5, 280, 568 - 216 - 124));
    EXPECT_EQ(s.view->lengthInfo()->center().y, 568 - 216 - 101);
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIKeyboardWillChangeFrameNotification, nullptr,
                                                             pf::Dictionary::create());
    s.driver.advance(0.3);
    EXPECT_EQ(s.view->textView()->frame(), CGRectMake(5, 5, 280, 568 - 124)) << "no bounds: no keyboard";
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace
