/*
 * Puts the head-picture cropping screen before the user, either in a window the kit owns or as a
 * controller the caller presents, and relays view data and responses to it. Both ways build the
 * screen first and pass it the picture a moment later through one timer. mWindow marks the window
 * as showing, mWindowsArray lists the windows to bring back, and mKeywindow is made key again at
 * the end. closeWindow undoes the window part; doClose also lets go of the handed-out screen.
 */
#include "sdk/qq/Login/SetUserHeaderImageUiKit.h"

#include <mutex>

#include "platform/base/Timer.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCDataReport.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/Login/SetHeadImageViewController.h"

namespace {

std::mutex gMakerLock;
SetUserHeaderImageUiKit::Maker gMaker;

bool cornerInside(pf::CGRect frame, pf::CGRect screen) {
    const pf::CGFloat xs[] = {frame.origin.x, frame.origin.x + frame.size.width};
    const pf::CGFloat ys[] = {frame.origin.y, frame.origin.y + frame.size.height};
    for (pf::CGFloat x : xs)
        for (pf::CGFloat y : ys)
            if (pf::CGRectContainsPoint(screen, pf::CGPointMake(x, y))) return true;
    return false;
}

} // namespace

// The maker is copied under the lock and called after its release, so a maker that itself calls
// setMaker or initWithAppId does not deadlock on the non-recursive mutex. A null result falls back
// to a plain kit, and the app id is set on whichever kit results.
std::shared_ptr<SetUserHeaderImageUiKit> SetUserHeaderImageUiKit::initWithAppId(const std::string& appId) {
    Maker maker;
    {
        std::lock_guard<std::mutex> guard(gMakerLock);
        maker = gMaker;
    }
    std::shared_ptr<SetUserHeaderImageUiKit> kit = maker ? maker(appId) : nullptr;
    if (!kit) kit = std::make_shared<SetUserHeaderImageUiKit>();
    kit->setAppId(appId);
    return kit;
}

void SetUserHeaderImageUiKit::setMaker(Maker maker) {
    std::lock_guard<std::mutex> guard(gMakerLock);
    gMaker = std::move(maker);
}

// A kit destroyed with its window still up closes it here, which also gives the former key window
// its role back.
SetUserHeaderImageUiKit::~SetUserHeaderImageUiKit() {
    closeWindow();
}

std::shared_ptr<SetHeadImageViewController>
SetUserHeaderImageUiKit::makeScreen(const std::shared_ptr<setHeadImageDelegate>& delegate,
                                    const std::optional<std::string>& fileName,
                                    const std::optional<std::string>& userNick) {
    auto screen = SetHeadImageViewController::create();
    screen->setWantsFullScreenLayout(true);
    // A missing name becomes an empty one, which setFileName turns into kDefaultFileName.
    screen->setFileName(fileName.value_or(""));
    if (userNick) screen->setNick(*userNick);
    screen->setDelegate(delegate);
    screen->setAppId(mAppId);
    return screen;
}

void SetUserHeaderImageUiKit::handOver(double delay, const std::shared_ptr<SetHeadImageViewController>& screen,
                                       const std::shared_ptr<pf::UIImage>& image,
                                       const std::optional<std::string>& userNick) {
    // Both ways of showing share this timer, so a new hand-over cancels one still pending. The
    // closure holds the screen weakly: if the screen is gone when the timer fires, nothing is
    // passed on.
    if (mTimer) mTimer->invalidate();
    std::weak_ptr<SetHeadImageViewController> weak = screen;
    mTimer = pf::Timer::scheduled(delay, false, [weak, image, userNick](pf::Timer&) {
        auto shown = weak.lock();
        if (!shown) return;
        if (userNick) shown->setNick(*userNick);
        if (image) shown->setImage(image);
    });
}

bool SetUserHeaderImageUiKit::popSetHeadImageViewWnd(const std::shared_ptr<setHeadImageDelegate>& delegate,
                                                     const std::shared_ptr<pf::UIImage>& image,
                                                     const std::optional<std::string>& fileName,
                                                     const std::optional<std::string>& userNick) {
    if (!image || mWindow) return false;
    auto& application = pf::UIApplication::sharedApplication();
    // Read before makeKeyAndVisible below, after which the key window would be the kit's own.
    mKeywindow = application.keyWindow();

    const pf::CGRect bounds = pf::UIScreen::mainScreen().bounds();
    for (const auto& other : application.windows()) {
        if (other && !ZcApiTool::isPlatformOverlayWindow(*other) && !cornerInside(other->frame(), bounds))
            mWindowsArray.push_back(other);
    }
    ZcApiTool::MoveAllWindowOutOfScreen(mWindowsArray, false);

    mWindow = pf::UIView::create<pf::UIWindow>(bounds);
    mWindow->setWindowLevel(pf::UIWindowLevelNormal);
    mWindow->makeKeyAndVisible();
    auto screen = makeScreen(delegate, fileName, userNick);
    mWindow->setRootViewController(screen);
    // Added after the move out of the screen, so the kit's own window is not moved with the
    // others; the list shares its ownership until returnWindowsAside clears it.
    mWindowsArray.push_back(mWindow);
    ZCDataReport::reportData(0, pf::String::create("10653"), mAppId, std::nullopt);
    handOver(0.01, screen, image, userNick);
    return true;
}

std::shared_ptr<pf::UIViewController> SetUserHeaderImageUiKit::getHeadImageViewController(
    const std::shared_ptr<setHeadImageDelegate>& delegate, const std::shared_ptr<pf::UIImage>& image,
    const std::optional<std::string>& fileName, const std::optional<std::string>& userNick) {
    if (!image) return nullptr;
    // Kept so that later data and responses can find the screen, until doClose or the next call
    // here replaces it.
    mHeadImageViewController = makeScreen(delegate, fileName, userNick);
    ZCDataReport::reportData(0, pf::String::create("10653"), mAppId, std::nullopt);
    handOver(0.1, mHeadImageViewController, image, userNick);
    return mHeadImageViewController;
}

std::shared_ptr<SetHeadImageViewController> SetUserHeaderImageUiKit::screen() const {
    if (mWindow) {
        if (auto shown = std::dynamic_pointer_cast<SetHeadImageViewController>(mWindow->rootViewController()))
            return shown;
    }
    return mHeadImageViewController;
}

std::shared_ptr<pf::UIViewController> SetUserHeaderImageUiKit::headImageViewController() const {
    return mHeadImageViewController;
}

bool SetUserHeaderImageUiKit::setViewControllerData(const std::shared_ptr<pf::Dictionary>& data) {
    auto shown = screen();
    return shown && shown->setViewControllerData(data);
}

bool SetUserHeaderImageUiKit::setViewControllerResponse(const std::shared_ptr<APIResponse>& response) {
    auto shown = screen();
    return shown && shown->setViewControllerResponse(response);
}

// The application's windows are aside while the window shows; whichever way the window goes, they come back.
void SetUserHeaderImageUiKit::returnWindowsAside() {
    if (mWindowsArray.empty()) return;
    ZcApiTool::MoveAllWindowIntoScreen(mWindowsArray, false);
    // With the list empty, the second call that closeWindow makes after doClose does nothing.
    mWindowsArray.clear();
}

void SetUserHeaderImageUiKit::doClose() {
    if (mWindow) {
        returnWindowsAside();
        closeWindow();
    }
    mHeadImageViewController.reset();
}

void SetUserHeaderImageUiKit::closeWindow() {
    if (!mWindow) return;
    // The report depends on the screen's nickname, so it comes before the root controller is
    // detached.
    if (auto shown = std::dynamic_pointer_cast<SetHeadImageViewController>(mWindow->rootViewController())) {
        ZCDataReport::reportData(0, pf::String::create(shown->nick().empty() ? "10661" : "10659"), mAppId,
                                 std::nullopt);
    }
    returnWindowsAside();
    // Moving the pointer out empties mWindow first, so a nested closeWindow returns at once, while
    // the local pointer keeps the window alive to the end of the function.
    auto window = std::move(mWindow);
    window->setRootViewController(nullptr);
    window->setHidden(true);
    if (mKeywindow) mKeywindow->makeKeyWindow();
    mKeywindow.reset();
    if (mTimer) mTimer->invalidate();
    mTimer.reset();
    mWindowsArray.clear();
}

std::shared_ptr<pf::Data> SetUserHeaderImageUiKit::uploadData(const std::shared_ptr<pf::Data>& png,
                                                              const std::shared_ptr<const pf::UIImage>& image) {
    // The limit is inclusive: 102,400 bytes go as PNG, 102,401 are encoded again as JPEG, and so
    // is a picture that comes without PNG data.
    if (png && png->length() <= kLargestPNGUpload) return png;
    return pf::UIImageJPEGRepresentation(image, 0.5);
}
