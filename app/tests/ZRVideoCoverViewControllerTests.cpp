/*
 * Checks the cover screen's layout at two screen heights and the arithmetic that picks its eight
 * sample times. The layout test sets the device profile for each case, builds and shows a new
 * controller, then compares frames found through its accessors, by label text or by position among
 * subviews. It ends each case by tapping the next button and reading the result. The sample time
 * test calls a static function and needs no screen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRVideoCoverViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "platform/device/DeviceProfile.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScrollView.h"

using apptest::ShellScreenFixture;

namespace {

class ZRVideoCoverLayoutTest : public ::testing::Test {
protected:
    ShellScreenFixture fx;
};

// Searches depth first, testing the root before its subviews, so the first label in subview order
// whose whole text matches is returned, or null when there is none.
pf::UILabel* labelWithText(pf::UIView& root, const std::string& text) {
    if (auto* label = dynamic_cast<pf::UILabel*>(&root); label && label->text() == text) {
        return label;
    }
    for (const auto& child : root.subviews()) {
        if (auto* found = labelWithText(*child, text)) {
            return found;
        }
    }
    return nullptr;
}

TEST_F(ZRVideoCoverLayoutTest, TallerAndShorterScreensLayTheStripOutByTheirHeight) {
    struct Case {
        int height;
        // The prompt and strip are in the screen's coordinates, the pictures, veil and marker in
        // the strip's, and markerPicture in the marker's. Items are centred by height in the
        // strip: (104 - 35) / 2 = 34.5 on the taller screen, (85 - 35) / 2 = 25 on the shorter.
        pf::CGRect prompt, strip, firstPicture, veil, marker, markerPicture;
        pf::CGFloat promptSize;
        bool line;
    };
    const Case cases[] = {
        {568, pf::CGRectMake(0, 364, 320, 43), pf::CGRectMake(0, 408, 320, 104), pf::CGRectMake(16, 34.5, 35, 35),
         pf::CGRectMake(16, 34.5, 288, 35), pf::CGRectMake(9.5, 27, 50, 50), pf::CGRectMake(2, 2, 46, 46), 19, true},
        {480, pf::CGRectMake(0, 370, 320, 25), pf::CGRectMake(0, 395, 320, 85), pf::CGRectMake(16, 25, 35, 35),
         pf::CGRectMake(16, 25, 288, 35), pf::CGRectMake(11.5, 19.5, 46, 46), pf::CGRectMake(2, 2, 42, 42), 16,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // Works on a copy of the current profile, changing only the height. It must be made
        // current before the globals are set up and the controller is created, so that both run
        // under this case's screen.
        auto profile = *pf::DeviceProfile::current();
        profile.screenHeight = c.height;
        pf::DeviceProfile::setCurrent(profile);
        ZRSetUpGlobals();
        // Outside a recording road: the next button says "Done" and hands the result to nobody.
        auto cover = ZRVideoCoverViewController::createWithPath(fx.home.tmp() + "/none.mp4", false);
        fx.show(cover);
        fx.navigation->setNavigationBarHidden(true);
        // 480 itself counts as short; only greater heights are long.
        EXPECT_EQ(cover->isLongScreen(), c.height > 480);
        auto* prompt = labelWithText(*cover->view(), "Please select your cover");
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->frame(), c.prompt);
        EXPECT_EQ(prompt->font().pointSize, c.promptSize);
        EXPECT_EQ(cover->coverImageScrollView()->frame(), c.strip);
        EXPECT_FALSE(cover->coverImageScrollView()->bounces());
        EXPECT_EQ(labelWithText(*cover->view(), "Cover")->frame(), pf::CGRectMake(80, 0, 160, 44));
        EXPECT_EQ(cover->coverSelectedImageView()->frame(), pf::CGRectMake(0, 44, 320, 320));
        for (int i = 0; i < 8; ++i) {
            auto expected = c.firstPicture;
            // Pictures are 35 wide with a gap of 1, so the last starts at 16 + 36 * 7 = 268.
            expected.origin.x += 36 * i;
            EXPECT_EQ(cover->coverEffectView(i)->frame(), expected) << i;
        }
        const auto& strip = cover->coverImageScrollView()->subviews();
        // Asserted rather than expected because the indexes 8 and 9 below would be out of range on
        // a shorter list.
        ASSERT_EQ(strip.size(), 10u); // the pictures, the veil over them, the marker over the veil
        EXPECT_EQ(strip[8]->frame(), c.veil);
        EXPECT_EQ(strip[9].get(), cover->panBackgroundView());
        EXPECT_EQ(cover->panBackgroundView()->frame(), c.marker);
        EXPECT_FLOAT_EQ(cover->panBackgroundView()->layer()->cornerRadius(), 2.5f);
        EXPECT_EQ(cover->panImageView()->frame(), c.markerPicture);
        // The grey line between prompt and strip on taller screens only.
        bool line = false;
        // The line is recognised by its frame alone among the strip's siblings.
        for (const auto& view : cover->coverImageScrollView()->superview()->subviews()) {
            line = line || view->frame() == pf::CGRectMake(0, 407, 320, 1);
        }
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(cover->nextButton()->titleForState(pf::UIControlStateNormal), "Done");
        EXPECT_EQ(cover->nextButton()->frame(), pf::CGRectMake(240, 0, 80, 44));
        fx.driver.tap(*cover->nextButton());
        EXPECT_EQ(cover->resultInfo()->textForKey("url"), fx.home.tmp() + "/none.mp4");
    }
}

// Without a mask the step is duration / 8, so 15 s gives 1.875. With one, sampling starts at 1 s
// and spreads the remaining 14 s, a step of 1.75. The last sample stays one step short of the end,
// and a zero duration gives all zeros.
TEST_F(ZRVideoCoverLayoutTest, SampleTimesSpreadEvenlyFromTheStart) {
    const struct {
        double duration;
        bool mask;
        double times[8];
    } cases[] = {
        {15, false, {0, 1.875, 3.75, 5.625, 7.5, 9.375, 11.25, 13.125}},
        {15, true, {1, 2.75, 4.5, 6.25, 8, 9.75, 11.5, 13.25}},
        {0, false, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 8; ++i) {
            EXPECT_DOUBLE_EQ(ZRVideoCoverViewController::sampleTime(c.duration, c.mask, i), c.times[i]);
        }
    }
}

} // namespace
