#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Utf16.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/tests/TextInputTestKit.h"
#include "widgets/text/ZRInternalTextView.h"
#include "widgets/text/ZRTextEditor.h"

namespace {

using pf::CGRectMake;

// Records the heights asked for; like the input bar, it gives the editor each height it asks for.
struct HeightLog : ZRTextEditorDelegate {
    std::vector<float> heights;
    bool resizes = true;
    bool textEditorShouldResizeByHeight(ZRTextEditor& editor, float height) override {
        heights.push_back(height);
        if (resizes) {
            pf::CGRect frame = editor.frame();
            frame.size.height = height;
            editor.setFrame(frame);
        }
        return true;
    }
};

// n words of `letters` letters. Under the fixed measurer at 17 points (8.5 points a letter) a word of 30 fills one
// line of the 256 points a 270-point editor measures in (270 - 14), a word of 7 one line of a 74-point editor.
std::string lines(int n, int letters = 30) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += (i ? " " : "") + std::string(std::size_t(letters), char('a' + i % 26));
    }
    return text;
}

struct EditorScreen : TextInputScreen {
    std::shared_ptr<ZRTextEditor> editor = ZRTextEditor::create(CGRectMake(5, 6, 270, 0));
    std::shared_ptr<HeightLog> log = std::make_shared<HeightLog>();
    explicit EditorScreen(pf::UIDriver::Measurer measurer = pf::UIDriver::Measurer::Fixed) : TextInputScreen(measurer) {
        editor->setDelegate(log);
        editor->setPlaceHolder("Say something");
        window->addSubview(editor);
        driver.drain();
    }
    std::optional<float> lastHeight() const {
        return log->heights.empty() ? std::nullopt : std::optional<float>(log->heights.back());
    }
    bool placeHolderShows() const { return editor->placeHolderLabel() && !editor->placeHolderLabel()->isHidden(); }
};

// Under the fixed measurer the 17-point font has L = 21 (17 + 4), so one line step U is 22 and the editor asks for
// whole steps + 16, from one line (38) to five (126).
TEST(ZRTextEditor, HeightFollowsWholeLinesFromOneToFive) {
    EditorScreen s;
    ASSERT_EQ(s.editor->lineHeight(), 21);
    ASSERT_EQ(s.editor->unitHeight(), 22);
    EXPECT_EQ(s.log->heights, std::vector<float>{38}) << "the first measuring, on entering the window";
    EXPECT_TRUE(s.placeHolderShows());

    struct Step {
        std::string text;
        float textHeight;
        std::optional<float> asked; // none: the height stays, nothing is asked
        bool placeHolder;
    } steps[] = {
        {"hello", 22, std::nullopt, false},   {lines(2), 44, 60, false},
        {lines(5), 110, 126, false},          {lines(6), 132, std::nullopt, false},
        {lines(9), 198, std::nullopt, false}, {"back to one", 22, 38, false},
        {"", 22, std::nullopt, true},         {lines(3), 66, 82, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text.substr(0, 40));
        const std::size_t before = s.log->heights.size();
        s.editor->setText(step.text);
        s.driver.drain();
        EXPECT_EQ(s.editor->lastTextHeight(), step.textHeight);
        if (step.asked) {
            ASSERT_EQ(s.log->heights.size(), before + 1);
            EXPECT_EQ(s.log->heights.back(), *step.asked);
        } else {
            EXPECT_EQ(s.log->heights.size(), before);
        }
        EXPECT_EQ(s.placeHolderShows(), step.placeHolder);
        // A text that grew by a line scrolls towards its end, never past it into blank space.
        const auto* textView = s.editor->internalTextView();
        EXPECT_LE(textView->contentOffset().y, std::max(0.0f, textView->maximumContentOffset().y));
    }
}

// A measured text height between one and 1.25 lines counts as one line, from 1.25 lines on as two.
TEST(ZRTextEditor, OneAndAQuarterLinesIsTheBoundary) {
    struct Case {
        double measured; // with L = 20, U = 21
        float asked;
    } cases[] = {{20, 37}, {24, 37}, {25, 58}, {44, 58}, {45, 79}, {200, 121}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        pf::UIDriver driver(pf::UIDriver::Measurer::Fixed);
        auto stub = std::make_shared<StubHeightMeasurer>(16, 4);
        pf::TextMeasurer::setShared(stub);
        stub->setTextHeight(c.measured);
        auto editor = ZRTextEditor::create(CGRectMake(0, 0, 270, 0));
        auto log = std::make_shared<HeightLog>();
        editor->setDelegate(log);
        ASSERT_EQ(editor->lineHeight(), 20);
        editor->setText("any text");
        ASSERT_FALSE(log->heights.empty());
        EXPECT_EQ(log->heights.back(), c.asked);
    }
}

// Typing asks for one more line step at each wrap, stays at five steps from the sixth line on with the text
// scrolled to its end, and deleting back to one line asks for the one-line height again.
TEST(ZRTextEditor, TypingGrowsLineByLineAndDeletingShrinksBack) {
    EditorScreen s;
    s.editor->setFrame(CGRectMake(5, 6, 74, 38));
    ASSERT_TRUE(s.driver.focus(*s.editor));
    s.driver.type(lines(7, 7));
    EXPECT_EQ(s.log->heights, (std::vector<float>{38, 60, 82, 104, 126}));
    auto* textView = s.editor->internalTextView();
    EXPECT_EQ(textView->frame(), CGRectMake(2, 1, 70, 118));
    EXPECT_EQ(textView->contentSize().height, 7 * 22);
    EXPECT_EQ(textView->contentOffset().y, 7 * 22 - 118) << "the caret's line shows";
    EXPECT_FALSE(s.placeHolderShows());

    const std::size_t units = pf::utf16Length(s.editor->text());
    for (std::size_t i = 0; i + 5 < units; ++i) {
        s.driver.backspace();
    }
    EXPECT_EQ(s.editor->text(), "aaaaa");
    EXPECT_EQ(s.lastHeight(), 38);
    EXPECT_EQ(textView->contentOffset().y, 0);
    while (s.editor->text().size() > 0) {
        s.driver.backspace();
    }
    EXPECT_TRUE(s.placeHolderShows());
}

// Content heights are whole line steps (L' = 22 here), rounded down; the width is kept. Zero insets hold whoever
// sets insets, through the scroll view too.
TEST(ZRTextEditor, InternalTextViewKeepsWholeLineStepsAndZeroInsets) {
    pf::UIDriver driver(pf::UIDriver::Measurer::Fixed);
    auto textView = pf::UIView::create<ZRInternalTextView>(CGRectMake(0, 0, 200, 100));
    textView->setFont(pf::UIFont::systemFontOfSize(17));
    ASSERT_EQ(textView->lineHeight(), 21);
    pf::UIScrollView& scroll = *textView;
    struct Case {
        float height;
        float kept;
    } cases[] = {{0, 0}, {21.9f, 0}, {22, 22}, {43.9f, 22}, {44, 44}, {131, 110}, {-5, 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        scroll.setContentSize(pf::CGSizeMake(123, c.height));
        EXPECT_EQ(textView->contentSize(), pf::CGSizeMake(123, c.kept));
    }
    // The text view's own sizing goes through the same rule: three lines and the 16 points of padding (79) keep 66.
    textView->setText("one\ntwo\nthree");
    EXPECT_EQ(textView->contentSize(), pf::CGSizeMake(200, 66));

    scroll.setContentInset(pf::UIEdgeInsetsMake(10, 4, 20, 4));
    EXPECT_EQ(textView->contentInset(), pf::UIEdgeInsetsZero);
    textView->setLineHeight(0);
    scroll.setContentSize(pf::CGSizeMake(10, 7.6f));
    EXPECT_EQ(textView->contentSize(), pf::CGSizeMake(10, 7)) << "steps of one point";
}

// The placeholder is sized to its text, 8 points from the left and centred vertically; nil or "" removes it.
TEST(ZRTextEditor, PlaceHolderPlacementAndRemoval) {
    EditorScreen s;
    auto* label = s.editor->placeHolderLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->superview(), s.editor.get());
    EXPECT_EQ(s.editor->subviews().back().get(), label) << "on top";
    EXPECT_EQ(label->frame(), CGRectMake(8, 8.5f, 111, 21)); // "Say something": 13 x 8.5 wide, whole points
    EXPECT_EQ(label->textColor(), gColorTextLightGray);
    EXPECT_EQ(s.editor->placeHolder(), "Say something");
    for (const std::optional<std::string>& none : {std::optional<std::string>(""), std::optional<std::string>()}) {
        s.editor->setPlaceHolder("again");
        s.editor->setPlaceHolder(none);
        EXPECT_EQ(s.editor->placeHolderLabel(), nullptr);
        EXPECT_EQ(s.editor->placeHolder(), std::nullopt);
    }
}

// A touch anywhere on the box (here its bottom margin, below the text view) starts editing, as far as the
// delegate lets it.
TEST(ZRTextEditor, TouchOnTheBoxStartsEditingWhenTheDelegateAgrees) {
    EditorScreen s;
    struct Refuses : HeightLog {
        int asked = 0;
        bool textEditorShouldBeginEditing(ZRTextEditor&) override { return ++asked > 1; }
    };
    auto refuses = std::make_shared<Refuses>();
    s.editor->setDelegate(refuses);
    const pf::CGPoint margin = pf::CGPointMake(5 + 100, 6 + 35);
    ASSERT_FALSE(s.editor->internalTextView()->pointInside(
        s.editor->internalTextView()->convertPointFromView(margin, nullptr), nullptr));
    s.driver.tap(margin);
    EXPECT_EQ(refuses->asked, 1);
    EXPECT_FALSE(s.editor->isFirstResponder());
    s.driver.tap(margin);
    EXPECT_EQ(refuses->asked, 2);
    EXPECT_TRUE(s.editor->isFirstResponder());
    EXPECT_TRUE(s.editor->resignFirstResponder());
    EXPECT_FALSE(s.editor->isFirstResponder());
}

} // namespace
