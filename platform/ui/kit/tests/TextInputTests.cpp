/*
 * Drives text fields, text views and the on-screen keyboard through a UIDriver and checks what
 * they report and in which order. All tests but the one of vertical alignment build a TextFixture,
 * whose trace gathers delegate calls, control events and observed notifications in the order they
 * happen. take() hands the trace over and empties it, so a test usually takes once after its
 * set-up to drop the entries made by focusing. When an observer is added matters too, since it
 * traces what is posted from then on. The drawing tests read pixels of rendered views instead of
 * the trace.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Utf16.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIKeyViewLoop.h"
#include "platform/ui/kit/UIKeyboard.h"
#include "platform/ui/kit/UITextField.h"
#include "platform/ui/kit/UITextView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/PixelProbe.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// Serves both for TextFixture::observe and for NotificationRecorder. The order here does not
// matter to the tests: a trace shows the order of posting, not of subscribing.
const std::vector<std::string> kKeyboardNames = {
    UIKeyboardWillChangeFrameNotification, UIKeyboardWillShowNotification, UIKeyboardWillHideNotification,
    UIKeyboardDidChangeFrameNotification,  UIKeyboardDidShowNotification,  UIKeyboardDidHideNotification};

// Writes every delegate call, control event and text notification into one trace, so their order shows.
class TraceFieldDelegate : public UITextFieldDelegate {
public:
    // The trace is held by reference and belongs to the fixture, so the fixture has to outlive the
    // delegate. The tests get this by declaring the fixture first.
    TraceFieldDelegate(std::string name, std::vector<std::string>& trace) : mName(std::move(name)), mTrace(trace) {}
    bool textFieldShouldBeginEditing(UITextField&) override {
        // The question is logged before the flag is returned, so a refused begin still leaves
        // "A.shouldBegin" in the trace. That tells a refusal from a field that was not asked at
        // all. The other questions do the same.
        log("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(UITextField&) override { log("didBegin"); }
    bool textFieldShouldEndEditing(UITextField&) override {
        log("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(UITextField&) override { log("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(UITextField&, Range r, const std::string& text) override {
        // Range and text go into one string, so a single comparison checks both: typing "!" at
        // location 8 gives "F.shouldChange(8,0,'!')". Location and length count UTF-16 units,
        // while the text is UTF-8.
        log("shouldChange(" + std::to_string(r.location) + "," + std::to_string(r.length) + ",'" + text + "')");
        return allowChange;
    }
    bool textFieldShouldReturn(UITextField&) override {
        log("shouldReturn");
        return true;
    }
    bool textFieldShouldClear(UITextField&) override {
        log("shouldClear");
        return true;
    }
    // A test flips these between steps to refuse a begin, an end or a change. Return and clear
    // have no flag and are granted each time.
    bool allowBegin = true, allowEnd = true, allowChange = true;

private:
    // The name prefix keeps two fields apart in one trace, as in "B.shouldBegin" followed by
    // "A.shouldEnd" when the focus moves.
    void log(const std::string& what) { mTrace.push_back(mName + "." + what); }
    std::string mName;
    std::vector<std::string>& mTrace;
};

struct TextFixture {
    // The fixed measurer gives text widths that do not depend on installed fonts, so expected
    // sizes and offsets can be worked out by hand.
    UIDriver driver{UIDriver::Measurer::Fixed};
    std::shared_ptr<UIWindow> window = UIView::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    std::vector<std::string> trace;
    std::vector<ObserverToken> tokens;

    // The window has to be up before a test focuses something in it: a field that is in no window
    // cannot become first responder.
    TextFixture() { window->makeKeyAndVisible(); }
    ~TextFixture() {
        // The observers' closures capture this fixture, and the default center outlives it. Left
        // registered, they would write into a destroyed trace when a later test posts the same
        // names.
        for (auto t : tokens) {
            NotificationCenter::defaultCenter().removeObserver(t);
        }
    }
    // Hands the delegate out through the pointer because the field refers to it weakly. The caller
    // must keep it alive, or the field goes on without a delegate. A second field needs its own y
    // to lie clear of the first.
    std::shared_ptr<UITextField> field(const std::string& name, std::shared_ptr<TraceFieldDelegate>* delegate,
                                       CGFloat y = 100) {
        auto f = UIView::create<UITextField>(CGRectMake(10, y, 300, 31));
        *delegate = std::make_shared<TraceFieldDelegate>(name, trace);
        f->setDelegate(*delegate);
        // The name is captured by value because the parameter is a reference that may be gone once
        // field() returns, while the action runs much later.
        f->addAction([this, name](UIControl&, UIEvent*) { trace.push_back(name + ".EditingDidBegin"); },
                     UIControlEventEditingDidBegin);
        f->addAction([this, name](UIControl&, UIEvent*) { trace.push_back(name + ".EditingChanged"); },
                     UIControlEventEditingChanged);
        f->addAction([this, name](UIControl&, UIEvent*) { trace.push_back(name + ".EditingDidEnd"); },
                     UIControlEventEditingDidEnd);
        window->addSubview(f);
        return f;
    }
    // Notifications of these names go into the trace as their names.
    void observe(const std::vector<std::string>& names) {
        for (const auto& n : names) {
            // The token is kept so that the destructor can remove the observer. Several calls of
            // observe add up, and a name given twice would be traced twice.
            tokens.push_back(NotificationCenter::defaultCenter().addObserverForName(
                n, nullptr, nullptr, [this](const Notification& note) { trace.push_back(note.name()); }));
        }
    }
    // The exchange leaves an empty trace behind, so two calls in a row split the entries into what
    // came before and after the first one.
    std::vector<std::string> take() { return std::exchange(trace, {}); }
};

CGRect rectAt(const std::shared_ptr<Dictionary>& info, const char* key) {
    // A missing key or a value of another type gives a rectangle of -1s. No expected frame equals
    // it, so the caller's comparison fails instead of a null pointer being followed.
    auto value = as<Value>(info->objectForKey(key));
    return value ? value->CGRectValue() : CGRectMake(-1, -1, -1, -1);
}

CGPoint pointAt(const std::shared_ptr<Dictionary>& info, const char* key) {
    // Same fallback as rectAt: (-1, -1) matches no expected centre.
    auto value = as<Value>(info->objectForKey(key));
    return value ? value->CGPointValue() : CGPointMake(-1, -1);
}

TEST(Keyboard, FocusMoveAndResignPostEachNotificationWithItsUserInfo) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> da, db;
    auto a = fx.field("A", &da, 100);
    auto b = fx.field("B", &db, 150);
    fx.observe({UITextFieldTextDidBeginEditingNotification, UITextFieldTextDidEndEditingNotification});
    fx.observe(kKeyboardNames);
    // Subscribed next to the trace because the trace keeps just the names, while the recorder also
    // keeps object and userInfo for the checks after the steps.
    NotificationRecorder keyboard(kKeyboardNames);

    // The keyboard is 216 high in a window 568 high: shown, it starts at 568 - 216 = 352; hidden,
    // it starts at 568, just below the bottom edge.
    const CGRect shown = CGRectMake(0, 352, 320, 216), hidden = CGRectMake(0, 568, 320, 216);
    struct Step {
        const char* what;
        std::vector<std::string> trace;
    };
    const std::vector<Step> steps = {
        {"focus A",
         {"A.shouldBegin", "A.didBegin", "A.EditingDidBegin", UITextFieldTextDidBeginEditingNotification,
          UIKeyboardWillChangeFrameNotification, UIKeyboardWillShowNotification}},
        {"0.25 s", {UIKeyboardDidChangeFrameNotification, UIKeyboardDidShowNotification}},
        {"focus B",
         {"B.shouldBegin", "A.shouldEnd", "A.didEnd", "A.EditingDidEnd", UITextFieldTextDidEndEditingNotification,
          "B.didBegin", "B.EditingDidBegin", UITextFieldTextDidBeginEditingNotification,
          UIKeyboardWillChangeFrameNotification, UIKeyboardWillShowNotification}},
        {"0.25 s", {UIKeyboardDidChangeFrameNotification, UIKeyboardDidShowNotification}},
        {"resign B",
         {"B.shouldEnd", "B.didEnd", "B.EditingDidEnd", UITextFieldTextDidEndEditingNotification,
          UIKeyboardWillChangeFrameNotification, UIKeyboardWillHideNotification}},
        {"0.25 s", {UIKeyboardDidChangeFrameNotification, UIKeyboardDidHideNotification}},
    };
    // The steps depend on each other and must run in this order: B takes the focus from A, and
    // resigning B is what hides the keyboard. The text of a step selects its action, and a text
    // that is none of the three named ones lets time pass.
    for (const auto& step : steps) {
        std::string what = step.what;
        if (what == "focus A") {
            EXPECT_TRUE(fx.driver.focus(*a));
        } else if (what == "focus B") {
            EXPECT_TRUE(fx.driver.focus(*b));
        } else if (what == "resign B") {
            EXPECT_TRUE(b->resignFirstResponder());
        } else {
            // Splits the delay of 0.25 s as 0.2499 + 0.0001. The take in between proves that
            // nothing came early and leaves the trace empty, so the comparison below sees what the
            // last 0.0001 s brought.
            fx.driver.advance(0.2499);
            EXPECT_TRUE(fx.take().empty()) << "did-notifications come only after 0.25 s";
            fx.driver.advance(0.0001);
        }
        EXPECT_EQ(fx.take(), step.trace) << what;
    }

    // Begin and end frames per notification: show from below, move (stays up), hide to below.
    const std::vector<std::pair<CGRect, CGRect>> frames = {
        {hidden, shown}, {hidden, shown}, {hidden, shown}, {hidden, shown}, // show: will x2, did x2
        {shown, shown},  {shown, shown},  {shown, shown},  {shown, shown},  // focus move
        {shown, hidden}, {shown, hidden}, {shown, hidden}, {shown, hidden}, // hide
    };
    auto records = keyboard.records();
    // Three changes of four notifications each make 12 records. This has to stop the test on a
    // mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(records.size(), frames.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& info = records[i].userInfo;
        SCOPED_TRACE(records[i].name + " #" + std::to_string(i));
        ASSERT_TRUE(info);
        // Keyboard notifications are posted without a sender object.
        EXPECT_EQ(records[i].object, nullptr);
        EXPECT_EQ(info->count(), 7u);
        EXPECT_TRUE(CGRectEqualToRect(rectAt(info, UIKeyboardFrameBeginUserInfoKey), frames[i].first));
        EXPECT_TRUE(CGRectEqualToRect(rectAt(info, UIKeyboardFrameEndUserInfoKey), frames[i].second));
        EXPECT_TRUE(CGRectEqualToRect(rectAt(info, UIKeyboardBoundsUserInfoKey), CGRectMake(0, 0, 320, 216)));
        CGPoint centerEnd = pointAt(info, UIKeyboardCenterEndUserInfoKey);
        EXPECT_EQ(centerEnd.x, 160);
        // Half the height of 216 is 108, so the centre ends at 352 + 108 = 460 when shown and at
        // 568 + 108 = 676 when hidden. The x of 160 is half the width of 320.
        EXPECT_EQ(centerEnd.y, frames[i].second.origin.y + 108);
        auto curve = as<Number>(info->objectForKey(UIKeyboardAnimationCurveUserInfoKey));
        auto duration = as<Number>(info->objectForKey(UIKeyboardAnimationDurationUserInfoKey));
        ASSERT_TRUE(curve && duration);
        EXPECT_EQ(curve->intValue(), 7);
        EXPECT_EQ(duration->doubleValue(), 0.25);
    }
    EXPECT_EQ(rectAt(records[0].userInfo, UIKeyboardFrameEndUserInfoKey).size.height, 216);
    // The first record is the will-change of the first show, so its end frame is the shown one.
    // The comparison fixes the exact text of a rectangle's description, its prefix included.
    EXPECT_EQ(as<Value>(records[0].userInfo->objectForKey(UIKeyboardFrameEndUserInfoKey))->description(),
              "NSRect: {{0, 352}, {320, 216}}");
    EXPECT_FALSE(UIKeyboard::isVisible());
}

TEST(Keyboard, WindowListsItselfAndNeverTakesKey) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d;
    auto f = fx.field("F", &d);
    fx.driver.focus(*f);
    auto kb = UIKeyboard::window();
    ASSERT_TRUE(kb);
    // rfind with position 0 can match at the very start only, so this is a test for a prefix and
    // does not search the rest of the description.
    EXPECT_EQ(kb->description().rfind("<UITextEffectsWindow", 0), 0u) << kb->description();
    EXPECT_TRUE(CGRectEqualToRect(kb->frame(), CGRectMake(0, 352, 320, 216)));
    EXPECT_FALSE(kb->isHidden());
    auto windows = UIApplication::sharedApplication().windows();
    // The keyboard's window stands last in the application's list, yet the fixture's window
    // remains the key window. Code that takes the last window for the key one would get the
    // keyboard.
    EXPECT_EQ(windows.back(), kb);
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), fx.window);
    EXPECT_TRUE(fx.driver.screenshot("keyboard"));
    fx.window->endEditing(true);
    // The window counts as hidden as soon as editing ends, without time passing, although the
    // did-hide notification follows 0.25 s later.
    EXPECT_TRUE(kb->isHidden());
    EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
    // Lets the pending did-notifications of the hide arrive inside this test, so that they do not
    // reach the next one. Tests that end with a keyboard on its way out finish the same way.
    fx.driver.settle(1);
}

TEST(Keyboard, RefusedResignKeepsTheFocus) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> da, db;
    auto a = fx.field("A", &da, 100);
    auto b = fx.field("B", &db, 150);
    fx.driver.focus(*a);
    // Lets the show run to its end before the observers are added, so its did-notifications cannot
    // mix with what the refusals bring.
    fx.driver.settle(1);
    fx.take();
    da->allowEnd = false;
    fx.observe(kKeyboardNames);

    EXPECT_FALSE(fx.driver.focus(*b));
    EXPECT_FALSE(a->resignFirstResponder());
    EXPECT_FALSE(fx.window->endEditing(false));
    // B is asked first and agrees, then A refuses, so B gets no didBegin. Moving the focus,
    // resigning and an unforced endEditing ask A once each, which makes three "A.shouldEnd". No
    // keyboard name appears, so the keyboard did not move.
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"B.shouldBegin", "A.shouldEnd", "A.shouldEnd", "A.shouldEnd"}));
    EXPECT_TRUE(a->isFirstResponder());
    EXPECT_TRUE(a->isEditing());
    EXPECT_FALSE(b->isEditing());
    EXPECT_TRUE(UIKeyboard::isVisible());

    // A forced end does not ask.
    EXPECT_TRUE(fx.window->endEditing(true));
    // "A.shouldEnd" is missing although allowEnd is still false, while didEnd and the control
    // event come as in a normal end. A delegate cannot count on being asked before each end.
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"A.didEnd", "A.EditingDidEnd", UIKeyboardWillChangeFrameNotification,
                                                   UIKeyboardWillHideNotification}));
    fx.driver.settle(1);
}

TEST(Keyboard, RefusedOrImpossibleBeginShowsNothing) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d;
    auto f = fx.field("F", &d);
    fx.observe(kKeyboardNames);
    d->allowBegin = false;
    EXPECT_FALSE(fx.driver.focus(*f));
    d->allowBegin = true;
    // The delegate would agree now, so the refusal below can come from the disabled state alone.
    f->setEnabled(false);
    EXPECT_FALSE(fx.driver.focus(*f));
    f->setEnabled(true);
    auto outside = UIView::create<UITextField>(CGRectMake(0, 0, 100, 30)); // in no window
    EXPECT_FALSE(fx.driver.focus(*outside));
    // One entry for three attempts: the first asked and was refused, while the disabled field was
    // turned away without asking its delegate. The field outside the window has no delegate here,
    // so its refusal shows just in the result of focus().
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.shouldBegin"}));
    EXPECT_FALSE(UIKeyboard::isVisible());
}

// ---- typing

TEST(Typing, HelloTypedCharacterByCharacterInUtf16Ranges) {
    // The same visible text is typed in two encodings. A key is a composed character, so "e" with
    // its combining accent is one key of two UTF-16 units and moves the next location from 1 to 3.
    // The precomposed letter is one unit, so the next key there is asked for at 2.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, int>> keys; // each key and the location it is asked for
    };
    const std::vector<Case> cases = {
        {"precomposed",
         "h\xC3\xA9llo \xE4\xB8\xAD",
         {{"h", 0}, {"\xC3\xA9", 1}, {"l", 2}, {"l", 3}, {"o", 4}, {" ", 5}, {"\xE4\xB8\xAD", 6}}},
        {"decomposed",
         "he\xCC\x81llo \xE4\xB8\xAD",
         {{"h", 0}, {"e\xCC\x81", 1}, {"l", 3}, {"l", 4}, {"o", 5}, {" ", 6}, {"\xE4\xB8\xAD", 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFixture fx;
        std::shared_ptr<TraceFieldDelegate> d;
        auto f = fx.field("F", &d);
        fx.driver.focus(*f);
        // Added after the focus and followed by a take, so that the expected list starts with the
        // first key.
        fx.observe({UITextFieldTextDidChangeNotification});
        fx.take();
        fx.driver.type(c.text);
        std::vector<std::string> expected;
        // Each key brings the question, the control event and the notification, in this order,
        // before the next key is asked for.
        for (const auto& [key, at] : c.keys) {
            expected.push_back("F.shouldChange(" + std::to_string(at) + ",0,'" + key + "')");
            expected.push_back("F.EditingChanged");
            expected.push_back(UITextFieldTextDidChangeNotification);
        }
        EXPECT_EQ(fx.take(), expected);
        EXPECT_EQ(f->text(), c.text);
        // The caret ends after the last unit: 7 for the precomposed text and 8 for the decomposed
        // one, not the count of bytes or of keys.
        EXPECT_EQ(f->selectedRange(), (Range{utf16Length(c.text), 0}));
    }
}

TEST(Typing, RefusedKeyAndBackspaceByComposedCharacter) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d;
    auto f = fx.field("F", &d);
    fx.driver.focus(*f);
    fx.driver.type("he\xCC\x81llo \xE4\xB8\xAD");
    fx.observe({UITextFieldTextDidChangeNotification});
    fx.take();

    // A refused key changes nothing and reports nothing.
    d->allowChange = false;
    fx.driver.type("!");
    // The text holds 8 UTF-16 units: h, e, accent, l, l, o, space and one unit for the last
    // character. The refused key is therefore asked for at 8, and neither the control event nor
    // the notification follows.
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.shouldChange(8,0,'!')"}));
    EXPECT_EQ(f->text(), "he\xCC\x81llo \xE4\xB8\xAD");
    d->allowChange = true;

    // Backspace removes whole characters: "中", then " ", ...; the caret in the middle removes before it.
    fx.driver.backspace();
    // Puts the caret right after the "e" and its accent, which are units 1 and 2. The backspace
    // then asks for range (1,2), takes both and leaves the caret at 1.
    f->setSelectedRange(Range{3, 0});
    fx.driver.backspace();
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.shouldChange(7,1,'')", "F.EditingChanged",
                                                   UITextFieldTextDidChangeNotification, "F.shouldChange(1,2,'')",
                                                   "F.EditingChanged", UITextFieldTextDidChangeNotification}));
    EXPECT_EQ(f->text(), "hllo ");
    EXPECT_EQ(f->selectedRange(), (Range{1, 0}));
}

TEST(Typing, EmojiTypedAndDeletedAsOneCharacter) {
    struct Case {
        const char* name;
        std::string text;
        // The length in UTF-16 units. A character beyond U+FFFF takes two, so the flag of two such
        // characters has 4, and the family has 2 + 1 + 2 = 5 with the joiner.
        size_t units;
    };
    const std::vector<Case> cases = {
        {"face", "\xF0\x9F\x98\x84", 2},                               // U+1F604
        {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 4},          // thumbs up + medium skin tone
        {"flag", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 4},               // regional indicators C N
        {"heart", "\xE2\x9D\xA4", 1},                                  // U+2764
        {"family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 5}, // man ZWJ woman
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFixture fx;
        std::shared_ptr<TraceFieldDelegate> d;
        auto f = fx.field("F", &d);
        // The two letters in front show that a backspace removes the whole sequence and nothing
        // before it. They also put the typed character at location 2.
        f->setText("ab");
        fx.driver.focus(*f);
        fx.take();
        fx.driver.type(c.text);
        EXPECT_EQ(utf16Length(f->text()), 2 + c.units);
        fx.driver.backspace();
        EXPECT_EQ(f->text(), "ab");
        // One question for typing and one for deleting, whatever the number of code points.
        // Splitting the skin tone case would ask twice or leave half of it in the text.
        EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.shouldChange(2,0,'" + c.text + "')", "F.EditingChanged",
                                                       "F.shouldChange(2," + std::to_string(c.units) + ",'')",
                                                       "F.EditingChanged"}));
    }
}

TEST(Typing, PasteIsOneChangeAndReplacesTheSelection) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d;
    auto f = fx.field("F", &d);
    f->setText("0123");
    fx.driver.focus(*f);
    // Selects "12" out of "0123", so the paste has to ask for range (1,2) rather than for an
    // insertion of length 0.
    f->setSelectedRange(Range{1, 2});
    fx.observe({UITextFieldTextDidChangeNotification});
    fx.take();
    fx.driver.paste("a\nb \xE4\xB8\xAD");
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.shouldChange(1,2,'a\nb \xE4\xB8\xAD')", "F.EditingChanged",
                                                   UITextFieldTextDidChangeNotification}));
    // The literal is split because a hex escape takes in each hex digit that follows: written
    // together, the "3" would become part of the escape before it. The line break from the paste
    // stays in the field's text.
    EXPECT_EQ(f->text(), "0a\nb \xE4\xB8\xAD"
                         "3");
    // The pasted text has 5 units and went in at 1, so the caret stands at 1 + 5 = 6, before the
    // "3".
    EXPECT_EQ(f->selectedRange(), (Range{6, 0}));
}

// Runs four settings of the return key through the same steps. The delegate answers true each
// time, yet the field goes on editing unless it has an action for EditingDidEndOnExit.
TEST(Typing, ReturnKeyRulesOfATextField) {
    struct Case {
        const char* name;
        bool autoEnable;
        std::string text;
        bool exitAction;
        std::vector<std::string> trace;
        bool stillEditing;
    };
    const std::vector<Case> cases = {
        {"auto-enabled, empty: dead", true, "", false, {}, true},
        {"auto-enabled, with text", true, "x", false, {"F.shouldReturn"}, true},
        {"not auto-enabled, empty", false, "", false, {"F.shouldReturn"}, true},
        {"did-end-on-exit action resigns",
         false,
         "x",
         true,
         {"F.shouldReturn", "exit", "F.shouldEnd", "F.didEnd", "F.EditingDidEnd"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFixture fx;
        std::shared_ptr<TraceFieldDelegate> d;
        auto f = fx.field("F", &d);
        f->setEnablesReturnKeyAutomatically(c.autoEnable);
        f->setText(c.text);
        // The action is what makes return end the editing. It runs after the delegate was asked
        // and before the end is asked for, hence "exit" between shouldReturn and shouldEnd.
        if (c.exitAction) {
            f->addAction([&fx](UIControl&, UIEvent*) { fx.trace.push_back("exit"); },
                         UIControlEventEditingDidEndOnExit);
        }
        fx.driver.focus(*f);
        // Drops the entries of the begin, so the expected traces hold what the return key brought
        // and nothing else.
        fx.take();
        fx.driver.pressReturn();
        EXPECT_EQ(fx.take(), c.trace);
        EXPECT_EQ(f->isEditing(), c.stillEditing);
        EXPECT_EQ(f->text(), c.text) << "return inserts nothing into a field";
        fx.driver.settle(1);
    }
}

TEST(Typing, MarkedTextBypassesShouldChange) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d;
    auto f = fx.field("F", &d);
    f->setText("a");
    fx.driver.focus(*f);
    fx.observe({UITextFieldTextDidChangeNotification});
    fx.take();
    d->allowChange = false; // a limit that would refuse every key

    // markText replaces the running composition instead of adding to it: "n" and then "ni" give
    // "ani", not "anni".
    fx.driver.markText("n");
    fx.driver.markText("ni");
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.EditingChanged", UITextFieldTextDidChangeNotification,
                                                   "F.EditingChanged", UITextFieldTextDidChangeNotification}));
    EXPECT_EQ(f->text(), "ani");
    // Stops the test when there is no marked range, because the next line dereferences it.
    ASSERT_TRUE(f->markedTextRange());
    // The composition starts after the "a" at 1 and is 2 units long, and the caret stands behind
    // it at 3.
    EXPECT_EQ(*f->markedTextRange(), (Range{1, 2}));
    EXPECT_EQ(f->selectedRange(), (Range{3, 0}));
    fx.driver.backspace(); // shortens the composition, unasked
    EXPECT_EQ(f->text(), "an");
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.EditingChanged", UITextFieldTextDidChangeNotification}));

    // Committing asks for the marked range; refused, the composition stays as typed.
    fx.driver.type("\xE4\xBD\xA0");
    // After the backspace the marked part is the single "n" at 1, so the commit asks to replace
    // range (1,1). A delegate that limits the length thus first sees composed text at this point.
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.shouldChange(1,1,'\xE4\xBD\xA0')"}));
    EXPECT_EQ(f->text(), "an");
    // The refusal still ends the composition: the "n" stays as plain text and is no longer marked.
    EXPECT_FALSE(f->markedTextRange());

    d->allowChange = true;
    // With nothing marked, a new composition starts at the caret behind "an". The commit then
    // replaces "hao" alone, and the "an" of the refused one remains.
    fx.driver.markText("hao");
    fx.driver.type("\xE5\xA5\xBD");
    EXPECT_EQ(f->text(), "an\xE5\xA5\xBD");
    EXPECT_FALSE(f->markedTextRange());
}

// ---- bad input

TEST(TextInputBadInput, DelegateGoneBeforeItsCall) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d;
    auto f = fx.field("F", &d);
    d.reset(); // the field keeps only a weak reference
    EXPECT_TRUE(fx.driver.focus(*f));
    // Without a delegate nobody can refuse, so both letters go in. The return key adds nothing,
    // and the backspace then leaves "o".
    fx.driver.type("ok");
    fx.driver.pressReturn();
    fx.driver.backspace();
    EXPECT_EQ(f->text(), "o");
    EXPECT_TRUE(f->resignFirstResponder());
    fx.driver.settle(1);
}

TEST(TextInputBadInput, FieldRemovedFromItsWindowWhileFirstResponder) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d;
    std::weak_ptr<UITextField> weak;
    {
        // The block ends this test's own hold on the field. The delegate is declared outside so
        // that it is still there to record the end of editing.
        auto f = fx.field("F", &d);
        weak = f;
        fx.driver.focus(*f);
        fx.observe(kKeyboardNames);
        fx.take();
        f->removeFromSuperview();
    }
    EXPECT_TRUE(weak.expired()) << "no one holds the field once it is removed";
    // Removal ends the editing without asking, as there is no "F.shouldEnd", but didEnd still
    // reaches the delegate and the keyboard hides. The text notification is missing because it was
    // not observed.
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.didEnd", "F.EditingDidEnd", UIKeyboardWillChangeFrameNotification,
                                                   UIKeyboardWillHideNotification}));
    EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
    // Passes when the statement reports exactly one non-fatal failure that contains this text.
    // Typing with no first responder must fail the test that does it, not pass over in silence.
    EXPECT_NONFATAL_FAILURE(fx.driver.type("x"), "no text field or text view is first responder");
    EXPECT_EQ(fx.take().size(), 0u);
    fx.driver.settle(1);
}

TEST(TextInputBadInput, TypingWithoutAFocusedFieldFailsTheTestClearly) {
    TextFixture fx;
    EXPECT_NONFATAL_FAILURE(fx.driver.type("x"), "no text field or text view is first responder");
}

} // namespace
} // namespace pf

namespace pf {
namespace {

class TraceViewDelegate : public UITextViewDelegate {
public:
    // Takes no name, unlike the delegate for fields, since each test that uses it has a single
    // view. The trace must outlive it here too.
    explicit TraceViewDelegate(std::vector<std::string>& trace) : mTrace(trace) {}
    bool textViewShouldBeginEditing(UITextView&) override {
        mTrace.push_back("shouldBegin");
        return true;
    }
    void textViewDidBeginEditing(UITextView&) override { mTrace.push_back("didBegin"); }
    bool textViewShouldChangeTextInRange(UITextView&, Range r, const std::string& text) override {
        mTrace.push_back("shouldChange(" + std::to_string(r.location) + "," + std::to_string(r.length) + ",'" + text +
                         "')");
        // Lets through text without a line break and the return key's lone "\n". Text that mixes a
        // break with other characters, as the paste "a\nb" does, is refused until allowPastedLines
        // is set.
        return text.find('\n') == std::string::npos || text == "\n" || allowPastedLines;
    }
    void textViewDidChangeSelection(UITextView& v) override {
        // Logs the location alone. After typing the selection is a caret, so the number is the
        // caret's place.
        mTrace.push_back("didChangeSelection " + std::to_string(v.selectedRange().location));
    }
    void textViewDidChange(UITextView&) override { mTrace.push_back("didChange"); }
    bool allowPastedLines = false;

private:
    std::vector<std::string>& mTrace;
};

TEST(TextView, KeysReturnPasteAndMarkedText) {
    TextFixture fx;
    auto view = UIView::create<UITextView>(CGRectMake(0, 0, 110, 40));
    auto d = std::make_shared<TraceViewDelegate>(fx.trace);
    view->setDelegate(d);
    view->setEnablesReturnKeyAutomatically(true);
    fx.window->addSubview(view);
    fx.observe({UITextViewTextDidChangeNotification, UITextViewTextDidBeginEditingNotification});
    EXPECT_TRUE(fx.driver.focus(*view));
    EXPECT_EQ(fx.take(),
              (std::vector<std::string>{"shouldBegin", "didBegin", UITextViewTextDidBeginEditingNotification}));

    // Leaves no entry in the trace: the view enables return automatically and is still empty, so
    // not even the delegate is asked. Once the first character is in, the "\n" below is asked for
    // as (1,0).
    fx.driver.pressReturn(); // dead on empty text
    fx.driver.type("\xE4\xB8\xAD\n");
    fx.driver.paste("a\nb"); // refused as a whole by this delegate
    d->allowPastedLines = true;
    fx.driver.paste("a\nb");
    // The two equal questions at (2,0) are the refused and the accepted paste. The refused one has
    // nothing after it; the accepted one moves the caret to 2 + 3 = 5. For each change the
    // selection is reported first, then didChange, then the notification.
    EXPECT_EQ(fx.take(),
              (std::vector<std::string>{"shouldChange(0,0,'\xE4\xB8\xAD')", "didChangeSelection 1", "didChange",
                                        UITextViewTextDidChangeNotification, "shouldChange(1,0,'\n')",
                                        "didChangeSelection 2", "didChange", UITextViewTextDidChangeNotification,
                                        "shouldChange(2,0,'a\nb')", "shouldChange(2,0,'a\nb')", "didChangeSelection 5",
                                        "didChange", UITextViewTextDidChangeNotification}));
    EXPECT_EQ(view->text(), "\xE4\xB8\xAD\na\nb");

    // Marked text reports the change without asking.
    fx.driver.markText("zh");
    // The caret goes from 5 to 7 behind the two marked letters, and no shouldChange comes first.
    EXPECT_EQ(fx.take(),
              (std::vector<std::string>{"didChangeSelection 7", "didChange", UITextViewTextDidChangeNotification}));
    fx.driver.settle(1);
}

TEST(TextView, ContentSizeFollowsTheWrappedText) {
    TextFixture fx; // fixed measurer: 12-point text advances 6 points, lines are 16 high
    auto view = UIView::create<UITextView>(CGRectMake(0, 0, 110, 40));
    fx.window->addSubview(view);
    EXPECT_EQ(view->contentSize().height, 32) << "one empty line + 16";
    EXPECT_EQ(view->contentSize().width, 110);
    fx.driver.focus(*view);
    struct Step {
        std::string text;
        CGFloat height;
        CGFloat offset;
    };
    // The steps add to one text, so each height builds on the one before. 17 letters need 17 x 6 =
    // 102 points, which is more than the 100 a line offers, so the second step wraps. Heights are
    // 16 per line + 16. The offset is what exceeds the view's 40: 48 - 40 = 8, then 64 - 40 = 24,
    // and 0 while the content fits.
    const std::vector<Step> steps = {
        {"aaaaaaaaaaaaaaaa", 32, 0}, // 16 x 6 = 96 points: one line in 100
        {"a", 48, 8},                // a second line; the caret at the end scrolls to the bottom
        {"\n", 64, 24},              // a third
    };
    for (const auto& s : steps) {
        fx.driver.type(s.text);
        EXPECT_EQ(view->contentSize().height, s.height) << s.text;
        EXPECT_EQ(view->contentOffset().y, s.offset) << s.text;
    }
    // Setting the text directly must shrink the content as well: back from 64 to the 32 of one
    // empty line.
    view->setText("");
    EXPECT_EQ(view->contentSize().height, 32);
}

} // namespace
} // namespace pf

namespace pf {
namespace {

// A field whose text lies inset from the left by a border space and from the right by that space plus 28.
class InsetField : public UITextField {
public:
    CGRect textRectForBounds(CGRect b) const override {
        return CGRectMake(b.origin.x + space, b.origin.y, b.size.width - space - 28, b.size.height);
    }
    // Placed the same while editing, so the text does not jump when the field gains the focus.
    CGRect editingRectForBounds(CGRect b) const override { return textRectForBounds(b); }
    void drawPlaceholderInRect(CGRect rect) override {
        // Keeps the rectangle the field asks to draw in and then lets the base class draw. The
        // number of entries also tells how often the placeholder was drawn.
        placeholderRects.push_back(rect);
        UITextField::drawPlaceholderInRect(rect);
    }
    CGFloat space = 10;
    std::vector<CGRect> placeholderRects;
};

TEST(TextField, RectanglesByBorderStyleAndClearButton) {
    struct Case {
        const char* name;
        UITextBorderStyle border;
        UITextFieldViewMode clear;
        std::string text;
        bool editing;
        // Holds for the text, the editing and the placeholder rectangle alike. Where the clear
        // button shows, the text ends at the button's left edge at 176: a plain field gets 176 - 0
        // = 176 points and a rounded one 176 - 7 = 169.
        CGRect textRect;
        bool clearShows;
    };
    const CGRect b = CGRectMake(0, 0, 200, 31);
    const std::vector<Case> cases = {
        {"plain", UITextBorderStyleNone, UITextFieldViewModeNever, "x", false, CGRectMake(0, 0, 200, 31), false},
        {"line", UITextBorderStyleLine, UITextFieldViewModeNever, "x", false, CGRectMake(2, 0, 196, 31), false},
        {"bezel", UITextBorderStyleBezel, UITextFieldViewModeNever, "x", false, CGRectMake(2, 0, 196, 31), false},
        {"rounded", UITextBorderStyleRoundedRect, UITextFieldViewModeNever, "x", false, CGRectMake(7, 0, 186, 31),
         false},
        {"clear always", UITextBorderStyleRoundedRect, UITextFieldViewModeAlways, "x", false, CGRectMake(7, 0, 169, 31),
         true},
        {"clear always, no text", UITextBorderStyleRoundedRect, UITextFieldViewModeAlways, "", false,
         CGRectMake(7, 0, 186, 31), false},
        {"clear while editing, idle", UITextBorderStyleNone, UITextFieldViewModeWhileEditing, "x", false,
         CGRectMake(0, 0, 200, 31), false},
        {"clear while editing, editing", UITextBorderStyleNone, UITextFieldViewModeWhileEditing, "x", true,
         CGRectMake(0, 0, 176, 31), true},
        {"clear unless editing, editing", UITextBorderStyleNone, UITextFieldViewModeUnlessEditing, "x", true,
         CGRectMake(0, 0, 200, 31), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFixture fx;
        auto f = UIView::create<UITextField>(b);
        fx.window->addSubview(f);
        f->setBorderStyle(c.border);
        f->setClearButtonMode(c.clear);
        f->setText(c.text);
        // Must come before the rectangles are read: the modes that depend on editing change both
        // the button and the text width. The same plain field has 200 points when idle and 176
        // while editing with the button shown.
        if (c.editing) {
            fx.driver.focus(*f);
        }
        EXPECT_TRUE(CGRectEqualToRect(f->textRectForBounds(b), c.textRect))
            << NSStringFromCGRect(f->textRectForBounds(b));
        EXPECT_TRUE(CGRectEqualToRect(f->editingRectForBounds(b), c.textRect));
        EXPECT_TRUE(CGRectEqualToRect(f->placeholderRectForBounds(b), c.textRect));
        EXPECT_EQ(f->isClearButtonVisible(), c.clearShows);
        // The button is 19 points square, 5 from the right edge and centred in the height: 200 - 5
        // - 19 = 176 and (31 - 19) / 2 = 6. The rectangle is answered the same in all cases, even
        // where no button shows.
        EXPECT_TRUE(CGRectEqualToRect(f->clearButtonRectForBounds(b), CGRectMake(176, 6, 19, 19)));
        if (c.clearShows) {
            // A grey disc crossed in white: white at the centre, grey beside it off the diagonals.
            auto picture = Renderer::render(*f, 2)->CGImage();
            EXPECT_EQ(picture->pixel(371, 31) & 0xFFFFFF, 0xFFFFFFu);
            EXPECT_EQ(picture->pixel(371, 39) & 0xFFFFFF, 0xB3B3B3u);
            EXPECT_EQ(picture->pixel(363, 31) & 0xFFFFFF, 0xB3B3B3u);
        }
        fx.driver.settle(1);
    }
}

TEST(TextField, OverriddenRectanglesPlaceTextAndPlaceholder) {
    TextFixture fx;
    auto f = UIView::create<InsetField>(CGRectMake(0, 100, 200, 31));
    fx.window->addSubview(f);
    f->setAttributedPlaceholder(
        AttributedString{"Type_account", UIColor::colorWithRed(53 / 255.f, 53 / 255.f, 53 / 255.f, 1), {}});
    EXPECT_EQ(f->placeholder(), "Type_account");
    // Taken for the drawing it causes; the picture itself is not compared. The field has no text,
    // so it draws its placeholder.
    fx.driver.screenshot("inset-field");
    ASSERT_EQ(f->placeholderRects.size(), 1u);
    // With the space of 10 the text starts at 10 and has 200 - 10 - 28 = 162 points. That this
    // arrives at the drawing call shows that the field asks the overridden method.
    EXPECT_TRUE(CGRectEqualToRect(f->placeholderRects[0], CGRectMake(10, 0, 162, 31)));
}

TEST(TextField, FontShrinksToFitDownToTheMinimum) {
    struct Case {
        const char* name;
        std::string text;
        CGFloat minimum;
        bool adjusts;
        // The expected point size. For 15 characters, 14 points would need 15 x 7 = 105, more than
        // the field's 100, so 13 is the largest whole size that fits. At the minimum the text may
        // still be too wide: 40 characters at 8 points take 160.
        CGFloat size;
    };
    // Fixed measurer: a character advances half the font size; the field is 100 points wide.
    const std::vector<Case> cases = {
        {"fits", "abcdefghij", 8, true, 17},         // 10 x 8.5 = 85
        {"shrinks", "abcdefghijklmno", 8, true, 13}, // 15 characters: 13 x 7.5 = 97.5
        {"stops at the minimum", std::string(40, 'a'), 8, true, 8},
        {"not asked", std::string(40, 'a'), 8, false, 17},
        {"no minimum: 4", std::string(60, 'a'), 0, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for the fixed measurer of its driver. The field joins no window, as the font is
        // worked out from text, width and settings without drawing.
        TextFixture fx;
        auto f = UIView::create<UITextField>(CGRectMake(0, 0, 100, 31));
        f->setAdjustsFontSizeToFitWidth(c.adjusts);
        f->setMinimumFontSize(c.minimum);
        f->setText(c.text);
        EXPECT_EQ(f->fontForDrawing().pointSize, c.size);
    }
}

TEST(TextField, TapFocusesSecureTextShowsBulletsAndClearButtonAsksFirst) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d;
    auto f = fx.field("F", &d, 100); // (10, 100, 300, 31)
    f->setSecureTextEntry(true);
    f->setClearButtonMode(UITextFieldViewModeWhileEditing);
    f->setReturnKeyType(UIReturnKeyNext);
    f->setKeyboardType(UIKeyboardTypeEmailAddress);
    // The field covers x 10 to 310 and y 100 to 131, so the point lies in its text and clear of
    // the button. tap() answers the view it hit, compared here by address.
    EXPECT_EQ(fx.driver.tap(CGPointMake(50, 115)), f.get());
    EXPECT_TRUE(f->isFirstResponder());
    fx.driver.type("p\xC3\xA4\xF0\x9F\x98\x84");
    // One bullet per composed character: the three typed characters hold 4 UTF-16 units but show 3
    // bullets. A count by units would give away which of them are emoji.
    EXPECT_EQ(f->displayedText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_EQ(f->description().find("p\xC3\xA4"), std::string::npos) << "a secure text never shows";
    fx.take();
    // x is 296 in the window, or 286 in the field, near the middle of the button that spans 300 -
    // 5 - 19 = 276 to 295. It shows because the field has text and is editing.
    fx.driver.tap(CGPointMake(10 + 300 - 5 - 9, 115)); // the clear button
    // Clearing asks shouldClear in place of shouldChange, so a delegate that limits changes does
    // not see it as one.
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.shouldClear", "F.EditingChanged"}));
    EXPECT_EQ(f->text(), "");
    EXPECT_EQ(f->returnKeyType(), UIReturnKeyNext);
    EXPECT_EQ(f->keyboardType(), UIKeyboardTypeEmailAddress);
    fx.driver.settle(1);
}

} // namespace
} // namespace pf

namespace pf {
namespace {

// Moves the focus to the next field on return, as sign-up forms do.
class NextFieldDelegate : public UITextFieldDelegate {
public:
    bool textFieldShouldReturn(UITextField& field) override {
        // A field with tag 0 passes the focus on; another tag, or a next field that is gone, ends
        // the editing instead. The member needs this-> because the new local of the same name is
        // already in scope in its own initializer.
        if (auto next = this->next.lock(); next && field.tag() == 0) {
            next->becomeFirstResponder();
        } else {
            field.resignFirstResponder();
        }
        return true;
    }
    // Weak, so the delegate does not keep the field alive after its window lets go of it.
    std::weak_ptr<UITextField> next;
};

TEST(Typing, ReturnMovingTheFocusShowsTheKeyboardAgainWithoutHiding) {
    TextFixture fx;
    auto a = UIView::create<UITextField>(CGRectMake(0, 30, 200, 31));
    auto b = UIView::create<UITextField>(CGRectMake(0, 80, 200, 31));
    // Marks the last field. Both share one delegate, which would otherwise send the focus from b
    // to b again on return.
    b->setTag(1);
    auto d = std::make_shared<NextFieldDelegate>();
    d->next = b;
    a->setDelegate(d);
    b->setDelegate(d);
    fx.window->addSubview(a);
    fx.window->addSubview(b);
    NotificationRecorder keyboard(kKeyboardNames);
    fx.driver.focus(*a);
    // The "\n" is handled as the return key: it reaches the delegate and does not end up in the
    // text, which stays "me".
    fx.driver.type("me\n");
    EXPECT_TRUE(b->isFirstResponder());
    fx.driver.type("pw\n");
    EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
    fx.driver.settle(1);
    // Both focused fields bring a will-show, but the single will-hide comes from the return in b.
    // An observer that moves its layout must therefore cope with a show while the keyboard is
    // already up.
    EXPECT_EQ(keyboard.count(UIKeyboardWillShowNotification), 2u);
    EXPECT_EQ(keyboard.count(UIKeyboardWillHideNotification), 1u);
    // Read after settling, since the did-hide comes with a delay. It being last also shows that no
    // show followed the hide.
    EXPECT_EQ(keyboard.names().back(), UIKeyboardDidHideNotification);
    EXPECT_EQ(a->text(), "me");
    EXPECT_EQ(b->text(), "pw");
}

TEST(TextView, CodeDeletesBackwardWhileAnotherKeyboardShows) {
    TextFixture fx;
    auto view = UIView::create<UITextView>(CGRectMake(0, 0, 200, 40));
    fx.window->addSubview(view);
    view->setText("ok\xF0\x9F\x98\x84"); // a face appended by a custom keyboard
    EXPECT_FALSE(view->isFirstResponder());
    // Deleting and inserting work on a view that is not first responder. The two-unit face goes in
    // one step, and the text set before left the caret at its end, so the "!" lands there as well.
    view->deleteBackward();
    EXPECT_EQ(view->text(), "ok");
    view->insertText("!");
    EXPECT_EQ(view->text(), "ok!");
}

} // namespace
} // namespace pf

namespace pf {
namespace {

TEST(TextInputBadInput, WindowDroppedWithItsFirstResponder) {
    TextFixture fx;
    auto other = UIView::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    other->makeKeyAndVisible();
    std::weak_ptr<UITextField> weak;
    {
        auto f = UIView::create<UITextField>(CGRectMake(0, 0, 100, 30));
        weak = f;
        other->addSubview(f);
        fx.driver.focus(*f);
    }
    // Created after the focus, so that it records what follows from taking the window away and not
    // the show before it.
    NotificationRecorder keyboard(kKeyboardNames);
    other->setHidden(true);
    other.reset(); // the field goes with its window, still first responder
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
    fx.driver.drain();
    EXPECT_FALSE(UIKeyboard::isVisible());
    // Exactly one hide, although the window is first hidden and then destroyed with its field.
    // Doing the work in both places would count two.
    EXPECT_EQ(keyboard.count(UIKeyboardWillHideNotification), 1u);
    fx.driver.settle(1);
}

} // namespace
} // namespace pf

namespace pf {
namespace {

// The first and last pixel rows holding ink of the text.
std::pair<int, int> inkRows(const UIView& view) {
    // Rendered at scale 1, so a pixel row equals a row of points. The view needs a light opaque
    // background and dark text. Without any ink both results stay -1.
    auto image = Renderer::render(view, 1);
    auto cg = image->CGImage();
    int first = -1, last = -1;
    for (int y = 0; y < int(view.bounds().size.height); ++y) {
        for (int x = 0; x < int(view.bounds().size.width); ++x) {
            // Looks at the lowest byte alone, which is enough for black on white. The break ends
            // the row at its first dark pixel, since a row counts once however much ink it holds.
            if ((cg->pixel(x, y) & 0xFF) < 0x80) { // dark on white
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

TEST(TextField, VerticalAlignmentPlacesTheLine) {
    UIDriver driver; // Pango: real glyphs
    struct Case {
        UIControlContentVerticalAlignment alignment;
        // The range allowed for the first ink row. It has some room because the glyphs are real
        // and capitals start a little below the top of their line: centred, the line itself starts
        // near (60 - 23) / 2 = 18.5, at the bottom near 37.
        int minTop, maxTop;
    };
    // A 17-point line (about 23 points high) in a 60-point field.
    const std::vector<Case> cases = {
        {UIControlContentVerticalAlignmentTop, 0, 8},
        {UIControlContentVerticalAlignmentCenter, 18, 26},
        {UIControlContentVerticalAlignmentBottom, 37, 46},
    };
    auto window = UIView::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    window->makeKeyAndVisible();
    for (const auto& c : cases) {
        auto f = UIView::create<UITextField>(CGRectMake(0, 0, 120, 60));
        f->setBackgroundColor(UIColor::whiteColor());
        f->setContentVerticalAlignment(c.alignment);
        f->setText("HIH");
        window->addSubview(f);
        driver.drain();
        auto [top, bottom] = inkRows(*f);
        f->removeFromSuperview();
        // A field drawn without ink answers -1 and fails here, as the smallest allowed row is 0.
        EXPECT_GE(top, c.minTop) << c.alignment;
        EXPECT_LE(top, c.maxTop) << c.alignment;
        EXPECT_GT(bottom, top);
    }
}

} // namespace
} // namespace pf

namespace pf {
namespace {

TEST(TextInputBadInput, TextViewDelegateGoneAndViewReleasedAfterEditing) {
    TextFixture fx;
    std::weak_ptr<UITextView> weak;
    {
        auto view = UIView::create<UITextView>(CGRectMake(0, 0, 200, 100));
        weak = view;
        auto d = std::make_shared<TraceViewDelegate>(fx.trace);
        view->setDelegate(d);
        fx.window->addSubview(view);
        // Dropped before the focus, so the view has no delegate during all of its editing. The
        // empty trace at the end proves that none was called.
        d.reset();
        fx.driver.focus(*view);
        fx.driver.type("a\n");
        fx.driver.markText("b");
        // Takes back the marked "b", so the text before it, "a\n", is whole again.
        fx.driver.backspace();
        EXPECT_EQ(view->text(), "a\n");
        view->removeFromSuperview();
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(fx.trace.empty());
    fx.driver.settle(1);
}

// The desktop's Tab order over a small form: two fields on one row, a text view below, and members that cannot be
// reached (hidden, disabled, inside a hidden box, outside the window, a text view that is not editable).
TEST(KeyViewLoop, TabAndShiftTabWalkTheFormInReadingOrderAndWrap) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> da, db, dc, dd;
    auto account = fx.field("A", &da, 100);
    auto code = fx.field("C", &dc, 160);
    // Code joined the window before phone but stands to its right, so the expected order of phone
    // before code cannot come from the order of adding. The loop goes by position.
    code->setFrame(CGRectMake(170, 162, 140, 31)); // a little lower than its row's first field, to its right
    auto phone = fx.field("P", &db, 160);
    phone->setFrame(CGRectMake(10, 160, 150, 31));
    auto note = UIView::create<UITextView>(CGRectMake(10, 220, 300, 80));
    fx.window->addSubview(note);
    // Lies above all the others and would be first in the loop if hidden views counted.
    auto hidden = fx.field("H", &dd, 40);
    hidden->setHidden(true);
    auto disabled = UIView::create<UITextField>(CGRectMake(10, 320, 300, 31));
    disabled->setEnabled(false);
    fx.window->addSubview(disabled);
    auto box = UIView::create<UIView>(CGRectMake(0, 360, 320, 60));
    box->setHidden(true);
    // This field is itself visible and enabled; what rules it out is the hidden box around it. A
    // check of the field's own flag would let it in.
    box->addSubview(UIView::create<UITextField>(CGRectMake(10, 0, 300, 31)));
    fx.window->addSubview(box);
    // Starts at x 400 in a window 320 wide. It is not hidden, and just its place keeps it out of
    // the loop.
    auto outside = UIView::create<UITextField>(CGRectMake(400, 100, 300, 31));
    fx.window->addSubview(outside);
    auto readOnly = UIView::create<UITextView>(CGRectMake(10, 440, 300, 40));
    readOnly->setEditable(false);
    fx.window->addSubview(readOnly);

    EXPECT_EQ(keyViewLoop(*fx.window),
              (std::vector<UIView*>{account.get(), phone.get(), code.get(), note.get()}));

    // Nothing focused: Tab takes the first field, Shift+Tab the last.
    EXPECT_TRUE(fx.driver.tab());
    EXPECT_TRUE(account->isFirstResponder());
    account->resignFirstResponder();
    EXPECT_TRUE(fx.driver.tab(true));
    EXPECT_TRUE(note->isFirstResponder());

    // Forward round the loop; a field taken so has its text selected, so typing replaces it.
    account->setText("13800000000");
    fx.driver.focus(*account);
    // Focusing through the driver leaves the caret at the end, so the "1" is appended and the text
    // grows from 11 to 12 characters. Below, after arriving by Tab, the same kind of key replaces
    // the text.
    fx.driver.type("1");
    EXPECT_EQ(account->text(), "138000000001");
    std::vector<UIView*> visited;
    // Four members, so four steps lead round the loop once and back to account, where the
    // selection is then checked.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(fx.driver.tab());
        visited.push_back(dynamic_cast<UIView*>(UIResponder::currentFirstResponder()));
    }
    EXPECT_EQ(visited, (std::vector<UIView*>{phone.get(), code.get(), note.get(), account.get()}));
    // All 12 characters are selected on arrival, which is why the "2" typed next becomes the whole
    // text.
    EXPECT_EQ(account->selectedRange(), (Range{0, 12}));
    fx.driver.type("2");
    EXPECT_EQ(account->text(), "2");
    // Backward: from the first field round to the last, then up.
    EXPECT_TRUE(fx.driver.tab(true));
    EXPECT_TRUE(note->isFirstResponder());
    EXPECT_TRUE(fx.driver.tab(true));
    EXPECT_TRUE(code->isFirstResponder());
    fx.driver.settle(1);
}

TEST(KeyViewLoop, AFieldThatRefusesIsPassedOverAndOneThatWillNotEndKeepsTheFocus) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> da, db, dc;
    auto a = fx.field("A", &da, 100);
    auto b = fx.field("B", &db, 150);
    auto c = fx.field("C", &dc, 200);
    db->allowBegin = false;
    fx.driver.focus(*a);
    EXPECT_TRUE(fx.driver.tab());
    // Tab asked b, was refused, and went on to the next in the loop instead of stopping at a.
    EXPECT_TRUE(c->isFirstResponder());
    // The field being left will not end editing: the focus stays, Tab answers that nothing moved.
    dc->allowEnd = false;
    EXPECT_FALSE(fx.driver.tab());
    EXPECT_TRUE(c->isFirstResponder());
    // Granted again, so that the next Tab can fail for no reason but the missing second field.
    dc->allowEnd = true;
    // A lone field: Tab has nowhere to go.
    a->removeFromSuperview();
    b->removeFromSuperview();
    EXPECT_FALSE(fx.driver.tab());
    EXPECT_TRUE(c->isFirstResponder());
    // A window without a field: nothing happens.
    c->removeFromSuperview();
    EXPECT_FALSE(fx.driver.tab());
    fx.driver.settle(1);
}

TEST(Typing, SelectAllThenCutAndPasteReplaceTheWholeText) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d;
    auto f = fx.field("F", &d);
    f->setText("ab\xF0\x9F\x98\x80"
               "c");
    fx.driver.focus(*f);
    f->selectAll();
    // The emoji takes two UTF-16 units, so the four characters make a selection of 2 + 2 + 1 = 5.
    EXPECT_EQ(f->selectedRange(), (Range{0, 5}));
    fx.take();
    // Cut: one change, asked for; the text removed is answered for the pasteboard.
    EXPECT_EQ(f->cut(), "ab\xF0\x9F\x98\x80"
                        "c");
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"F.shouldChange(0,5,'')", "F.EditingChanged"}));
    EXPECT_EQ(f->text(), "");
    // Nothing selected: nothing cut.
    f->setText("xyz");
    f->setSelectedRange(Range{1, 0});
    EXPECT_EQ(f->cut(), "");
    EXPECT_EQ(f->text(), "xyz");
    // Select all, then paste: the whole text replaced.
    f->selectAll();
    // The selection made just before is replaced as a whole; with a mere caret the paste would
    // have been added to "xyz".
    fx.driver.paste("new");
    EXPECT_EQ(f->text(), "new");
    // A refused change cuts nothing; a secure entry is never cut.
    f->selectAll();
    d->allowChange = false;
    EXPECT_EQ(f->cut(), "");
    EXPECT_EQ(f->text(), "new");
    // Granted again before the secure case, so that the empty cut there comes from the secure
    // entry and not from the refusal.
    d->allowChange = true;
    f->setSecureTextEntry(true);
    f->selectAll();
    EXPECT_EQ(f->cut(), "");
    EXPECT_EQ(f->text(), "new");
    // A text view selects all too.
    auto view = UIView::create<UITextView>(CGRectMake(10, 200, 300, 80));
    fx.window->addSubview(view);
    view->setText("line 1\nline 2");
    fx.driver.focus(*view);
    view->selectAll();
    // The selection spans both paragraphs and the line break between them; nothing is left behind.
    EXPECT_EQ(view->cut(), "line 1\nline 2");
    EXPECT_EQ(view->text(), "");
    fx.driver.settle(1);
}

// The desktop's arrows, Home and End from a selection, with and without Shift. Each case starts from the text and
// selection given (the moving end at the selection's end, as select all leaves it) and answers the selection after
// the keys. "😀" is one composed character of two UTF-16 units; the text view's paragraphs end at "\n".
TEST(Typing, ArrowsHomeAndEndMoveTheCaretAndShiftExtendsTheSelection) {
    using Move = UITextInput::CaretMove;
    struct Key {
        Move move;
        bool shift;
    };
    struct Case {
        const char* name;
        const char* text;
        // Range has no direction, so the end that moves is taken to be the far one: {0, 4} with
        // two Shift+Left gives {0, 2}. After a selection grew leftwards, its left end is the one
        // that moves.
        Range from;
        std::vector<Key> keys;
        Range selected;
    };
    // Split so that the "b", a hex digit, is not read as part of the escape. The units are 0 for
    // the "a", 1 and 2 for the emoji and 3 for the "b".
    const char* const kEmojiBetween = "a\xF0\x9F\x98\x80"
                                      "b";
    const Key left{Move::Left, false}, right{Move::Right, false}, home{Move::Home, false}, end{Move::End, false};
    const Key shiftLeft{Move::Left, true}, shiftRight{Move::Right, true}, shiftHome{Move::Home, true},
        shiftEnd{Move::End, true};
    // The anchor stays while the other end moves. From {2, 0}, Shift+Left gives {1, 1},
    // Shift+Right closes it to {2, 0}, and one more opens {2, 1} on the other side. From {1, 0},
    // Shift+Home gives {0, 1} and Shift+End then {1, 3}, still anchored at 1. In the two-paragraph
    // text the break is unit 6 and the second paragraph starts at 7, which is where Home from 10
    // stops.
    const std::vector<Case> cases = {
        {"Left and Right collapse a selection to its ends", "13800000000", {0, 11}, {left}, {0, 0}},
        {"Right after select all: the caret at the end", "13800000000", {0, 11}, {right}, {11, 0}},
        {"Left then Right with nothing selected", "abc", {2, 0}, {left, left, right}, {1, 0}},
        {"the ends hold the caret", "abc", {0, 0}, {left, end, right, right}, {3, 0}},
        {"an emoji is one step", kEmojiBetween, {1, 0}, {right}, {3, 0}},
        {"an emoji is one step back", kEmojiBetween, {3, 0}, {shiftLeft}, {1, 2}},
        {"Shift+Left shrinks select all from its end", "abcd", {0, 4}, {shiftLeft, shiftLeft}, {0, 2}},
        {"Shift+Left from a caret grows leftwards", "abcd", {3, 0}, {shiftLeft, shiftLeft}, {1, 2}},
        {"then Shift+Right shrinks it from the left", "abcd", {3, 0}, {shiftLeft, shiftLeft, shiftRight}, {2, 1}},
        {"the moving end crosses the anchor", "abcd", {2, 0}, {shiftLeft, shiftRight, shiftRight}, {2, 1}},
        {"Shift+Home and Shift+End from a caret", "abcd", {2, 0}, {shiftHome}, {0, 2}},
        {"Shift+Home then Shift+End: the rest", "abcd", {1, 0}, {shiftHome, shiftEnd}, {1, 3}},
        {"Home and End collapse to the ends", "abcd", {1, 2}, {end}, {4, 0}},
        {"Home within the second paragraph", "line 1\nline 2", {10, 0}, {home}, {7, 0}},
        {"Shift+End stops at the paragraph's end", "line 1\nline 2", {2, 0}, {shiftEnd}, {2, 4}},
        {"Shift+Right over the line break", "line 1\nline 2", {5, 0}, {shiftRight, shiftRight}, {5, 2}},
    };
    TextFixture fx;
    auto view = UIView::create<UITextView>(CGRectMake(10, 200, 300, 80));
    fx.window->addSubview(view);
    ASSERT_TRUE(fx.driver.focus(*view));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One view serves all cases. Setting text and selection afresh also has to reset which end
        // moves, or a case would depend on the one before.
        view->setText(c.text);
        view->setSelectedRange(c.from);
        for (const Key& key : c.keys) {
            view->moveCaret(key.move, key.shift);
        }
        EXPECT_EQ(view->selectedRange(), c.selected)
            << view->selectedRange().location << "," << view->selectedRange().length;
    }
    // An input method's composition keeps the keys.
    view->setText("ab");
    fx.driver.markText("ni");
    view->moveCaret(Move::Home, false);
    // The caret stays behind the two marked letters at 2 + 2 = 4 instead of going to the start.
    EXPECT_EQ(view->selectedRange(), (Range{4, 0}));
    fx.driver.settle(1);
}

// A text wider than its field: while editing, the line moves left so that the caret at its end shows; Home brings the
// caret and the text's start back.
TEST(TextField, ALongTextMovesLeftToShowItsCaret) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d;
    auto f = fx.field("F", &d);
    f->setFrame(CGRectMake(10, 100, 120, 31));
    ASSERT_TRUE(fx.driver.focus(*f));
    // 35 characters at half of 17 points each need 35 x 8.5 = 297.5 points, far more than the
    // field's 120, so the line has to shift for the caret to show.
    fx.driver.type("13800000000 13800000000 13800000000");
    // The caret's columns (where the field's picture has the caret's blue), and the picture.
    std::shared_ptr<const UIImage> picture;
    // Renders anew on each call and leaves the result in picture, so the columns and the later
    // comparison of the text come from the same drawing.
    auto caretColumns = [&] {
        fx.driver.drain();
        picture = Renderer::render(*f, 1);
        std::vector<int> columns;
        for (int x = 0; x < 120; ++x) {
            // Samples one row at half the field's height, which the caret crosses. The tolerance
            // of 6 per channel allows for blending at its edges.
            if (pixelNear(pixelAt(*picture, CGFloat(x), 15), 0, 122, 255, 6)) {
                columns.push_back(x);
            }
        }
        return columns;
    };
    auto atEnd = caretColumns();
    // Keeps the first picture alive, because the next call of caretColumns replaces the shared
    // one.
    auto endPicture = picture;
    ASSERT_FALSE(atEnd.empty()) << "no caret";
    EXPECT_GE(atEnd.front(), 110);
    f->moveCaret(UITextInput::CaretMove::Home, false);
    auto atStart = caretColumns();
    ASSERT_FALSE(atStart.empty()) << "no caret";
    EXPECT_LE(atStart.back(), 2);
    // The text moved: its start shows only with the caret there.
    int moved = 0;
    // The columns from 4 to 99 leave out both places of the caret, at most 2 and at least 110. The
    // differences counted are thus those of the text and not of the caret itself.
    for (int x = 4; x < 100; ++x) {
        for (int y = 5; y < 26; ++y) {
            moved += pixelAt(*picture, CGFloat(x), CGFloat(y)) != pixelAt(*endPicture, CGFloat(x), CGFloat(y)) ? 1 : 0;
        }
    }
    EXPECT_GT(moved, 50) << "the text did not move";
    fx.driver.settle(1);
}

// One selection colour everywhere: the same opaque light blue behind a selection in a dark field with white text and
// in a white one with black text (a translucent blue showed dark navy on the dark field), the selected glyphs drawn
// near black over it, so that they read on it in both.
TEST(TextField, TheSelectionIsTheSameLightBlueOnADarkFieldAndOnAWhiteOne) {
    TextFixture fx;
    std::shared_ptr<TraceFieldDelegate> d1, d2;
    auto dark = fx.field("dark", &d1, 100);
    // A grey of 42 per channel: dark, but above the limit of 30 for near black, so the background
    // is not counted as glyphs.
    dark->setBackgroundColor(UIColor::colorWithWhite(42 / 255.f, 1));
    dark->setTextColor(UIColor::whiteColor());
    auto white = fx.field("white", &d2, 200);
    white->setBackgroundColor(UIColor::whiteColor());
    white->setTextColor(UIColor::blackColor());
    const UIColor blue = textSelectionColor();
    // An opaque colour covers the background. With a lower alpha the drawn pixels would be a mix
    // that differs between the two fields, and the search for one colour would fail.
    ASSERT_FLOAT_EQ(blue.a, 1);
    // Adding 0.5 before the cut to int rounds to the nearest byte value, to match the bytes read
    // from the picture.
    const int br = int(blue.r * 255 + 0.5f), bg = int(blue.g * 255 + 0.5f), bb = int(blue.b * 255 + 0.5f);
    EXPECT_GT(bb, br + 40) << "a light blue";
    EXPECT_GT(br, 150) << "a light blue";
    // Pixels of the field's picture in the selection's blue, and near black ones.
    auto count = [&](UITextField& f, int& selection, int& nearBlack) {
        fx.driver.drain();
        auto picture = Renderer::render(f, 1);
        selection = nearBlack = 0;
        for (int y = 0; y < 31; ++y) {
            for (int x = 0; x < 300; ++x) {
                const std::uint32_t p = pixelAt(*picture, CGFloat(x), CGFloat(y));
                selection += pixelNear(p, br, bg, bb, 3) ? 1 : 0;
                // The channels are read from bits 16, 8 and 0, and all three must be below 30.
                // White glyphs, the light blue and the grey of 42 fail this, so on the dark field
                // just dark glyphs count.
                nearBlack += int((p >> 16) & 0xFF) < 30 && int((p >> 8) & 0xFF) < 30 && int(p & 0xFF) < 30 ? 1 : 0;
            }
        }
    };
    for (auto* f : {dark.get(), white.get()}) {
        SCOPED_TRACE(f == dark.get() ? "dark" : "white");
        ASSERT_TRUE(fx.driver.focus(*f));
        fx.driver.type("13800000000");
        f->selectAll();
        int selection = 0, nearBlack = 0;
        count(*f, selection, nearBlack);
        EXPECT_GT(selection, 300) << "the selection is not the light blue";
        EXPECT_GT(nearBlack, 20) << "the selected glyphs are not drawn dark";
        // Checked on the dark field alone: on the white one the text is black anyway, so near
        // black pixels remain without a selection.
        if (f == dark.get()) {
            // Unselected, the dark field's glyphs are white again.
            f->setSelectedRange(Range{11, 0});
            count(*f, selection, nearBlack);
            // The caret is drawn again at this point, but its blue has no red while the
            // selection's has more than 150, so it does not count as selection.
            EXPECT_EQ(selection, 0);
            EXPECT_EQ(nearBlack, 0);
        }
    }
    fx.driver.settle(1);
}

} // namespace
} // namespace pf
