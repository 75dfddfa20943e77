/*
 * Checks the two-part gender chooser: its first state, how it splits its width, how taps and calls
 * choose a half, and how one half places its picture and title. The chooser holds one selected
 * index, which shows as the lit state of its two unit views. Frames are worked out by layout, so
 * tests that compare them put the view in the window and drain the driver first. The last test
 * sets the chooser beside a page picker and a segmented control and compares the whole screen with
 * stored goldens.
 */
#include <gtest/gtest.h>

#include <memory>

#include "WidgetsTestSupport.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UITouch.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/ZRGenderChooserView.h"
#include "widgets/controls/ZRPagePickerView.h"
#include "widgets/controls/ZRSegmentedControl.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGRectMake;

TEST(ZRGenderChooserViewTest, ANewChooserShowsTheBoyHalfLit) {
    WidgetScreen s;
    auto chooser = ZRGenderChooserView::create(CGRectMake(20, 100, 280, 44));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->selectedIndex(), 0u);
    EXPECT_EQ(chooser->backgroundColor(), gColorBackground);
    EXPECT_TRUE(chooser->isUserInteractionEnabled());
    EXPECT_TRUE(chooser->layer()->masksToBounds());
    EXPECT_EQ(chooser->layer()->cornerRadius(), 5);
    EXPECT_EQ(chooser->layer()->borderWidth(), 1);
    EXPECT_EQ(chooser->layer()->borderColor(), gColorSeparator);
    // Must hold before the indexing below, which would otherwise read past the end of the list.
    ASSERT_EQ(chooser->subviews().size(), 3u);
    EXPECT_EQ(chooser->subviews()[0].get(), chooser->unitView(0));
    EXPECT_EQ(chooser->subviews()[1].get(), chooser->unitView(1));
    EXPECT_EQ(chooser->subviews()[2].get(), chooser->separatorView());
    EXPECT_EQ(chooser->unitView(2), nullptr);
    EXPECT_EQ(chooser->separatorView()->backgroundColor(), gColorSeparator);

    struct Half {
        const char* title;
        bool lit;
        pf::UIColor background;
    } halves[] = {{"Male", true, gColorSelectedTint}, {"Female", false, gColorBackground}};
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto* unit = chooser->unitView(i);
        // The chooser is not in a window yet and no layout has run, so the halves have no frame,
        // although their colours, titles and pictures are already set.
        EXPECT_EQ(unit->frame(), pf::CGRectZero);
        EXPECT_EQ(unit->isHighlighted(), halves[i].lit);
        EXPECT_EQ(unit->backgroundColor(), halves[i].background);
        EXPECT_EQ(unit->titleLabel()->text(), halves[i].title) << "the localized key";
        EXPECT_EQ(unit->titleLabel()->isHighlighted(), halves[i].lit);
        ASSERT_NE(unit->imageView()->image(), nullptr);
        ASSERT_NE(unit->imageView()->highlightedImage(), nullptr);
        EXPECT_EQ(unit->imageView()->frame().size, pf::CGSizeMake(30, 30)) << "sized to its picture";
        // Lighting a half passes on to its picture and its label, so each switches to its
        // highlighted look together with the background.
        EXPECT_EQ(unit->imageView()->isHighlighted(), halves[i].lit);
        EXPECT_EQ(unit->titleLabel()->textColor(), gColorTextLightGray);
        EXPECT_EQ(unit->titleLabel()->highlightedTextColor(), gColorWhite);
        EXPECT_EQ(unit->titleLabel()->font(), pf::UIFont::systemFontOfSize(16));
        EXPECT_EQ(unit->titleLabel()->textAlignment(), pf::UITextAlignmentLeft);
    }
}

TEST(ZRGenderChooserViewTest, HalvesSplitAtTheRoundedMiddle) {
    WidgetScreen s;
    // The half is width / 2 rounded: 281 gives 140.5, so 141, and 279.4 gives 139.7, so 140. Both
    // halves take this width, so at 281 the second ends at 282, one point past the chooser, whose
    // layer masks to its bounds.
    struct Case {
        pf::CGFloat width, half;
    } cases[] = {{280, 140}, {281, 141}, {279.4f, 140}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto chooser = ZRGenderChooserView::create(CGRectMake(20, 100, c.width, 44));
        s.window->addSubview(chooser);
        s.driver.drain();
        EXPECT_EQ(chooser->unitView(0)->frame(), CGRectMake(0, 0, c.half, 44));
        EXPECT_EQ(chooser->unitView(1)->frame(), CGRectMake(c.half, 0, c.half, 44));
        // The separator lies over the first point of the second half and stays 1 wide even in a
        // chooser of no width.
        EXPECT_EQ(chooser->separatorView()->frame(), CGRectMake(c.half, 0, 1, 44));
        chooser->removeFromSuperview();
    }
}

TEST(ZRGenderChooserViewTest, TapsChooseAHalf) {
    WidgetScreen s;
    auto chooser = ZRGenderChooserView::create(CGRectMake(20, 100, 280, 44));
    s.window->addSubview(chooser);
    s.driver.drain();
    // Reads both halves at once, so two lit halves, or none, fail as well as the wrong one.
    auto lit = [&] {
        return std::make_pair(chooser->unitView(0)->isHighlighted(), chooser->unitView(1)->isHighlighted());
    };

    s.driver.tap(pf::CGPointMake(60, 122)); // the lit half
    EXPECT_EQ(chooser->selectedIndex(), 0u);
    EXPECT_EQ(lit(), std::make_pair(true, false));
    // The chooser starts at x = 20, so 250 on the screen is 230 inside it, right of the middle at
    // 140.
    s.driver.tap(pf::CGPointMake(250, 122));
    EXPECT_EQ(chooser->selectedIndex(), 1u);
    EXPECT_EQ(lit(), std::make_pair(false, true));
    EXPECT_EQ(chooser->unitView(1)->backgroundColor(), gColorSelectedTint);
    EXPECT_EQ(chooser->unitView(0)->backgroundColor(), gColorBackground);

    // Exactly on the middle nothing is chosen; just left of it the boy is.
    auto touch = [&](pf::CGFloat x) {
        // Takes x in the chooser's own coordinates and hands the touch straight to touchesBegan,
        // so the choice has to be made as the touch begins, without waiting for its end.
        auto t = std::make_shared<pf::UITouch>(nullptr, nullptr, chooser->convertPointToView({x, 22}, nullptr), 0);
        pf::UIEvent event(t);
        chooser->touchesBegan(*t, &event);
    };
    // The second half is still chosen from the tap above, so an unchanged 1 shows that x = 140
    // does not pick the first half. The next touch then moves the choice to 0.
    touch(140);
    EXPECT_EQ(chooser->selectedIndex(), 1u);
    touch(139.5f);
    EXPECT_EQ(chooser->selectedIndex(), 0u);

    // By the program: 0 and 1 only; a larger index is ignored.
    for (unsigned index : {2u, 7u, ~0u}) {
        // The index is 0 at this point, so limiting a large value to 1 instead of ignoring it
        // would show.
        chooser->setSelectedIndex(index);
        EXPECT_EQ(chooser->selectedIndex(), 0u) << index;
    }
    chooser->setSelectedIndex(1);
    EXPECT_EQ(lit(), std::make_pair(false, true));
}

TEST(ZRGenderChooserViewTest, PictureAndTitleCentredTogetherInAHalf) {
    WidgetScreen s;
    // With a 40-point picture and a 30-point title, d = (width - 70) / 2 is the margin on both
    // sides, never below 0. For 140, d is 35, less 5 makes 30: the picture starts at 30 and the
    // title at 140 - 30 - 30 = 80, which leaves a gap of 10. For 88, d stays 9 and the two touch
    // at 49.
    struct Case {
        pf::CGFloat width, imageX, titleX;
    } cases[] = {
        {140, 30, 80}, // d = 35, less 5
        {90, 5, 55},   // d = 10, less 5
        {88, 9, 49},   // d = 9 stays
        {70, 0, 40},   // d = 0
        {50, 0, 20},   // too narrow: flush at both sides, overlapping
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto unit = pf::UIView::create<ZRGenderChooserUnitView>(CGRectMake(0, 100, c.width, 44));
        unit->setImage(widgets_test::discImage(40, gColorAccent));
        unit->setTitle("Male");
        // Layout moves the label but keeps this size, so the expected numbers do not depend on how
        // the text is measured.
        unit->titleLabel()->setFrame(CGRectMake(0, 0, 30, 20));
        s.window->addSubview(unit);
        s.driver.drain();
        // Both are centred in the 44-point height: (44 - 40) / 2 = 2 for the picture and (44 - 20)
        // / 2 = 12 for the title.
        EXPECT_EQ(unit->imageView()->frame(), CGRectMake(c.imageX, 2, 40, 40));
        EXPECT_EQ(unit->titleLabel()->frame(), CGRectMake(c.titleX, 12, 30, 20));
        unit->removeFromSuperview();
    }

    // A title sized to its text, a picture that did not load.
    auto unit = pf::UIView::create<ZRGenderChooserUnitView>(CGRectMake(0, 100, 140, 44));
    unit->setImage(pf::UIImage::imageNamed("nearby/no-such-picture.png"));
    unit->setTitle("Female");
    s.window->addSubview(unit);
    s.driver.drain();
    const pf::CGSize title = unit->titleLabel()->frame().size;
    EXPECT_GT(title.width, 0);
    // Without a picture the image view takes no room, while the title still gets a size from its
    // text.
    EXPECT_EQ(unit->imageView()->frame().size, pf::CGSizeZero);
    unit->setHighlighted(true);
    EXPECT_EQ(unit->backgroundColor(), gColorSelectedTint);
    unit->setHighlighted(false);
    EXPECT_EQ(unit->backgroundColor(), gColorBackground);
}

// The three strips of choices on one dark screen, each with a choice made by a tap.
TEST(PickerScreens, PagePickerSegmentedControlAndGenderChooser) {
    WidgetScreen s;
    s.window->setBackgroundColor(gColorBackground);
    // The captions are part of the compared screen too, so changing their text, font or place
    // changes the goldens.
    auto caption = [&](pf::CGFloat y, const std::string& text) {
        auto label = pf::UIView::create<pf::UILabel>(CGRectMake(20, y, 280, 20));
        label->setText(text);
        label->setFont(gFont13);
        label->setTextColor(gColorTextGray);
        label->setBackgroundColor(gColorClear);
        s.window->addSubview(label);
    };
    caption(30, "Page picker");
    auto picker = ZRPagePickerView::create(CGRectMake(0, 54, 320, 40), 3);
    picker->setTitle("Popular", 0);
    picker->setTitle("Latest", 1);
    picker->setTitle("Following", 2);
    s.window->addSubview(picker);

    caption(120, "Segmented control");
    auto segments = ZRSegmentedControl::create(CGRectMake(0, 144, 320, 44), 3);
    segments->setTitle("Videos", 0);
    segments->setTitle("Likes", 1);
    segments->setTitle("Followers", 2);
    segments->setHighlightedBackgroundColor(gColorSelectedTint);
    s.window->addSubview(segments);

    caption(214, "Gender");
    auto chooser = ZRGenderChooserView::create(CGRectMake(20, 238, 280, 44));
    s.window->addSubview(chooser);
    // Layout has to run before the taps, because the chooser's halves have empty frames until
    // then.
    s.driver.drain();

    s.driver.tap(*picker->titleLabel(1));
    s.driver.tap(*segments->titleLabel(2));
    s.driver.tap(*chooser->unitView(1));
    // Lets 0.3 s pass so that the goldens show the screen some time after the taps, not at the
    // instant of the last one.
    s.driver.advance(0.3);
    EXPECT_EQ(picker->selectedIndex(), 1u);
    EXPECT_EQ(segments->selectedIndex(), 2u);
    EXPECT_EQ(chooser->selectedIndex(), 1u);
    // One golden holds the screen's description as text, the other its rendering at scale 2. The
    // three controls share both, so a visible change to one of them affects the same pair.
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "pickers", s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "pickers@2", pf::Renderer::render(2));
    EXPECT_NE(s.driver.screenshot("pickers", 2), nullptr);
}

} // namespace
