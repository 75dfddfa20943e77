#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/device/DeviceProfile.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/SKStoreProductViewController.h"
#include "platform/ui/kit/TouchDelivery.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIImagePickerController.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITabBar.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"

namespace pf {

UIDriver::UIDriver(Measurer measurer) : mLoop(std::make_unique<RunLoopDriver>()) {
    mLoop->setIdleGrace(0);
    ViewPasses::reset();
    UIViewAnimation::reset();
    UIApplication::sharedApplication().reset();
    UIDevice::currentDevice().reset();
    if (measurer == Measurer::Pango) {
        TextMeasurer::setShared(PangoTextMeasurer::create());
    } else {
        TextMeasurer::setShared(nullptr);
    }
}

UIDriver::~UIDriver() {
    UIViewAnimation::reset();
    TouchDelivery::reset();
    UIApplication::sharedApplication().reset();
    OtherApps::removeAll();
    DeviceProfile::resetCurrent();
    ViewPasses::reset();
    UIDevice::currentDevice().reset();
    UIImage::clearNamedCache();
    TextMeasurer::setShared(nullptr);
    UINavigationBar::resetAppearance();
    UITabBar::setDidAddSubviewHook({});
    UIImagePickerController::resetSourceTypes();
}

double UIDriver::now() const {
    return mLoop->now();
}

void UIDriver::drain() {
    mLoop->drainMain();
    ViewPasses::flush();
}

void UIDriver::launch(std::shared_ptr<UIApplicationDelegate> delegate) {
    auto& app = UIApplication::sharedApplication();
    app.setDelegate(std::move(delegate));
    app.launch();
    drain();
}

void UIDriver::advance(double seconds) {
    mLoop->advance(seconds);
    drain();
}

bool UIDriver::settle(double horizon) {
    double end = now() + horizon;
    mReport.clear();
    for (;;) {
        drain();
        double next = RunLoop::main()->nextFireDate();
        if (next >= kDistantFuture) {
            return true;
        }
        if (next > end) {
            mReport = "a timer is still pending " + std::to_string(next - now()) + " s from now";
            mLoop->advance(end - now());
            drain();
            return false;
        }
        mLoop->advance(std::max(0.0, next - now()));
    }
}

UIView* UIDriver::touchDown(CGPoint point) {
    drain();
    UIView* hit = TouchDelivery::touchDown(point, now());
    drain();
    return hit;
}

void UIDriver::touchMove(CGPoint point) {
    TouchDelivery::touchMove(point, now());
    drain();
}

void UIDriver::touchUp(CGPoint point) {
    TouchDelivery::touchUp(point, now());
    drain();
}

UIView* UIDriver::tap(CGPoint point) {
    UIView* hit = touchDown(point);
    touchUp(point);
    return hit;
}

void UIDriver::rotate(UIDeviceOrientation orientation) {
    drain();
    UIDevice::currentDevice().setOrientation(orientation);
    UIViewController::attemptRotationToDeviceOrientation();
    advance(kUIRotationDuration);
}

bool UIDriver::swipePage(UIPageViewController& pager, UIPageViewControllerNavigationDirection direction,
                         bool complete) {
    drain();
    if (!pager.swipe(direction, complete)) {
        return false;
    }
    advance(kUIPageTransitionDuration);
    return true;
}

namespace {

// The top-most presented controller of the given class in a shown window.
template <class T> std::shared_ptr<T> presentedOfClass() {
    std::shared_ptr<T> found;
    for (auto& window : UIApplication::sharedApplication().windows()) {
        if (window->isHidden() || !window->rootViewController()) {
            continue;
        }
        for (auto c = window->rootViewController(); c; c = c->presentedViewControllerRef()) {
            if (auto t = std::dynamic_pointer_cast<T>(c)) {
                found = t;
            }
        }
    }
    return found;
}

} // namespace

bool UIDriver::pickImage(std::shared_ptr<const UIImage> image) {
    drain();
    auto picker = presentedOfClass<UIImagePickerController>();
    if (!picker) {
        return false;
    }
    picker->pickImage(image);
    drain();
    return true;
}

bool UIDriver::cancelPicker() {
    drain();
    auto picker = presentedOfClass<UIImagePickerController>();
    if (!picker) {
        return false;
    }
    picker->cancel();
    drain();
    return true;
}

bool UIDriver::finishStoreView() {
    drain();
    auto store = presentedOfClass<SKStoreProductViewController>();
    if (!store) {
        return false;
    }
    store->finish();
    drain();
    return true;
}

std::string UIDriver::shotsDirectory() {
    const char* dir = std::getenv("KM_UI_SHOTS");
    return dir && *dir ? dir : "";
}

std::shared_ptr<Data> UIDriver::screenshot(const std::string& name, double scale) {
    drain();
    auto image = Renderer::render(CGFloat(scale > 0 ? scale : UIScreen::mainScreen().scale()));
    auto png = UIImagePNGRepresentation(image);
    std::string dir = shotsDirectory();
    if (png && !dir.empty()) {
        std::string test = "test";
        if (auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
            test = std::string(info->test_suite_name()) + "." + info->name();
        }
        std::ofstream out(dir + "/" + test + "-" + name + ".png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(png->bytes()), std::streamsize(png->length()));
    }
    return png;
}

} // namespace pf
