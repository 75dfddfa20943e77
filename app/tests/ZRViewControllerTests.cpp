#include <gtest/gtest.h>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/testing/UIDriver.h"

namespace {

TEST(ZRViewControllerSkeleton, InitPlacesThePageBelowTheBarArea) {
    pf::TempHome home;
    pf::UIDriver driver;
    ZRSetUpGlobals();
    auto controller = pf::UIViewController::create<ZRViewController>();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->bounds(), pf::CGRectMake(0, 64, gScreenBounds.size.width, gScreenBounds.size.height - 64));
}

} // namespace
