/*
 * Checks a badge's size, stored settings and drawn pixels. Size expectations are built from the
 * same text measurement the badge depends on, so they hold for whatever widths the font gives.
 * Pixel tests put the badge in a shown window, drain the driver and render the badge by itself at
 * scale 2, so a 20-point badge is probed as 40 pixels. Setting a property and resizing are
 * separate steps: the frame follows the text only when the badge is created or sized explicitly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/Renderer.h"
#include "widgets/controls/CustomBadge.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGRectMake;
using pf::CGSizeMake;

// Drawn at the next display pass, which draws only views in a shown window.
std::shared_ptr<const pf::UIImage> rendered(WidgetScreen& s, CustomBadge& badge) {
    s.window->addSubview(std::static_pointer_cast<pf::UIView>(badge.shared_from_this()));
    s.driver.drain();
    return pf::Renderer::render(badge, 2);
}

// Bold 12 is the font a new badge reports, and it is measured unscaled; callers apply the scale to
// the finished sum.
pf::CGFloat textWidth(const std::string& text) {
    return pf::UIStringDrawing::sizeWithFont(text, pf::UIFont::boldSystemFontOfSize(12)).width;
}

TEST(CustomBadgeTest, SizedByTextLengthAndScale) {
    WidgetScreen s;
    const pf::CGFloat nan = std::numeric_limits<pf::CGFloat>::quiet_NaN();
    // Before scaling, empty text gives 15 x 15 and a single UTF-16 unit 20 x 20. Longer text is 20
    // high and as wide as the measured text plus 1 point per unit plus 10, so "99+" adds 3 + 10.
    // The scale multiplies both sides: "12" at 1.5 is 30 high. A scale of zero, below zero or NaN
    // gives no size at all, never a negative or NaN frame.
    struct Case {
        std::string text;
        pf::CGFloat scale;
        pf::CGSize size;
    } cases[] = {
        {"", 1, {15, 15}},
        {"5", 1, {20, 20}},
        {"5", 1.5f, {30, 30}},
        {"", 2, {30, 30}},
        {"99+", 1, {textWidth("99+") + 3 + 10, 20}},
        {"12", 1.5f, {(textWidth("12") + 2 + 10) * 1.5f, 30}},
        {"新", 1, {20, 20}},
        {"\xF0\x9F\x98\x80", 1, {textWidth("\xF0\x9F\x98\x80") + 2 + 10, 20}}, // one character, two UTF-16 units
        {"7", 0, {0, 0}},
        {"7", -1, {0, 0}},
        {"7", nan, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" at " + std::to_string(c.scale));
        // The arguments after the text are text colour, fill colour, whether there is an outline,
        // outline colour, scale and shine.
        auto badge = CustomBadge::customBadgeWithString(c.text, pf::UIColor::whiteColor(), pf::UIColor::redColor(),
                                                        true, pf::UIColor::whiteColor(), c.scale, true);
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->frame(), CGRectMake(0, 0, c.size.width, c.size.height));
        EXPECT_EQ(badge->badgeText(), c.text);
        EXPECT_NO_FATAL_FAILURE(rendered(s, *badge)) << "even a badge of no size draws";
        badge->removeFromSuperview();
    }
}

TEST(CustomBadgeTest, InitializersSetTheirColoursAndKeepTheOrigin) {
    WidgetScreen s;
    const pf::UIColor softRed = pf::UIColor::colorWithRed(1.0f, 0.4118f, 0.4f, 1);
    struct Case {
        const char* name;
        std::shared_ptr<CustomBadge> badge;
        pf::CGPoint origin;
        pf::UIColor text, inset, frame;
        bool outline;
        pf::CGFloat scale;
        bool shining;
    } cases[] = {
        {"plain",
         CustomBadge::customBadgeWithString("3"),
         {0, 0},
         pf::UIColor::whiteColor(),
         pf::UIColor::redColor(),
         pf::UIColor::whiteColor(),
         true,
         1,
         true},
        {"framed",
         CustomBadge::customBadgeWithString("3", CGRectMake(250, 6, 99, 99)),
         {250, 6},
         pf::UIColor::whiteColor(),
         softRed,
         softRed,
         true,
         1,
         true},
        {"given",
         CustomBadge::customBadgeWithString("3", gColorAccent, gColorLink, false, gColorPink, 1.5f, false),
         {0, 0},
         gColorAccent,
         gColorLink,
         gColorPink,
         false,
         1.5f,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.badge, nullptr);
        auto& b = *c.badge;
        // Only the origin of a given frame survives: the "framed" badge asked for 99 x 99 and
        // still gets the 20 x 20 of a single character.
        EXPECT_EQ(b.frame().origin, c.origin);
        EXPECT_EQ(b.frame().size, CGSizeMake(20 * c.scale, 20 * c.scale));
        EXPECT_EQ(b.badgeTextColor(), c.text);
        EXPECT_EQ(b.badgeInsetColor(), c.inset);
        EXPECT_EQ(b.badgeFrameColor(), c.frame);
        EXPECT_EQ(b.badgeFrame(), c.outline);
        EXPECT_EQ(b.badgeScaleFactor(), c.scale);
        EXPECT_EQ(b.badgeShining(), c.shining);
        EXPECT_EQ(b.badgeCornerRoundness(), 0.4f);
        EXPECT_EQ(b.lineWidth(), 2);
        EXPECT_EQ(b.font(), pf::UIFont::boldSystemFontOfSize(12));
        EXPECT_EQ(b.backgroundColor(), pf::UIColor::clearColor());
        EXPECT_EQ(b.layer()->contentsScale(), 2);
    }
}

TEST(CustomBadgeTest, OnlyAutoSizingResizes) {
    WidgetScreen s;
    // The frame given has no size, yet the badge starts at 20 x 20 for its one character.
    auto badge = CustomBadge::customBadgeWithString("8", CGRectMake(30, 40, 0, 0));
    badge->setBadgeText("128");
    EXPECT_EQ(badge->frame(), CGRectMake(30, 40, 20, 20)) << "the setter stores only";
    badge->autoBadgeSizeWithString("128");
    EXPECT_EQ(badge->frame(), CGRectMake(30, 40, textWidth("128") + 13, 20));
    badge->setBadgeScaleFactor(2);
    badge->autoBadgeSizeWithString("");
    // Empty text at scale 2 is 15 * 2 = 30 on each side, and the origin is still the one given at
    // creation.
    EXPECT_EQ(badge->frame(), CGRectMake(30, 40, 30, 30));
    EXPECT_EQ(badge->badgeText(), "");
}

// Pixel probes at scale 2 of a 20 x 20 badge: the outline is a ring of radius 8 about the middle, 2 points wide.
TEST(CustomBadgeTest, FillOutlineAndTextPixels) {
    WidgetScreen s;
    // Pixels are written as alpha, red, green, blue from the highest byte down.
    const uint32_t red = 0xFFFF0000, white = 0xFFFFFFFF, clear = 0;
    struct Case {
        const char* name;
        std::string text;
        bool outline;
        uint32_t ring, inside, middle;
    } cases[] = {
        {"outlined", "", true, white, red, red},
        {"no outline", "", false, red, red, red},
        {"with a digit", "1", true, white, red, white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto badge = CustomBadge::customBadgeWithString(c.text, pf::UIColor::whiteColor(), pf::UIColor::redColor(),
                                                        c.outline, pf::UIColor::whiteColor(), 1, true);
        // Empty text alone would give 15 x 15; forcing 20 x 20 lets one set of probe positions
        // serve every case.
        badge->setFrame(CGRectMake(0, 0, 20, 20));
        auto shot = rendered(s, *badge);
        ASSERT_EQ(shot->CGImage()->width(), 40);
        // The ring runs from 7 to 9 points from the middle, so at the top it covers 1 to 3 points,
        // pixels 2 to 5. Pixel 10 is 5 points down, well inside it.
        EXPECT_TRUE(pixelNear(shot, 20, 5, c.ring)) << "the top of the ring";
        EXPECT_TRUE(pixelNear(shot, 5, 20, c.ring)) << "the left of the ring";
        EXPECT_TRUE(pixelNear(shot, 20, 10, c.inside)) << "inside the ring, above the text";
        EXPECT_TRUE(pixelNear(shot, 1, 1, clear)) << "outside the shape";
        EXPECT_TRUE(pixelNear(shot, 38, 38, clear)) << "the margin below";
        if (!c.text.empty()) {
            // Where the stroke falls depends on the font, so a short run of pixels is searched,
            // with a wide tolerance for blended edges.
            bool textShows = false; // some stroke of the digit near the middle is white
            for (int x = 16; x <= 24 && !textShows; ++x) {
                textShows = pixelNear(shot, x, 20, c.middle, 40);
            }
            EXPECT_TRUE(textShows);
        } else {
            EXPECT_TRUE(pixelNear(shot, 20, 20, c.middle)) << "an empty badge is the shape alone";
        }
    }
    // A wide badge: a pill whose ends are half circles; the outline in its own colour.
    auto pill =
        CustomBadge::customBadgeWithString("", pf::UIColor::whiteColor(), gColorAccent, true, gColorLink, 1, true);
    pill->setFrame(CGRectMake(0, 0, 40, 20));
    auto shot = rendered(s, *pill);
    EXPECT_TRUE(pixelNear(shot, 40, 5, opaquePixel(gColorLink))) << "the straight top edge";
    EXPECT_TRUE(pixelNear(shot, 40, 20, opaquePixel(gColorAccent)));
    EXPECT_TRUE(pixelNear(shot, 5, 20, opaquePixel(gColorLink))) << "the left end";
    // Pixel 4 lies about 11 points from the centre of the left half circle, beyond the outline's
    // 9; a square corner would cover it.
    EXPECT_TRUE(pixelNear(shot, 4, 4, 0)) << "round, not square";
}

TEST(CustomBadgeTest, ShiningChangesNothingOnScreen) {
    WidgetScreen s;
    auto badge = CustomBadge::customBadgeWithString("42");
    auto before = rendered(s, *badge);
    badge->setBadgeShining(!badge->badgeShining());
    // Asks for a redraw, so the second picture is not simply the first drawing kept.
    badge->setNeedsDisplay();
    auto after = rendered(s, *badge);
    ASSERT_EQ(before->CGImage()->width(), after->CGImage()->width());
    const auto* a = before->CGImage()->pixels();
    const auto* b = after->CGImage()->pixels();
    EXPECT_TRUE(std::equal(a, a + before->CGImage()->bytesPerRow() * before->CGImage()->height(), b));
}

TEST(CustomBadgeTest, TheOfferedShineIsAGreyGlossInsideTheShape) {
    WidgetScreen s;
    auto badge = CustomBadge::customBadgeWithString("1");
    pf::UIGraphicsBeginImageContextWithOptions(CGSizeMake(20, 20), false, 2);
    badge->drawShineWithContext(pf::UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 20, 20));
    auto gloss = pf::UIGraphicsEndImageContextTakingImage();
    const uint32_t top = gloss->CGImage()->pixel(20, 6);
    EXPECT_GT(top >> 24, 0xB0u) << "nearly opaque at the top";
    // Compares the blue byte with the red one; the shift binds tighter than the mask.
    EXPECT_EQ(top & 0xFF, top >> 16 & 0xFF) << "grey";
    // The colour bytes are premultiplied by alpha: 0.4 * 255 = 102 is 0x66, and 0.82 * 102 = 83.6
    // is stored as 0x53. Pixel 30 of 40 is three quarters of the way down.
    EXPECT_TRUE(pixelNear(gloss, 20, 30, 0x66535353)) << "(0.82, 0.82, 0.82) at 0.4 from 40 % of the way on";
    EXPECT_TRUE(pixelNear(gloss, 1, 1, 0)) << "clipped to the shape";
}

} // namespace
