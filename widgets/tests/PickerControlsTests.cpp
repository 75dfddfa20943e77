/*
 * Checks two strip-like controls, a page picker and a segmented control, for construction, layout,
 * selection and delegate calls. Both divide their width into sections, refuse fewer than two of
 * them and ignore indexes out of range. They differ in what they report: the picker tells its
 * delegate about each tap, even on the selected title, but not about selections made by code,
 * while the segmented control reports changes from either source and no repeats. The listeners
 * collect the indexes in order, and touches come through the driver's hit testing or, for points
 * it could not deliver, straight to the view by touchAt().
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "WidgetsTestSupport.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UITouch.h"
#include "widgets/controls/ZRPagePickerView.h"
#include "widgets/controls/ZRSegmentedControl.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGRectMake;

// Keeps the reported indexes in order, repeats included. It also checks that the picker has stored
// the new index before it calls, so a delegate may read selectedIndex() from inside the callback.
struct PickerListener : ZRPagePickerViewDelegate {
    std::vector<unsigned> indexes;
    void pagePickerViewDidSelectIndex(ZRPagePickerView& picker, unsigned index) override {
        EXPECT_EQ(picker.selectedIndex(), index);
        indexes.push_back(index);
    }
};

// The same record for the segmented control, with the same rule that the selection is updated
// before the delegate hears of it.
struct SegmentListener : ZRSegmentedControlDelegate {
    std::vector<unsigned> indexes;
    void segmentedControlDidSelectIndex(ZRSegmentedControl& control, unsigned index) override {
        EXPECT_EQ(control.selectedIndex(), index);
        indexes.push_back(index);
    }
};

// A touch that begins on the view at the point given in its own space, handed to it directly.
void touchAt(pf::UIView& view, pf::CGPoint point) {
    // The touch is built from a screen point, so the view's own point is converted first. Because
    // no hit testing takes place, points outside the bounds reach touchesBegan as well.
    const pf::CGPoint screen = view.convertPointToView(point, nullptr);
    auto touch = std::make_shared<pf::UITouch>(nullptr, nullptr, screen, 0);
    pf::UIEvent event(touch);
    view.touchesBegan(*touch, &event);
}

TEST(ZRPagePickerViewTest, TwoOrMoreSectionsAndTheirLook) {
    WidgetScreen s;
    for (unsigned n : {0u, 1u}) {
        // A count below two gives null rather than a picker with nothing to choose between. The
        // general create call below has no way to pass a count and gives null too.
        EXPECT_EQ(ZRPagePickerView::create(CGRectMake(0, 0, 320, 40), n), nullptr) << n;
        EXPECT_EQ(pf::UIView::create<ZRPagePickerView>(CGRectMake(0, 0, 320, 40)), nullptr) << "no count, no picker";
    }
    auto picker = ZRPagePickerView::create(CGRectMake(0, 64, 320, 40), 3);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->backgroundColor(), gColorClear);
    EXPECT_TRUE(picker->clipsToBounds());
    EXPECT_TRUE(picker->isUserInteractionEnabled());
    EXPECT_TRUE(picker->isExclusiveTouch());
    EXPECT_EQ(picker->selectedIndex(), 0u);
    // The order is also the drawing order: the background lies at the back, the titles follow at 1
    // + i, and the bar comes last, on top of them.
    ASSERT_EQ(picker->subviews().size(), 5u) << "background, three titles, bar";
    EXPECT_EQ(picker->subviews()[0].get(), picker->backgroundView());
    EXPECT_EQ(picker->backgroundView()->frame(), CGRectMake(0, 0, 320, 40));
    for (unsigned i = 0; i < 3; ++i) {
        auto* label = picker->titleLabel(i);
        ASSERT_EQ(picker->subviews()[1 + i].get(), label);
        // The titles have no frame until the first layout, whereas the background already fills
        // the picker when it is created.
        EXPECT_EQ(label->frame(), pf::CGRectZero);
        EXPECT_EQ(label->backgroundColor(), gColorClear);
        EXPECT_TRUE(label->isUserInteractionEnabled());
        EXPECT_EQ(label->textColor(), gColorTextLightGray);
        EXPECT_EQ(label->highlightedTextColor(), gColorWhite);
        EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentCenter);
        EXPECT_EQ(label->font(), pf::UIFont::boldSystemFontOfSize(16));
        EXPECT_EQ(label->isHighlighted(), i == 0);
    }
    EXPECT_EQ(picker->titleLabel(3), nullptr);
    EXPECT_EQ(picker->subviews()[4].get(), picker->selectionView());
    EXPECT_EQ(picker->selectionView()->backgroundColor(), gColorAccent);

    picker->setTitle("Hot", 0);
    picker->setTitle("New", 2);
    // Three sections have the indexes 0 to 2, so this title is dropped and the others stay as they
    // were. Title 1, never set, reads as empty text.
    picker->setTitle("Lost", 3);
    EXPECT_EQ(picker->titleLabel(0)->text(), "Hot");
    EXPECT_EQ(picker->titleLabel(1)->text(), "");
    EXPECT_EQ(picker->titleLabel(2)->text(), "New");
}

TEST(ZRPagePickerViewTest, LayoutOfTitlesAndBar) {
    WidgetScreen s;
    // Each title is its section less 1 point on all sides, and the 50 by 2 bar is centred at its
    // section's bottom. In the first case a section is 320 / 3 = 106.667 wide, so title 1 starts
    // at 107.667 and is 104.667 wide; the middle of section 1 is 160, which puts the bar at 160 -
    // 25 = 135, and its top is 40 - 2 = 38.
    struct Case {
        pf::CGRect frame;
        unsigned n, index;
        pf::CGRect label1, bar;
    } cases[] = {
        {CGRectMake(0, 64, 320, 40), 3, 1, CGRectMake(107.666664f, 1, 104.666664f, 38), CGRectMake(135, 38, 50, 2)},
        {CGRectMake(0, 64, 320, 40), 2, 0, CGRectMake(161, 1, 158, 38), CGRectMake(55, 38, 50, 2)},
        {CGRectMake(0, 64, 200, 30), 4, 3, CGRectMake(51, 1, 48, 28), CGRectMake(150, 28, 50, 2)},
        // Narrower sections than the bar: it reaches past its section.
        {CGRectMake(0, 64, 80, 30), 4, 2, CGRectMake(21, 1, 18, 28), CGRectMake(25, 28, 50, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame.size.width);
        auto picker = ZRPagePickerView::create(c.frame, c.n);
        s.window->addSubview(picker);
        picker->setSelectedIndex(c.index);
        s.driver.drain();
        EXPECT_EQ(picker->backgroundView()->frame(), picker->bounds());
        const pf::CGRect label = picker->titleLabel(1)->frame();
        // Thirds of 320 have no exact float value, so horizontal positions are compared with a
        // tolerance; the heights are whole numbers and must match exactly.
        EXPECT_NEAR(label.origin.x, c.label1.origin.x, 1e-3);
        EXPECT_NEAR(label.size.width, c.label1.size.width, 1e-3);
        EXPECT_EQ(label.origin.y, c.label1.origin.y);
        EXPECT_EQ(label.size.height, c.label1.size.height);
        const pf::CGRect bar = picker->selectionView()->frame();
        EXPECT_NEAR(bar.origin.x, c.bar.origin.x, 1e-3);
        EXPECT_EQ(bar.origin.y, c.bar.origin.y);
        EXPECT_EQ(bar.size, c.bar.size);
        for (unsigned i = 0; i < c.n; ++i) {
            EXPECT_EQ(picker->titleLabel(i)->isHighlighted(), i == c.index) << i;
        }
        picker->removeFromSuperview();
    }
}

TEST(ZRPagePickerViewTest, TapsSelectAndAlwaysTellTheDelegate) {
    WidgetScreen s;
    auto picker = ZRPagePickerView::create(CGRectMake(0, 64, 320, 40), 3);
    auto listener = std::make_shared<PickerListener>();
    picker->setDelegate(listener);
    s.window->addSubview(picker);
    s.driver.drain();

    // With sections 106.667 wide, x = 250 falls in section 2 (250 / 106.667 = 2.34), whose middle
    // is 266.667, so the bar goes to 241.667. The tap at 319.9 tests the last section's far edge
    // and repeats the selection.
    struct Step {
        pf::CGFloat x;
        unsigned selected;
        pf::CGFloat barX;
    } steps[] = {{250, 2, 241.666672f}, {319.9f, 2, 241.666672f}, {10, 0, 28.333334f}, {160, 1, 135}};
    std::vector<unsigned> told;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.x);
        s.driver.tap(pf::CGPointMake(step.x, 84));
        told.push_back(step.selected);
        EXPECT_EQ(picker->selectedIndex(), step.selected);
        EXPECT_EQ(listener->indexes, told) << "told again on the title already selected";
        // The bar's frame holds its final place as soon as the tap is handled, before the slide
        // has run.
        EXPECT_NEAR(picker->selectionView()->frame().origin.x, step.barX, 1e-3);
        s.driver.advance(0.2); // the bar's slide
    }

    // Set by the program: nothing told; the same index or one out of range changes nothing.
    picker->setSelectedIndex(2, true);
    picker->setSelectedIndex(2);
    picker->setSelectedIndex(3);
    // The largest unsigned value, which is what -1 turns into, must be refused like any other
    // index past the end.
    picker->setSelectedIndex(~0u);
    EXPECT_EQ(picker->selectedIndex(), 2u);
    EXPECT_EQ(listener->indexes, told);
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();

    // A delegate that has gone is not told.
    listener.reset();
    // The selection must still move from 2 to 0 although nobody is left to tell.
    s.driver.tap(pf::CGPointMake(20, 84));
    EXPECT_EQ(picker->selectedIndex(), 0u);
}

// Inset, the titles keep off the strip's ends: each section is its title's width and an equal share of the room
// left, so a long first title no longer reaches the edge; taps and the bar follow the sections.
TEST(ZRPagePickerViewTest, AnInsetKeepsTheTitlesOffTheEnds) {
    WidgetScreen s;
    auto picker = ZRPagePickerView::create(CGRectMake(0, 64, 320, 40), 4);
    const char* titles[] = {"Following", "For you", "Events", "More"};
    for (unsigned i = 0; i < 4; ++i) {
        picker->setTitle(titles[i], i);
    }
    auto listener = std::make_shared<PickerListener>();
    picker->setDelegate(listener);
    s.window->addSubview(picker);
    picker->setHorizontalInset(8);
    s.driver.drain();
    // Adds up the section widths from the left inset on, which shows that the sections touch one
    // another without gaps. The sum must end at 320 - 8 = 312.
    pf::CGFloat x = 8, titleWidths = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const pf::CGRect section = picker->sectionFrame(i);
        EXPECT_NEAR(section.origin.x, x, 1e-3) << i;
        x += section.size.width;
        EXPECT_EQ(picker->titleLabel(i)->frame(), pf::CGRectInset(section, 1, 1)) << i;
        const pf::CGFloat text = picker->titleLabel(i)->sizeThatFits(pf::CGSizeMake(FLT_MAX, 40)).width;
        titleWidths += text;
        // The same room on both sides of every title.
        EXPECT_GE(section.size.width - text, 10) << titles[i];
    }
    EXPECT_NEAR(x, 312, 1e-3);
    // The first title's text starts well inside the strip.
    const pf::CGRect first = picker->titleLabel(0)->frame();
    const pf::CGFloat firstText = picker->titleLabel(0)->sizeThatFits(pf::CGSizeMake(FLT_MAX, 40)).width;
    EXPECT_GE(pf::CGRectGetMidX(first) - firstText / 2, 12);
    // The insets leave 320 - 16 = 304 points. The titles must need less than that, or the picker
    // would fall back to equal sections and the checks above would test the wrong case.
    EXPECT_LT(titleWidths, 304);
    // Taps: the insets belong to the end sections; the bar sits under the section tapped.
    for (auto [tapX, index] : std::vector<std::pair<pf::CGFloat, unsigned>>{{2, 0}, {318, 3}, {160, 1}}) {
        s.driver.tap(pf::CGPointMake(tapX, 84));
        EXPECT_EQ(picker->selectedIndex(), index) << tapX;
        s.driver.advance(0.2);
        EXPECT_NEAR(pf::CGRectGetMidX(picker->selectionView()->frame()), pf::CGRectGetMidX(picker->sectionFrame(index)),
                    1e-3);
    }
    // Titles too wide for the room: equal sections between the insets.
    picker->setTitle(std::string(60, 'W'), 2);
    // The changed title takes effect in the next layout, which is forced here before the frames
    // are read.
    picker->layoutIfNeeded();
    EXPECT_NEAR(picker->sectionFrame(0).size.width, 76, 1e-3);
    EXPECT_NEAR(picker->sectionFrame(3).origin.x, 236, 1e-3);
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

TEST(ZRPagePickerViewTest, PickersOfNoWidthTouched) {
    WidgetScreen s;
    auto listener = std::make_shared<PickerListener>();
    // A picker of zero width is still created, since its count is valid, but its sections are zero
    // wide and no x can fall inside one. Direct touches at, right of and left of its origin must
    // leave index 0 selected and tell nobody.
    for (pf::CGRect frame : {CGRectMake(10, 100, 0, 40), CGRectMake(10, 100, 0, 0)}) {
        auto picker = ZRPagePickerView::create(frame, 3);
        ASSERT_NE(picker, nullptr);
        picker->setDelegate(listener);
        s.window->addSubview(picker);
        s.driver.drain();
        for (pf::CGFloat x : {0.0f, 5.0f, -5.0f}) {
            touchAt(*picker, pf::CGPointMake(x, 10));
        }
        EXPECT_EQ(s.driver.tap(pf::CGPointMake(10, 110)), s.window.get()) << "nothing of the picker to hit";
        EXPECT_EQ(picker->selectedIndex(), 0u);
        picker->removeFromSuperview();
    }
    EXPECT_TRUE(listener->indexes.empty());
}

TEST(ZRSegmentedControlTest, TwoOrMoreSegmentsAndTheirLook) {
    WidgetScreen s;
    for (unsigned n : {0u, 1u}) {
        EXPECT_EQ(ZRSegmentedControl::create(CGRectMake(0, 0, 320, 44), n), nullptr) << n;
    }
    EXPECT_EQ(pf::UIView::create<ZRSegmentedControl>(CGRectMake(0, 0, 320, 44)), nullptr);
    auto control = ZRSegmentedControl::create(CGRectMake(0, 200, 320, 44), 3);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->backgroundColor(), gColorClear);
    EXPECT_TRUE(control->isExclusiveTouch());
    EXPECT_EQ(control->normalBackgroundColor(), gColorBackground);
    EXPECT_EQ(control->highlightedBackgroundColor(), gColorBackground);
    // Each of the three segments adds a picture and then its title, at 2 * i and 2 * i + 1. The
    // two lines and the selection bar follow at 6, 7 and 8, so they are drawn over the segments: 3
    // * 2 + 3 = 9.
    ASSERT_EQ(control->subviews().size(), 9u);
    for (unsigned i = 0; i < 3; ++i) {
        auto* image = control->imageView(i);
        auto* label = control->titleLabel(i);
        EXPECT_EQ(control->subviews()[2 * i].get(), image);
        EXPECT_EQ(control->subviews()[2 * i + 1].get(), label);
        EXPECT_EQ(image->backgroundColor(), gColorBackground);
        EXPECT_EQ(image->isHighlighted(), i == 0);
        EXPECT_EQ(label->isHighlighted(), i == 0);
        EXPECT_EQ(label->textColor(), gColorWhite);
        EXPECT_EQ(label->highlightedTextColor(), gColorAccent);
        EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentCenter);
        EXPECT_EQ(label->font(), pf::UIFont::boldSystemFontOfSize(14));
        EXPECT_TRUE(label->isUserInteractionEnabled());
    }
    EXPECT_EQ(control->subviews()[6].get(), control->topLineView());
    EXPECT_EQ(control->subviews()[7].get(), control->bottomLineView());
    EXPECT_EQ(control->subviews()[8].get(), control->selectionView());
    EXPECT_EQ(control->topLineView()->backgroundColor(), gColorSeparator);
    EXPECT_EQ(control->selectionView()->backgroundColor(), gColorAccent);

    // Titles and pictures, out of range ignored; a name that does not load leaves no picture.
    widgets_test::TestBundle bundle;
    control->setTitle("Videos", 0);
    control->setTitle("Lost", 3);
    control->setImageNamed("test/star.png", 1);
    control->setHighlightedImageNamed("test/star_on.png", 1);
    control->setImageNamed("test/star.png", 3);
    control->setImageNamed("test/no-such-picture.png", 2);
    EXPECT_EQ(control->titleLabel(0)->text(), "Videos");
    ASSERT_NE(control->imageView(1)->image(), nullptr);
    EXPECT_NE(control->imageView(1)->highlightedImage(), nullptr);
    EXPECT_EQ(control->imageView(1)->contentMode(), pf::UIViewContentModeCenter);
    EXPECT_EQ(control->imageView(2)->image(), nullptr);
}

TEST(ZRSegmentedControlTest, LayoutAndSelectionTellOnlyChanges) {
    WidgetScreen s;
    auto control = ZRSegmentedControl::create(CGRectMake(0, 200, 320, 44), 4);
    auto listener = std::make_shared<SegmentListener>();
    control->setDelegate(listener);
    s.window->addSubview(control);
    s.driver.drain();
    EXPECT_EQ(control->topLineView()->frame(), CGRectMake(0, 0, 320, 1));
    EXPECT_EQ(control->bottomLineView()->frame(), CGRectMake(0, 43, 320, 1));
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(control->imageView(i)->frame(), CGRectMake(80.0f * i, 0, 80, 44));
        EXPECT_EQ(control->titleLabel(i)->frame(), CGRectMake(80.0f * i + 1, 1, 78, 42));
    }
    // The bar is 2 points high and rests on the 1-point bottom line: 44 - 1 - 2 = 41.
    EXPECT_EQ(control->selectionView()->frame(), CGRectMake(0, 41, 80, 2));

    const pf::UIColor normal = gColorTint, lit = gColorSelectedTint;
    // New colours apply at once to segments already on screen: the selected one, still 0, takes
    // the highlighted colour and the rest take the normal one.
    control->setNormalBackgroundColor(normal);
    control->setHighlightedBackgroundColor(lit);
    EXPECT_EQ(control->imageView(0)->backgroundColor(), lit);
    EXPECT_EQ(control->imageView(3)->backgroundColor(), normal);

    // By the program: told too; the same index or one out of range neither changes nor tells.
    control->setSelectedIndex(2);
    control->setSelectedIndex(2);
    control->setSelectedIndex(4);
    // Three calls give one report, because the second repeats the index and the third is past the
    // last segment, 3.
    EXPECT_EQ(listener->indexes, std::vector<unsigned>{2});
    EXPECT_EQ(control->selectionView()->frame(), CGRectMake(160, 41, 80, 2));
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(control->imageView(i)->backgroundColor(), i == 2 ? lit : normal) << i;
        EXPECT_EQ(control->imageView(i)->isHighlighted(), i == 2) << i;
        EXPECT_EQ(control->titleLabel(i)->isHighlighted(), i == 2) << i;
    }
    s.driver.advance(0.2);

    // Taps through the driver: a new segment tells, the selected one does not.
    s.driver.tap(pf::CGPointMake(300, 222));
    s.driver.advance(0.2);
    s.driver.tap(pf::CGPointMake(250, 222));
    s.driver.advance(0.2);
    // 243.5 is 43.5 in the control's own space, inside the bottom line's 43 to 44. The line is
    // drawn over the segment but must not keep the tap from it.
    s.driver.tap(pf::CGPointMake(10, 243.5f)); // on the bottom line, over the first segment
    s.driver.advance(0.2);
    EXPECT_EQ(listener->indexes, (std::vector<unsigned>{2, 3, 0}));
    EXPECT_EQ(control->selectedIndex(), 0u);

    // A touch outside every segment changes nothing.
    for (pf::CGPoint p : {pf::CGPointMake(320, 20), pf::CGPointMake(-1, 20), pf::CGPointMake(100, 44.5f)}) {
        touchAt(*control, p);
    }
    EXPECT_EQ(control->selectedIndex(), 0u);
    EXPECT_EQ(listener->indexes.size(), 3u);

    // A delegate that has gone is not told.
    listener.reset();
    // With the listener gone the change to segment 1 still has to take place.
    control->setSelectedIndex(1);
    EXPECT_EQ(control->selectedIndex(), 1u);
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

} // namespace
