/*
 * Checks the geometry, text and pixels of the empty-list tip and the progress bar on a simulated
 * screen. The tip tests read frames directly after create, setText or setImage, so those calls
 * have to place the subviews themselves, without a turn of the run loop. The bar tests drain the
 * driver between setProgress and reading the fill's frame, which gives the layout pass its chance
 * to run. WidgetScreen supplies the window and driver, except in the test that needs another
 * screen width and sets up its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/KMProgressBar.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGRectMake;

TEST(KMEmptyTipViewTest, IconAndTwoLineTipAcrossTheScreen) {
    WidgetScreen s;
    auto tip = KMEmptyTipView::create();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->frame(), CGRectMake(0, 0, 320, 180));
    EXPECT_EQ(tip->backgroundColor(), pf::UIColor::clearColor());
    EXPECT_TRUE(tip->clipsToBounds());
    EXPECT_FALSE(tip->autoresizesSubviews());
    ASSERT_EQ(tip->subviews().size(), 2u);
    auto* icon = dynamic_cast<pf::UIImageView*>(tip->subviews()[0].get());
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->image(), nullptr) << "general_empty_icon_1.png";
    // The origin follows from the image size: 160 - 64 / 2 = 128 and 45 - 64 / 2 = 13. Another
    // picture size changes this frame but not the centre.
    EXPECT_EQ(icon->frame(), CGRectMake(128, 13, 64, 64)) << "its own size, centred at (160, 45)";
    EXPECT_EQ(icon->contentMode(), pf::UIViewContentModeCenter);
    auto* label = tip->tipLabel();
    EXPECT_EQ(tip->subviews()[1].get(), label);
    const pf::CGFloat line = pf::UIStringDrawing::sizeWithFont("A", label->font()).height;
    // The height has a floor of 36: a line of 17 points gives max(36, 34) = 36, while one of 20
    // gives 40. Measuring the line here keeps the check valid when the font's metrics change.
    EXPECT_EQ(label->frame(), CGRectMake(40, 90, 240, std::max<pf::CGFloat>(36, 2 * line)))
        << "room for two lines of the font";
    EXPECT_EQ(label->textColor(), gColorTextLightGray);
    EXPECT_EQ(label->font(), pf::UIFont::systemFontOfSize(14));
    EXPECT_EQ(label->numberOfLines(), 2);
    EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentCenter);

    // A long tip takes two lines and is cut after the second.
    const std::string tipText = "No drafts yet. Record a video and keep it as a draft to finish it later, whenever "
                                "you like, from this list of yours";
    tip->setText(tipText);
    EXPECT_EQ(label->text(), tipText);
    // Asks the label for the area the text takes within its line limit. More than one line proves
    // that it wrapped, at most two that the limit held.
    const pf::CGRect shown = label->textRectForBounds(label->bounds(), label->numberOfLines());
    EXPECT_GT(shown.size.height, line) << "two lines";
    EXPECT_LE(shown.size.height, 2 * line) << "cut after the second";
    tip->setText("");
    EXPECT_EQ(label->text(), "");
}

TEST(KMEmptyTipViewTest, AListOfOtherThingsShowsItsOwnIconOrNoneAndTheTextTakesItsPlace) {
    WidgetScreen s;
    auto tip = KMEmptyTipView::create();
    tip->setText("Nobody here");
    auto* icon = tip->iconView();
    ASSERT_NE(icon, nullptr);
    // Taken while the default icon shows, as the baseline for both setImage calls below.
    const pf::CGRect textBelowIcon = tip->tipLabel()->frame();

    auto own = pf::UIImage::imageNamed("find_icon_tjren_1.png");
    ASSERT_NE(own, nullptr);
    tip->setImage(own);
    EXPECT_EQ(icon->image(), own);
    EXPECT_FALSE(icon->isHidden());
    EXPECT_EQ(icon->center(), pf::CGPointMake(160, 45));
    EXPECT_EQ(icon->frame().size, own->size());
    EXPECT_EQ(tip->tipLabel()->frame(), textBelowIcon);

    tip->setImage(nullptr);
    EXPECT_TRUE(icon->isHidden());
    const pf::CGRect text = tip->tipLabel()->frame();
    // Compares the middle of the text and not its top, because the label's height depends on the
    // font. At a height of 36 the label would start at 45 - 18 = 27.
    EXPECT_FLOAT_EQ(text.origin.y + text.size.height / 2, 45) << "the text where the icon was";
    EXPECT_EQ(text.origin.x, textBelowIcon.origin.x);
    EXPECT_EQ(text.size, textBelowIcon.size);
}

TEST(KMEmptyTipViewTest, AsWideAsAnyScreen) {
    pf::TempHome home;
    pf::DeviceProfile profile;
    profile.screenWidth = 375;
    profile.screenHeight = 667;
    // The profile has to be current before the driver and the globals are set up. The inner block
    // ends the driver's life before the profile is reset, and ZRSetUpGlobals then runs again so
    // that later tests don't inherit globals made for the 375-point screen.
    pf::DeviceProfile::setCurrent(profile);
    {
        pf::UIDriver driver;
        ZRSetUpGlobals();
        auto tip = KMEmptyTipView::create();
        EXPECT_EQ(tip->frame(), CGRectMake(0, 0, 375, 180));
        // Half of 375 is 187.5, and a label 240 wide centred there starts at (375 - 240) / 2 =
        // 67.5.
        EXPECT_EQ(tip->subviews()[0]->center(), pf::CGPointMake(187.5f, 45));
        EXPECT_EQ(tip->tipLabel()->frame().origin, pf::CGPointMake(67.5f, 90));
    }
    pf::DeviceProfile::resetCurrent();
    ZRSetUpGlobals();
}

// Counts layout passes and still does the real layout, so the fill's frame can be checked on the
// same object.
struct CountingBar : KMProgressBar {
    int layouts = 0;
    void layoutSubviews() override {
        ++layouts;
        KMProgressBar::layoutSubviews();
    }
};

TEST(KMProgressBarTest, FillSpansProgressOfTheWidth) {
    WidgetScreen s;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The stored value and the drawn fill are separate: 1.5 is kept as it is and gives 1.5 * 200 =
    // 300, while -0.5 is kept but drawn as 0. NaN is stored as 0, and infinity is stored but fills
    // exactly the bar's 200. The cases run in order on one bar, so each starts from the value
    // before it.
    struct Case {
        float progress, stored;
        pf::CGFloat fill;
    } cases[] = {{0.25f, 0.25f, 50}, {1, 1, 200},     {1.5f, 1.5f, 300}, {-0.5f, -0.5f, 0},
                 {nan, 0, 0},        {inf, inf, 200}, {0, 0, 0}};
    auto bar = pf::UIView::create<CountingBar>(CGRectMake(60, 300, 200, 10));
    s.window->addSubview(bar);
    s.driver.drain();
    EXPECT_EQ(bar->backgroundColor(), pf::UIColor::whiteColor());
    EXPECT_TRUE(bar->layer()->masksToBounds());
    EXPECT_EQ(bar->layer()->cornerRadius(), 5);
    EXPECT_EQ(bar->internalProgressView()->backgroundColor(), gColorAccent);
    EXPECT_EQ(bar->progress(), 0);
    EXPECT_EQ(bar->internalProgressView()->frame(), CGRectMake(0, 0, 0, 10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        bar->setProgress(c.progress);
        s.driver.drain();
        EXPECT_EQ(bar->progress(), c.stored);
        EXPECT_EQ(bar->internalProgressView()->frame(), CGRectMake(0, 0, c.fill, 10));
    }

    // The same value again lays nothing out.
    bar->setProgress(0.5f);
    s.driver.drain();
    // Read after a drain, so the pass caused by the first 0.5 is already counted and anything
    // added later comes from the repeated call.
    const int layouts = bar->layouts;
    bar->setProgress(0.5f);
    s.driver.drain();
    EXPECT_EQ(bar->layouts, layouts);

    // A bar of no size.
    auto flat = KMProgressBar::create(pf::CGRectZero);
    s.window->addSubview(flat);
    flat->setProgress(0.7f);
    s.driver.drain();
    // 0.7 of a width of 0 is 0, so the fill has no size either, and rendering must still return an
    // image.
    EXPECT_EQ(flat->internalProgressView()->frame(), pf::CGRectZero);
    EXPECT_NE(pf::Renderer::render(2), nullptr);
}

// Scale 2 probes of a 200 x 10 bar: white, the accent fill, and corners cut round by the clip.
TEST(KMProgressBarTest, PixelsOfEmptyPartAndFullBars) {
    WidgetScreen s;
    s.window->setBackgroundColor(gColorBlack);
    const uint32_t white = 0xFFFFFFFF, accent = opaquePixel(gColorAccent), black = 0xFF000000;
    struct Case {
        float progress;
        uint32_t left, right;
    } cases[] = {{0, white, white}, {0.5f, accent, white}, {1, accent, accent}, {3, accent, accent}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        // A fresh bar per case, with its progress set before it joins the window; it is removed at
        // the end so that it can't show in the next shot.
        auto bar = KMProgressBar::create(CGRectMake(60, 300, 200, 10));
        bar->setProgress(c.progress);
        s.window->addSubview(bar);
        s.driver.drain();
        auto shot = pf::Renderer::render(2);
        // Pixels are points times 2. The probes at 110 and 210 lie 50 and 150 points into the bar,
        // either side of the 0.5 fill's end at 160, and row 610 is its middle, 305.
        EXPECT_TRUE(pixelNear(shot, 2 * 110, 610, c.left));
        EXPECT_TRUE(pixelNear(shot, 2 * 210, 610, c.right));
        EXPECT_TRUE(pixelNear(shot, 2 * 60, 600, black)) << "the top-left corner is round";
        EXPECT_TRUE(pixelNear(shot, 2 * 260 - 1, 619, black)) << "the bottom-right corner too";
        // For progress 3 the fill is wider than the bar, so this probe, 5 points past the right
        // edge at 260, shows whether the clip holds.
        EXPECT_TRUE(pixelNear(shot, 2 * 265, 610, black)) << "nothing past the bar";
        bar->removeFromSuperview();
    }
}

} // namespace
