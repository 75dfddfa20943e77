/*
 * Checks two touch-driven pickers: a row of four kinds, whose delegate is asked before a touch
 * changes the selection, and a scrolling strip of up to ten effects, whose delegate is told of
 * each change a tap makes. A helper puts the picker in the fixture's window and drains the driver,
 * so that layout has run before a frame is read. Touches then go in through the driver in window
 * coordinates, and the delegates record the indices they receive, so that a test can compare the
 * sequence of calls as well as the final selection. Table-driven tests build a fresh fixture for
 * each case, so no selection or scroll offset carries over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZREffectPickerView.h"
#include "app/recording/ZREffectTypePickerView.h"
#include "app/recording/ZRVideoFilterViewController.h"
#include "app/tests/RecordingViewsFixture.h"
#include "platform/ui/kit/UIScrollView.h"

namespace {

using pf::CGRectMake;

// ---- the row of kinds

class KindDelegate : public ZREffectTypePickerViewDelegate {
public:
    // The question is recorded before it is answered, so a refused kind also appears in the list.
    // With nothing refused, every kind is allowed.
    bool effectTypePickerViewShouldSelectFilterTypeAtIndex(ZREffectTypePickerView&, unsigned index) override {
        asked.push_back(index);
        return refused.count(index) == 0;
    }
    // Kept in call order with repeats, since asking twice about the same kind is part of what the
    // tests check.
    std::vector<unsigned> asked;
    // Must be filled before the touches are sent, because the picker asks while it handles them.
    std::set<unsigned> refused;
};

std::shared_ptr<ZREffectTypePickerView> addKinds(RecordingViewsFixture& f, pf::CGRect frame) {
    auto picker = pf::UIView::create<ZREffectTypePickerView>(frame);
    f.window->addSubview(picker);
    f.driver.drain();
    return picker;
}

// Reads every title, not just the selected one, so that a comparison also catches a highlight left
// behind on another kind.
std::vector<bool> highlights(const ZREffectTypePickerView& picker) {
    std::vector<bool> on;
    for (unsigned i = 0; i < ZREffectTypePickerView::kNumberOfTypes; ++i) {
        on.push_back(picker.titleLabel(i)->isHighlighted());
    }
    return on;
}

// Four columns of the rounded quarter width, the selection's background and underline 5 points in from its sides.
TEST(ZREffectTypePickerView, LaysOutFourColumnsOfTheRoundedQuarterWidth) {
    // 220 divides evenly into 55. 201 / 4 = 50.25 rounds down to 50, which leaves the last point
    // of the row uncovered. 222 / 4 = 55.5 rounds up to 56, so the columns together span 224
    // points, two more than the row.
    struct Case {
        pf::CGFloat width;
        pf::CGFloat column;
    } cases[] = {{220, 55}, {201, 50}, {222, 56}};
    for (const auto& c : cases) {
        RecordingViewsFixture f;
        auto picker = addKinds(f, CGRectMake(50, 400, c.width, 40));
        EXPECT_EQ(picker->backgroundColor(), gColorClear);
        const char* titles[] = {"Light", "Mask", "Text", "Filter"};
        for (unsigned i = 0; i < 4; ++i) {
            // Columns start at multiples of the rounded width, not at rounded multiples of the
            // quarter: for 201 points they start at 0, 50, 100 and 150.
            const pf::CGRect r = CGRectMake(c.column * pf::CGFloat(i), 0, c.column, 40);
            EXPECT_EQ(picker->selectionRect(i), r) << c.width << " " << i;
            auto* label = picker->titleLabel(i);
            EXPECT_EQ(label->frame(), r) << c.width << " " << i;
            EXPECT_EQ(label->text(), titles[i]);
            EXPECT_EQ(label->font(), gBoldFont16);
            EXPECT_EQ(label->textColor(), gColorWhite);
            EXPECT_EQ(label->highlightedTextColor(), gColorAccent);
            EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentCenter);
            EXPECT_EQ(label->numberOfLines(), 1);
        }
        // The first kind is selected from the start, without a touch or a call.
        EXPECT_EQ(highlights(*picker), (std::vector<bool>{true, false, false, false}));
        EXPECT_EQ(picker->selectedView()->frame(), CGRectMake(5, 0, c.column - 10, 40)) << c.width;
        EXPECT_EQ(picker->selectedView()->backgroundColor(), gColorSelectedTint);
        // The underline is one point high and sits on the bottom edge of the row: 40 - 1 = 39.
        EXPECT_EQ(picker->underlineView()->frame(), CGRectMake(5, 39, c.column - 10, 1)) << c.width;
        EXPECT_EQ(picker->underlineView()->backgroundColor(), gColorAccent);
    }
    // A selection follows its column when the row is laid out again.
    RecordingViewsFixture f;
    auto picker = addKinds(f, CGRectMake(50, 400, 220, 40));
    picker->updateSelectedIndex(2);
    // Width and height both change: the columns become 320 / 4 = 80 points wide, so the third
    // starts at 160. Its background runs from 165 for 70 points, and the underline moves to 30 - 1
    // = 29. The drain below lets the new layout run before the frames are read.
    picker->setFrame(CGRectMake(0, 400, 320, 30));
    f.driver.drain();
    EXPECT_EQ(picker->selectedView()->frame(), CGRectMake(165, 0, 70, 30));
    EXPECT_EQ(picker->underlineView()->frame(), CGRectMake(165, 29, 70, 1));
}

// Touches (down, moving, up) on a row 201 points wide at (50, 400): columns of 50 points, the last point of the
// row outside every column.
TEST(ZREffectTypePickerView, TouchesAskTheDelegateForAnotherKind) {
    enum Kind { Down, Move, Up };
    struct Touch {
        Kind kind;
        pf::CGFloat x; // in the row
    };
    // Down, move and up each look up the column under the finger and ask only if it isn't the
    // selected one. An accepted tap at 125 therefore asks once, on the way down. A refused one
    // asks again on the way up, because the selection is still the first kind, which gives {2, 2}.
    // A column includes its first point, so 150 belongs to the fourth kind, not the third.
    struct Case {
        const char* name;
        std::vector<Touch> touches;
        std::set<unsigned> refused;
        // Without a delegate nobody can allow a change, so the expected selection stays on the
        // first kind.
        bool delegate;
        std::vector<unsigned> asked;
        unsigned selected;
    } cases[] = {
        {"a tap on the third kind", {{Down, 125}, {Up, 125}}, {}, true, {2}, 2},
        {"a refused kind", {{Down, 125}, {Up, 125}}, {2}, true, {2, 2}, 0},
        {"the selected kind", {{Down, 10}, {Up, 10}}, {}, true, {}, 0},
        {"past the last column", {{Down, 200.5f}, {Up, 200.5f}}, {}, true, {}, 0},
        {"the first point of a column", {{Down, 150}, {Up, 150}}, {}, true, {3}, 3},
        {"a drag across the kinds", {{Down, 10}, {Move, 60}, {Move, 160}, {Up, 170}}, {}, true, {1, 3}, 3},
        {"a drag over a refused kind", {{Down, 10}, {Move, 60}, {Move, 110}, {Up, 110}}, {1}, true, {1, 2}, 2},
        {"no delegate", {{Down, 125}, {Up, 125}}, {}, false, {}, 0},
    };
    for (const auto& c : cases) {
        RecordingViewsFixture f;
        auto picker = addKinds(f, CGRectMake(50, 400, 201, 40));
        // Made for every case, even when it isn't attached, so that the case without a delegate
        // can be compared with an empty list in the same way.
        auto delegate = std::make_shared<KindDelegate>();
        delegate->refused = c.refused;
        if (c.delegate) {
            picker->setDelegate(delegate);
        }
        for (const auto& t : c.touches) {
            // Moves the point from the row to the window: the row starts at x 50, and y 420 is the
            // middle of its 40 points.
            const pf::CGPoint p = pf::CGPointMake(50 + t.x, 420);
            if (t.kind == Down) {
                f.driver.touchDown(p);
            } else if (t.kind == Move) {
                f.driver.touchMove(p);
            } else {
                f.driver.touchUp(p);
            }
        }
        f.driver.drain();
        EXPECT_EQ(delegate->asked, c.asked) << c.name;
        EXPECT_EQ(picker->selectedIndex(), c.selected) << c.name;
        // No kind is marked as having an effect here, so exactly one title may be highlighted.
        std::vector<bool> expected(4, false);
        expected[c.selected] = true;
        EXPECT_EQ(highlights(*picker), expected) << c.name;
        EXPECT_EQ(picker->selectedView()->frame(), CGRectMake(50 * pf::CGFloat(c.selected) + 5, 0, 40, 40)) << c.name;
    }
}

// Every kind marked as having an effect keeps its title highlighted while another is selected.
TEST(ZREffectTypePickerView, CheckedKindsStayHighlighted) {
    RecordingViewsFixture f;
    auto picker = addKinds(f, CGRectMake(50, 400, 220, 40));
    auto delegate = std::make_shared<KindDelegate>();
    picker->setDelegate(delegate);
    // Touches 20 points into a column 55 points wide; the second kind, for example, is tapped at x
    // 50 + 55 + 20 = 125 in the window.
    auto tapKind = [&](unsigned i) { f.driver.tap(pf::CGPointMake(50 + 55 * pf::CGFloat(i) + 20, 420)); };
    tapKind(1);
    // The mark goes to whichever kind is selected at the time of the call, here the second, so the
    // order of taps and calls matters throughout this test.
    picker->setChecked(true);
    tapKind(2);
    // The second title is lit by its mark, the third by the selection.
    EXPECT_EQ(highlights(*picker), (std::vector<bool>{false, true, true, false}));
    picker->setChecked(true);
    tapKind(3);
    EXPECT_EQ(highlights(*picker), (std::vector<bool>{false, true, true, true}));
    // Unchecked while selected, a kind loses its highlight when the selection leaves it.
    tapKind(1);
    // The second kind is still selected here, so its highlight goes only with the next tap. The
    // third keeps its own mark.
    picker->setChecked(false);
    tapKind(0);
    EXPECT_EQ(highlights(*picker), (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(picker->isChecked(1));
    EXPECT_TRUE(picker->isChecked(2));
    // The fourth kind was selected but never marked, so the selection leaving it cleared its
    // highlight.
    EXPECT_FALSE(picker->isChecked(3));
    // Five taps, five questions: a marked kind is asked about like the others.
    EXPECT_EQ(delegate->asked, (std::vector<unsigned>{1, 2, 3, 1, 0}));

    // Selected in code: no question to the delegate; a kind past the four changes nothing.
    picker->updateSelectedIndex(3);
    // Valid indices run from 0 to 3, so this call leaves the fourth kind selected.
    picker->updateSelectedIndex(4);
    EXPECT_EQ(picker->selectedIndex(), 3u);
    EXPECT_EQ(highlights(*picker), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(delegate->asked.size(), 5u);
}

// ---- the strip of effects

class EffectDelegate : public ZREffectPickerViewDelegate {
public:
    // Returns nothing, so unlike the row's delegate this one can't refuse a selection.
    void effectPickerViewDidSelectEffectAtIndex(ZREffectPickerView&, unsigned index) override { told.push_back(index); }
    std::vector<unsigned> told;
};

// The numbers start at 0 and match the item indices: a count of 3 with the stem "effect " gives
// "effect 0" to "effect 2". A count of 0 gives an empty list.
std::vector<std::string> names(const char* stem, unsigned count) {
    std::vector<std::string> list;
    for (unsigned i = 0; i < count; ++i) {
        list.push_back(stem + std::to_string(i));
    }
    return list;
}

// The number of titles is separate from the count, so that a test can hand over lists shorter than
// the count. The strip comes back disabled, and a test that taps or scrolls it has to enable it
// first.
std::shared_ptr<ZREffectPickerView> addStrip(RecordingViewsFixture& f, pf::CGRect frame, unsigned count,
                                             unsigned titles) {
    auto picker = pf::UIView::create<ZREffectPickerView>(frame);
    picker->setTitlesImageNames(names("effect ", titles), names("camera/effectPicker/none/", titles), count);
    f.window->addSubview(picker);
    f.driver.drain();
    return picker;
}

TEST(ZREffectPickerView, MadeDisabledWithItsLook) {
    RecordingViewsFixture f;
    auto picker = addStrip(f, CGRectMake(0, 300, 320, 110), 3, 3);
    EXPECT_EQ(picker->backgroundColor(), gColorBackground);
    // The disabled state reaches both the content view, which stops taking touches, and the scroll
    // view, which stops scrolling.
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_FALSE(picker->contentView()->isUserInteractionEnabled());
    auto* scroll = picker->scrollView();
    EXPECT_FALSE(scroll->isScrollEnabled());
    EXPECT_EQ(scroll->decelerationRate(), pf::UIScrollViewDecelerationRateNormal);
    EXPECT_FALSE(scroll->showsHorizontalScrollIndicator());
    EXPECT_FALSE(scroll->showsVerticalScrollIndicator());
    EXPECT_FALSE(scroll->isPagingEnabled());
    EXPECT_TRUE(scroll->isDirectionalLockEnabled());
    EXPECT_TRUE(scroll->alwaysBounceHorizontal());
    EXPECT_FALSE(scroll->alwaysBounceVertical());
    EXPECT_FALSE(scroll->bouncesZoom());
    // Runs over all the slots although only three have items: the views of unused slots exist too
    // and have the same look.
    for (unsigned i = 0; i < ZREffectPickerView::kMaxItems; ++i) {
        auto* thumbnail = picker->thumbnailView(i);
        EXPECT_EQ(thumbnail->backgroundColor(), pf::UIColor::lightGrayColor());
        // Half of the 55-point side, which makes the thumbnail a circle; clipping to the bounds
        // cuts the picture to that shape.
        EXPECT_EQ(thumbnail->layer()->cornerRadius(), 27.5f);
        EXPECT_TRUE(thumbnail->clipsToBounds());
        auto* label = picker->titleLabel(i);
        EXPECT_EQ(label->font(), pf::UIFont::boldSystemFontOfSize(13));
        EXPECT_EQ(label->textColor(), gColorWhite);
        EXPECT_EQ(label->highlightedTextColor(), gColorAccent);
        EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentCenter);
        EXPECT_EQ(label->isHighlighted(), i == 0);
    }
    auto* ring = picker->selectedView();
    // A clear background with only a border lets the thumbnail show through the ring.
    EXPECT_EQ(ring->backgroundColor(), gColorClear);
    EXPECT_EQ(ring->layer()->cornerRadius(), 27.5f);
    EXPECT_EQ(ring->layer()->borderWidth(), 2);
    EXPECT_EQ(ring->layer()->borderColor(), gColorAccent);
    EXPECT_EQ(picker->titleLabel(2)->text(), "effect 2");
}

// Items at a 67-point pitch from 12 points in, the block centred by its height (85 points on a screen taller than
// 480, else 75), each hit rectangle the thumbnail grown by a point; the items past the count have no frame.
TEST(ZREffectPickerView, LaysOutItsItems) {
    struct Case {
        const char* name;
        double screenHeight;
        pf::CGFloat height;
        unsigned before; // items given first (0: none)
        unsigned count;
        unsigned titles;
        // The smallest of the count, the number of titles and ten: 14 gives 10, and a count of 9
        // with 5 titles gives 5.
        unsigned items;
        // Half of what the block leaves of the strip's height, with halves rounded up: (110 - 85)
        // / 2 = 12.5 gives 13, and on the short screen (90 - 75) / 2 = 7.5 gives 8. Up also holds
        // below zero: (40 - 85) / 2 = -22.5 gives -22, so the block starts above the strip.
        pf::CGFloat y;
    } cases[] = {
        {"eight items", 568, 110, 0, 8, 8, 8, 13},
        {"a half point rounds up", 568, 100, 0, 4, 4, 4, 8},
        {"a short screen", 480, 100, 0, 6, 6, 6, 13},
        {"a short screen, lower strip", 480, 90, 0, 9, 9, 9, 8},
        {"over ten items", 568, 110, 0, 14, 14, 10, 13},
        {"fewer titles than the count", 568, 110, 0, 9, 5, 5, 13},
        {"no item", 568, 110, 0, 0, 0, 0, 13},
        {"fewer items than before", 568, 110, 8, 3, 3, 3, 13},
        {"a strip lower than its block", 568, 40, 0, 2, 2, 2, -22},
    };
    for (const auto& c : cases) {
        RecordingViewsFixture f(c.screenHeight);
        // The first list is laid out before the second replaces it, so going from eight items to
        // three shows that slots 3 to 7 give up the frames they had.
        auto picker = addStrip(f, CGRectMake(0, 300, 320, c.height), c.before, c.before);
        picker->setTitlesImageNames(names("item ", c.titles), names("camera/effectPicker/none/", c.titles), c.count);
        f.driver.drain();
        EXPECT_EQ(picker->numberOfItems(), c.items) << c.name;
        // The pitch is a 55-point thumbnail and a 12-point gap, so the same margin follows the
        // last item: eight items need 8 * 67 + 12 = 548 points. With no items only the 12 points
        // remain.
        const pf::CGFloat width = pf::CGFloat(c.items) * 67 + 12;
        EXPECT_EQ(picker->scrollView()->frame(), CGRectMake(0, 0, 320, c.height)) << c.name;
        EXPECT_EQ(picker->scrollView()->contentSize(), pf::CGSizeMake(width, c.height)) << c.name;
        EXPECT_EQ(picker->contentView()->frame(), CGRectMake(0, 0, width, c.height)) << c.name;
        for (unsigned i = 0; i < ZREffectPickerView::kMaxItems; ++i) {
            const std::string where = std::string(c.name) + ", item " + std::to_string(i);
            if (i < c.items) {
                const pf::CGFloat x = 12 + 67 * pf::CGFloat(i);
                EXPECT_EQ(picker->thumbnailView(i)->frame(), CGRectMake(x, c.y, 55, 55)) << where;
                EXPECT_EQ(picker->selectionRect(i), CGRectMake(x - 1, c.y - 1, 57, 57)) << where;
                // The title starts 5 points below the thumbnail's bottom edge.
                EXPECT_EQ(picker->titleLabel(i)->frame(), CGRectMake(x, c.y + 60, 55, 13)) << where;
                EXPECT_EQ(picker->titleLabel(i)->text(), "item " + std::to_string(i)) << where;
            } else {
                EXPECT_EQ(picker->thumbnailView(i)->frame(), CGRectMake(0, 0, 0, 0)) << where;
                EXPECT_EQ(picker->selectionRect(i), CGRectMake(0, 0, 0, 0)) << where;
                EXPECT_EQ(picker->titleLabel(i)->frame(), CGRectMake(0, 0, 0, 0)) << where;
            }
        }
        // With no items the first rectangle is empty, and the ring's frame is empty with it.
        EXPECT_EQ(picker->selectedView()->frame(), picker->selectionRect(0)) << c.name;
    }
}

// Taps on an enabled strip at (0, 300, 320, 110) on a tall screen (items from y 13): the delegate hears of each
// change of item.
TEST(ZREffectPickerView, TapsSelectTheItemUnderThem) {
    // The third item's thumbnail covers x 146 to 201 and its hit rectangle 145 to 202, so 145.5
    // and 201.5 select it while 202.5 falls in the gap. Three items make the content 213 points
    // wide: x 207 is inside it but past the last hit rectangle, and x 250 is outside it
    // altogether.
    struct Case {
        const char* name;
        unsigned count;
        pf::CGFloat offset;
        std::vector<pf::CGPoint> taps; // in the strip
        // Tapping the item that is already selected adds nothing, so two taps on the fifth item
        // give one entry, while going back and forth gives one for each change.
        std::vector<unsigned> told;
        unsigned selected;
    } cases[] = {
        {"the middle of the fourth item", 8, 0, {{240.5f, 40.5f}}, {3}, 3},
        {"the grown left edge", 8, 0, {{145.5f, 40}}, {2}, 2},
        {"the grown bottom edge", 8, 0, {{100, 68.5f}}, {1}, 1},
        {"the grown right edge", 8, 0, {{201.5f, 40}}, {2}, 2},
        {"just past the grown right edge", 8, 0, {{202.5f, 40}}, {}, 0},
        {"the gap between two items", 8, 0, {{140, 40}}, {}, 0},
        {"a title below its item", 8, 0, {{100, 79}}, {}, 0},
        {"the margin before the first", 8, 0, {{5, 40}}, {}, 0},
        {"the selected item", 8, 0, {{40, 40}}, {}, 0},
        {"an item tapped twice", 8, 0, {{320 - 12, 40}, {300, 40}}, {4}, 4},
        {"back and forth", 8, 0, {{100, 40}, {40, 40}, {100, 40}}, {1, 0, 1}, 1},
        {"a scrolled strip", 8, 200, {{40.5f, 40.5f}}, {3}, 3},
        {"past the content of three items", 3, 0, {{250, 40}}, {}, 0},
        {"within the content past the items", 3, 0, {{207, 40}}, {}, 0},
        {"the last of three", 3, 0, {{180, 40}}, {2}, 2},
    };
    for (const auto& c : cases) {
        RecordingViewsFixture f;
        auto picker = addStrip(f, CGRectMake(0, 300, 320, 110), c.count, c.count);
        auto delegate = std::make_shared<EffectDelegate>();
        picker->setDelegate(delegate);
        picker->setEnabled(true);
        // Scrolled before the taps, so that they hit what is then under the finger: with an offset
        // of 200, a tap at 40.5 lands at 240.5 in the content, inside the fourth thumbnail (213 to
        // 268).
        picker->setContentOffset(pf::CGPointMake(c.offset, 0));
        for (const auto& t : c.taps) {
            f.driver.tap(pf::CGPointMake(t.x, 300 + t.y));
        }
        f.driver.drain();
        EXPECT_EQ(delegate->told, c.told) << c.name;
        EXPECT_EQ(picker->selectedIndex(), c.selected) << c.name;
        EXPECT_EQ(picker->selectedView()->frame(), picker->selectionRect(c.selected)) << c.name;
        // Covers only the slots in use, and expects exactly one of them to be highlighted.
        for (unsigned i = 0; i < c.count; ++i) {
            EXPECT_EQ(picker->titleLabel(i)->isHighlighted(), i == c.selected) << c.name << ", item " << i;
        }
    }
}

// A disabled strip takes no tap and does not scroll; enabled, it does both; a selection made in code tells nobody.
TEST(ZREffectPickerView, DisabledStripNeitherScrollsNorTakesTaps) {
    RecordingViewsFixture f;
    auto picker = addStrip(f, CGRectMake(0, 300, 320, 110), 8, 8);
    auto delegate = std::make_shared<EffectDelegate>();
    picker->setDelegate(delegate);
    // The middle of the third thumbnail while the strip is unscrolled: a 12-point margin, two
    // pitches of 67, then about half of 55.
    const pf::CGPoint third = pf::CGPointMake(12 + 134 + 27, 340);

    f.driver.tap(third);
    f.driver.drag(*picker).to(-60, 0).to(-120, 0).release();
    EXPECT_EQ(picker->contentOffset(), pf::CGPointMake(0, 0));
    EXPECT_TRUE(delegate->told.empty());

    picker->setEnabled(true);
    EXPECT_TRUE(picker->isEnabled());
    f.driver.tap(third);
    // A single entry: the tap made while the strip was disabled wasn't kept for later.
    EXPECT_EQ(delegate->told, std::vector<unsigned>{2});
    f.driver.drag(*picker).to(-60, 0).to(-120, 0).release();
    // The drag's steps are measured from its start, so it ends 120 points to the left. The content
    // is 548 points wide in a strip of 320, so the offset could go up to 228 and isn't cut short.
    EXPECT_EQ(picker->contentOffset(), pf::CGPointMake(120, 0));

    // Disabling keeps both the scroll offset and the selection.
    picker->setEnabled(false);
    EXPECT_FALSE(picker->contentView()->isUserInteractionEnabled());
    EXPECT_FALSE(picker->scrollView()->isScrollEnabled());
    f.driver.tap(pf::CGPointMake(40, 340));
    f.driver.drag(*picker).to(60, 0).release();
    EXPECT_EQ(picker->contentOffset(), pf::CGPointMake(120, 0));
    EXPECT_EQ(delegate->told, std::vector<unsigned>{2});

    picker->setSelectedIndex(5);
    // An index past the eight items is ignored, and the sixth item stays selected.
    picker->setSelectedIndex(10);
    EXPECT_EQ(picker->selectedIndex(), 5u);
    EXPECT_EQ(picker->selectedView()->frame(), picker->selectionRect(5));
    EXPECT_TRUE(picker->titleLabel(5)->isHighlighted());
    EXPECT_FALSE(picker->titleLabel(2)->isHighlighted());
    EXPECT_EQ(delegate->told, std::vector<unsigned>{2});
}

// Both pickers as the effects screen lays them out, with the effects' names in the app's language and the light
// effects' thumbnails of the resources: no title cut off, and each kind's title inside its selection background with
// room on both sides; for a person to look at (KM_UI_SHOTS).
TEST(ZREffectPickerView, ShownWithTheKindsRow) {
    RecordingViewsFixture f(568, gColorBackground);
    auto kinds = addKinds(f, CGRectMake(50, 370, 260, 40));
    auto strip = pf::UIView::create<ZREffectPickerView>(CGRectMake(0, 412, 320, 152));
    f.window->addSubview(strip);
    strip->setEnabled(true);
    // Marks the first kind before the selection moves to the third, so the picture shows a marked
    // title and a selected one side by side.
    kinds->setChecked(true);
    kinds->updateSelectedIndex(2);
    // Larger than any title needs, so that a label reports its natural width instead of one
    // squeezed into its frame.
    const pf::CGSize room = pf::CGSizeMake(1000, 1000);
    for (unsigned i = 0; i < ZREffectTypePickerView::kNumberOfTypes; ++i) {
        auto* label = kinds->titleLabel(i);
        // Takes off the background's 5-point inset and 4 more points of room on each side. A row
        // of 260 points has columns of 65, which leaves 65 - 18 = 47 for the text.
        EXPECT_LE(label->sizeThatFits(room).width + 2 * 5 + 2 * 4, label->frame().size.width) << label->text();
    }
    // Indexed by kind, in the order of the row's columns.
    const std::vector<std::string> english[] = {
        {"None", "Flares", "Stars", "Paris", "Chic", "Retro", "Sunlight", "Sparkle"},
        {"None", "Checks", "Curves", "Stripes", "Blinds", "Confetti"},
        {"None", "Glossy", "Script", "Fun", "Colours", "Groove", "Chic", "Soar"},
        {"Original", "Glow", "Forest", "Sweet", "Blues", "Sunny", "Cinema", "Jade", "Cool"},
    };
    // Used only to name the kind in a failure message.
    const char* folders[] = {"light", "mask", "word", "filter"};
    // Counts down so that the light effects are loaded last and are the ones on screen for the
    // description and the screenshot below. The index is signed because the loop ends by going
    // below zero.
    for (int kind = ZREffectTypePickerView::kNumberOfTypes - 1; kind >= 0; --kind) {
        const auto titles = ZRVideoFilterViewController::effectTitles(kind);
        EXPECT_EQ(titles, english[kind]);
        strip->setTitlesImageNames(titles, ZRVideoFilterViewController::effectImageNames(kind),
                                   unsigned(titles.size()));
        strip->setSelectedIndex(1);
        // The labels get their new frames during layout, so it has to run before the widths are
        // compared.
        f.driver.drain();
        for (unsigned i = 0; i < strip->numberOfItems(); ++i) {
            EXPECT_TRUE(strip->thumbnailView(i)->image()) << folders[kind] << " thumbnail " << i;
            auto* label = strip->titleLabel(i);
            EXPECT_LE(label->sizeThatFits(room).width, label->frame().size.width) << label->text();
        }
    }
    const std::string shown = f.driver.describe();
    // The row's four titles, then light effects from the start of the strip, which are there
    // because that kind was loaded last.
    for (const char* text : {"Light", "Mask", "Text", "Filter", "Flares", "Stars", "Paris", "Chic"}) {
        EXPECT_NE(shown.find(text), std::string::npos) << text;
    }
    f.driver.screenshot("pickers", 2);
}

} // namespace
