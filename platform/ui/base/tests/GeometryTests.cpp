/*
 * Checks the geometry functions and UIColor against values worked out by hand. The geometry tests
 * pin down edge rules, null results and the order in which transforms compose; the colour test
 * sends values through one colour model and reads them back through another. Exact comparison is
 * used where the arithmetic gives exact results, and a tolerance where rotation, inversion or
 * division can round.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIColor.h"

namespace pf {
namespace {

TEST(CGGeometry, ContainmentLeavesTheRightAndBottomEdgesOut) {
    // The rectangle spans x 10 to 40 and y 20 to 60; the points at x = 40 and y = 60 are therefore
    // outside, while the corner (10, 20) is inside.
    CGRect r = CGRectMake(10, 20, 30, 40);
    struct Case {
        CGPoint p;
        bool inside;
    } cases[] = {
        {{10, 20}, true},  {{39.99f, 59.99f}, true}, {{40, 30}, false},
        {{20, 60}, false}, {{9.99f, 30}, false},     {{20, 19.99f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGRectContainsPoint(r, c.p), c.inside) << NSStringFromCGPoint(c.p);
    }
    EXPECT_FALSE(CGRectContainsPoint(CGRectNull, {0, 0}));
    // A negative size is the same rectangle seen from its other corner.
    EXPECT_TRUE(CGRectContainsPoint(CGRectMake(40, 60, -30, -40), {10, 20}));
}

TEST(CGGeometry, IntersectionUnionInsetOffsetIntegral) {
    CGRect a = CGRectMake(0, 0, 10, 10), b = CGRectMake(5, 5, 10, 10);
    EXPECT_EQ(CGRectIntersection(a, b), CGRectMake(5, 5, 5, 5));
    // Rectangles that lie apart give the null rectangle, which is distinct from the zero-area
    // result of touching edges below.
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(a, CGRectMake(20, 20, 1, 1))));
    EXPECT_FALSE(CGRectIntersectsRect(a, CGRectMake(20, 20, 1, 1)));
    // Touching edges meet in a rectangle of no area.
    EXPECT_EQ(CGRectIntersection(a, CGRectMake(10, 0, 5, 5)), CGRectMake(10, 0, 0, 5));
    EXPECT_EQ(CGRectUnion(a, b), CGRectMake(0, 0, 15, 15));
    EXPECT_EQ(CGRectUnion(CGRectNull, b), b);
    EXPECT_EQ(CGRectInset(a, 2, 3), CGRectMake(2, 3, 6, 4));
    // Taking 6 from both sides of a width of 10 would leave -2, and the result is null instead of
    // a negative width.
    EXPECT_TRUE(CGRectIsNull(CGRectInset(a, 6, 0)));
    EXPECT_EQ(CGRectOffset(a, -1, 2), CGRectMake(-1, 2, 10, 10));
    // The edges move outwards to whole numbers: x 0.5..2.6 becomes 0..3 and y 1.2..5.1 becomes
    // 1..6, hence a size of 3 x 5.
    EXPECT_EQ(CGRectIntegral(CGRectMake(0.5f, 1.2f, 2.1f, 3.9f)), CGRectMake(0, 1, 3, 5));
    EXPECT_TRUE(CGRectIsEmpty(CGRectMake(1, 1, 0, 5)));
    // Unlike a point, a contained rectangle may reach the right and bottom edges: this one ends at
    // 10 on both axes, as a does.
    EXPECT_TRUE(CGRectContainsRect(a, CGRectMake(1, 1, 9, 9)));
    EXPECT_FALSE(CGRectContainsRect(a, b));
    // The insets are top, left, bottom, right: the width is 10 - 2 - 4 = 4 and the height 10 - 1 -
    // 3 = 6.
    EXPECT_EQ(UIEdgeInsetsInsetRect(a, UIEdgeInsetsMake(1, 2, 3, 4)), CGRectMake(2, 1, 4, 6));
    EXPECT_EQ(CGRectGetMidX(a), 5);
    EXPECT_EQ(CGRectGetMaxY(b), 15);
}

TEST(CGGeometry, AffineTransformsComposeInTheirOrder) {
    // Translate then scale: the translation is scaled too.
    CGAffineTransform t =
        CGAffineTransformConcat(CGAffineTransformMakeTranslation(10, 0), CGAffineTransformMakeScale(2, 3));
    // x is (1 + 10) * 2 = 22.
    EXPECT_EQ(CGPointApplyAffineTransform({1, 1}, t), CGPointMake(22, 3));
    // CGAffineTransformScale applies the scale first.
    CGAffineTransform u = CGAffineTransformScale(CGAffineTransformMakeTranslation(10, 0), 2, 3);
    // x is 1 * 2 + 10 = 12: the translation is not scaled.
    EXPECT_EQ(CGPointApplyAffineTransform({1, 1}, u), CGPointMake(12, 3));
    // Going forward, (3, 4) becomes (16, 12); the inverse must bring it back.
    CGPoint back = CGPointApplyAffineTransform(CGPointApplyAffineTransform({3, 4}, u), CGAffineTransformInvert(u));
    EXPECT_NEAR(back.x, 3, 1e-5);
    EXPECT_NEAR(back.y, 4, 1e-5);
    CGRect turned =
        CGRectApplyAffineTransform(CGRectMake(0, 0, 20, 10), CGAffineTransformMakeRotation(float(M_PI / 2)));
    // A quarter turn maps (x, y) to (-y, x), so the 20 x 10 rectangle covers x -10..0 and y 0..20,
    // and its bounding box swaps width and height.
    EXPECT_NEAR(turned.origin.x, -10, 1e-4);
    EXPECT_NEAR(turned.size.width, 10, 1e-4);
    EXPECT_NEAR(turned.size.height, 20, 1e-4);
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformInvert(CGAffineTransformIdentity)));
    EXPECT_EQ(NSStringFromCGRect(CGRectMake(1, 2.5f, 3, 4)), "{{1, 2.5}, {3, 4}}");
}

TEST(UIColor, ConstructorsAndComponents) {
    // With zero saturation the hue has no effect, and all three components equal the brightness.
    UIColor grey = UIColor::colorWithHue(0.625f, 0, 0.8f, 0.8f);
    CGFloat w = 0, a = 0;
    ASSERT_TRUE(grey.getWhite(&w, &a));
    EXPECT_FLOAT_EQ(w, 0.8f);
    EXPECT_FLOAT_EQ(a, 0.8f);
    UIColor orange = UIColor::colorWithHue(30.0f / 360, 1, 1, 1);
    EXPECT_FLOAT_EQ(orange.r, 1);
    EXPECT_FLOAT_EQ(orange.g, 0.5f);
    EXPECT_FLOAT_EQ(orange.b, 0);
    CGFloat h = 0, s = 0, v = 0;
    ASSERT_TRUE(orange.getHue(&h, &s, &v, &a));
    EXPECT_NEAR(h, 30.0 / 360, 1e-6);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FALSE(UIColor::redColor().getWhite(&w, &a));
    EXPECT_EQ(UIColor::colorWithRed(1, 0, 0, 1), UIColor::redColor());
    EXPECT_EQ(UIColor::whiteColor().colorWithAlphaComponent(0.5f), UIColor::colorWithWhite(1, 0.5f));
    EXPECT_EQ(UIColor::clearColor().a, 0);
    EXPECT_EQ(UIColor::darkTextColor(), UIColor::blackColor());
    // A null image leaves no pattern, so the components can be read. The null output pointers show
    // that callers may ask for just the ones they want.
    UIColor pattern = UIColor::colorWithPatternImage(nullptr);
    CGFloat r = 0;
    EXPECT_TRUE(pattern.getRed(&r, nullptr, nullptr, nullptr));
}

} // namespace
} // namespace pf
