/*
 * Checks that a button with a gap of at most 20 points to a side of the 320-point screen is moved
 * flush against it, both at creation and on a later setFrame.
 */
#include <gtest/gtest.h>

#include "platform/ui/kit/UIView.h"
#include "platform/ui/testing/UIDriver.h"
#include "widgets/controls/ZRNavBarButton.h"

namespace {

using pf::CGRectMake;

TEST(ZRNavBarButtonTest, FramesNearAScreenEdgeSnapToIt) {
    pf::UIDriver driver;
    // For example, x 256 ends at 300, a gap of 20, and moves to 276; x 255 leaves 21 and stays.
    // Frames already past an edge, -1 and 290, stay too.
    struct Case {
        pf::CGFloat x, width, expectedX;
    } cases[] = {
        {12, 44, 0},    {0, 44, 0},     {20, 44, 0},    {21, 44, 21}, {100, 44, 100}, {270, 44, 276},
        {256, 44, 276}, {255, 44, 255}, {276, 44, 276}, {-1, 44, -1}, {290, 44, 290},
    };
    for (const auto& c : cases) {
        auto button = pf::UIView::create<ZRNavBarButton>(CGRectMake(c.x, 7, c.width, 30));
        EXPECT_EQ(button->frame(), CGRectMake(c.expectedX, 7, c.width, 30)) << "x " << c.x;
        button->setFrame(CGRectMake(c.x, 3, c.width, 31));
        EXPECT_EQ(button->frame(), CGRectMake(c.expectedX, 3, c.width, 31)) << "x " << c.x;
    }
}

} // namespace
