/*
 * Each call reads the current device profile afresh, so the geometry it returns is only as old as
 * the call.
 */
#include "platform/ui/kit/UIScreen.h"

#include "platform/device/DeviceProfile.h"
#include "platform/ui/kit/UIApplication.h"

namespace pf {

UIScreen& UIScreen::mainScreen() {
    static UIScreen screen;
    return screen;
}

CGRect UIScreen::bounds() const {
    auto p = DeviceProfile::current();
    return CGRectMake(0, 0, CGFloat(p->screenWidth), CGFloat(p->screenHeight));
}

CGFloat UIScreen::scale() const {
    return CGFloat(DeviceProfile::current()->screenScale);
}

CGRect UIScreen::applicationFrame() const {
    CGRect b = bounds();
    CGFloat bar = UIApplication::sharedApplication().statusBarFrame().size.height;
    // On a screen 480 high with a 20-point bar, the frame starts at 20 and is 460 high.
    return CGRectMake(0, bar, b.size.width, b.size.height - bar);
}

} // namespace pf
