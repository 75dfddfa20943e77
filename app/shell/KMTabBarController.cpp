#include "app/shell/KMTabBarController.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRActivityInputViewController.h"
#include "app/shell/ZRNavigationController.h"
#include "app/shell/ZRScreenFactory.h"
#include "app/shell/ZRShellServices.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIApplication.h"
#include "widgets/controls/CustomBadge.h"

namespace {

constexpr pf::CGFloat kBarHeight = 49;
constexpr pf::CGRect kBadgeFrame{{275, 4}, {45, 15}};
constexpr unsigned kMaxShownCount = 99;

// A tab: a navigation controller over the screen (an empty one when the factory has none).
std::shared_ptr<pf::UIViewController> tab(std::shared_ptr<pf::UIViewController> root, const char* what) {
    if (root) {
        return ZRNavigationController::createWithRootViewController(std::move(root));
    }
    pf::Logger::log(ZRShellServices::kLogName, std::string("tab bar without ") + what + ": no screen factory has it");
    return pf::UIViewController::create<ZRNavigationController>();
}

} // namespace

std::shared_ptr<KMTabBarController> KMTabBarController::create() {
    return pf::UIViewController::create<KMTabBarController>();
}

KMTabBarController::KMTabBarController() = default;

KMTabBarController::~KMTabBarController() {
    pf::NotificationCenter::defaultCenter().removeObserver(
        static_cast<const void*>(static_cast<const pf::UIViewController*>(this)));
}

bool KMTabBarController::init() {
    if (!pf::UITabBarController::init()) {
        return false;
    }
    auto factory = ZRShellServices::screenFactory();
    setViewControllers({tab(factory ? factory->makeHomeScreen() : nullptr, "the home screen"),
                        tab(factory ? factory->makeMineScreen() : nullptr, "the mine screen")});

    // Registered under the controller's own pointer, which the destructor removes.
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<KMTabBarController> weak = std::static_pointer_cast<KMTabBarController>(selfRef());
    for (const char* name : {kUnreadMsgCountNotification, kNoticeCountNotification, kHostUserDidSetupNotification}) {
        pf::NotificationCenter::defaultCenter().addObserver(observer, name, nullptr, [weak](const pf::Notification&) {
            if (auto me = weak.lock()) {
                me->updateBadge();
            }
        });
    }
    return true;
}

void KMTabBarController::viewDidLoad() {
    pf::UITabBarController::viewDidLoad();
    if (!mCustomizedTabBar) {
        mCustomizedTabBar = pf::UIView::create<KMTabBar>(pf::CGRectMake(0, 0, gScreenBounds.size.width, kBarHeight));
        mCustomizedTabBar->setDelegate(std::static_pointer_cast<KMTabBarController>(selfRef()));
        mBadge = CustomBadge::customBadgeWithString("", kBadgeFrame);
        mBadge->setExclusiveTouch(false);
        mBadge->setUserInteractionEnabled(false);
        mBadge->setHidden(true);
        mCustomizedTabBar->addSubview(mBadge);
        // The selection made before the bar existed (a tab chosen while the view was gone).
        if (selectedIndex() <= KMTabBar::kMeIndex) {
            mCustomizedTabBar->setSelectedIndex(static_cast<unsigned>(selectedIndex()));
        }
    }
    hideOriginalTabBarItems();
    tabBar()->addSubview(mCustomizedTabBar);
    // Counts that changed while the view was gone show at once.
    updateBadge();
}

void KMTabBarController::releaseUI() {
    if (mCustomizedTabBar) {
        mCustomizedTabBar->removeFromSuperview();
    }
    mCustomizedTabBar.reset();
    mBadge.reset();
}

void KMTabBarController::didReceiveMemoryWarning() {
    pf::UITabBarController::didReceiveMemoryWarning();
    if (!mVisible) {
        releaseUI();
        setView(nullptr);
    }
}

void KMTabBarController::viewWillAppear(bool animated) {
    pf::UITabBarController::viewWillAppear(animated);
    hideOriginalTabBarItems();
    auto& application = pf::UIApplication::sharedApplication();
    application.setStatusBarStyle(preferredStatusBarStyle(), animated);
    application.setStatusBarHidden(false, pf::UIStatusBarAnimationNone);
    pf::AVAudioSession::sharedInstance().setCategory(pf::AVAudioSessionCategorySoloAmbient);
    mVisible = true;
}

void KMTabBarController::viewDidDisappear(bool animated) {
    pf::UITabBarController::viewDidDisappear(animated);
    mVisible = false;
}

void KMTabBarController::hideOriginalTabBarItems() {
    auto* bar = tabBar();
    if (!bar) {
        return;
    }
    for (const auto& subview : bar->subviews()) {
        if (subview != mCustomizedTabBar) {
            subview->setHidden(true);
        }
    }
}

void KMTabBarController::setSelectedIndex(unsigned long index) {
    pf::UITabBarController::setSelectedIndex(index);
    if (mCustomizedTabBar && index <= KMTabBar::kMeIndex) {
        mCustomizedTabBar->setSelectedIndex(static_cast<unsigned>(index));
    }
    hideOriginalTabBarItems();
}

void KMTabBarController::updateBadge() {
    if (!mBadge) {
        return;
    }
    auto user = ZRCoreServices::currentUser();
    const std::uint32_t unread = user ? user->unreadMessageCount() : 0;
    const std::uint32_t notices = user ? user->noticeCount() : 0;
    std::string text;
    if (unread > kMaxShownCount) {
        text = "99+";
    } else if (unread > 0) {
        text = std::to_string(unread);
    }
    mBadge->autoBadgeSizeWithString(text);
    mBadge->setHidden(text.empty() && notices == 0);
}

// ---- the custom bar

void KMTabBarController::tabBarDidSelectItemAtIndex(KMTabBar&, unsigned index) {
    if (index != selectedIndex()) {
        setSelectedIndex(index);
    }
}

void KMTabBarController::tabBarDidSelectShootItem(KMTabBar&) {
    auto road = ZRVideoPickerController::create();
    if (!road) {
        return;
    }
    road->setFinishText(pf::localizedString("NEXT_STEP"));
    road->setVideoPickerDelegate(std::static_pointer_cast<KMTabBarController>(selfRef()));
    presentViewController(road, false);
}

// ---- the recording road

void KMTabBarController::videoPickerControllerDidFinishPickingVideoWithInfo(
    ZRVideoPickerController& picker, const std::shared_ptr<pf::Dictionary>& info) {
    if (auto publish = ZRActivityInputViewController::createWithMovieInfo(info)) {
        picker.pushViewController(publish, true);
    }
}

void KMTabBarController::videoPickerControllerDidCancel(ZRVideoPickerController&) {}

// ---- orientation and status bar

bool KMTabBarController::shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const {
    return orientation == pf::UIInterfaceOrientationPortrait;
}

unsigned KMTabBarController::supportedInterfaceOrientations() const {
    return pf::UIInterfaceOrientationMaskPortrait;
}

pf::UIInterfaceOrientation KMTabBarController::preferredInterfaceOrientationForPresentation() const {
    return pf::UIInterfaceOrientationPortrait;
}

pf::UIStatusBarStyle KMTabBarController::preferredStatusBarStyle() const {
    return static_cast<pf::UIStatusBarStyle>(gStatusBarStyle);
}
