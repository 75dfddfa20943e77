/*
 * Gives the app's screens their page frame, wrapper view, shared waiting indicator and ways to a
 * user centre. An init method sets the page frame; later changes only raise a flag, which
 * layoutIfNeeded() turns into a new wrapper height and a layoutSubviews() call. The indicator sits
 * in a static slot, filled on first use and emptied when the indicator reports its dismissal. The
 * navigate methods look at the screen itself, then down the stack, and only then push a centre
 * made by the registered screen factory. Without a factory or a navigation controller no centre
 * opens.
 */
#include "app/shell/ZRViewController.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRScreenFactory.h"
#include "app/shell/ZRShellServices.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITabBarController.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTitleView.h"

namespace {

constexpr pf::CGFloat kBarAreaHeight = 64;
// 2^12 - 1, so it changes together with the width of ExtendedFlags::wrapperHeight: a larger value
// stored there loses its upper bits, 4096 becoming 0.
constexpr unsigned kLargestWrapperHeight = 4095; // 12 bits
// pushMyUserCenter() selects the tab by this index, so it has to follow the order of the tab bar's
// controllers.
constexpr unsigned long kMineTabIndex = 1;

// Never destroyed: controllers still alive at exit (held by the window or other statics) reach it from their
// destructors after the statics of this file are gone.
std::shared_ptr<ZRActivityView>& activityViewSlot() {
    static auto* activityView = new std::shared_ptr<ZRActivityView>();
    return *activityView;
}

// The page bottom cut to whole points, within the wrapper height's 12 bits (a bottom at or below 0, or none, is 0).
unsigned wrapperHeightForBottom(double bottom) {
    // Written as a negation so that NaN, for which each comparison is false, also ends here
    // instead of reaching the cast, where its result would be undefined.
    if (!(bottom > 0)) {
        return 0;
    }
    if (bottom >= kLargestWrapperHeight) {
        return kLargestWrapperHeight;
    }
    return static_cast<unsigned>(bottom);
}

// The text only goes into the log; callers still have to test the result for null.
std::shared_ptr<ZRScreenFactory> screenFactoryFor(const char* what) {
    auto factory = ZRShellServices::screenFactory();
    if (!factory) {
        pf::Logger::log(ZRShellServices::kLogName, std::string("no screen factory: ") + what + " not shown");
    }
    return factory;
}

} // namespace

ZRViewController::ZRViewController() = default;

ZRViewController::~ZRViewController() {
    // With several base classes, subobject addresses can differ, so the pointer becomes its
    // UIViewController part before it turns into a plain address for the notification centre.
    pf::NotificationCenter::defaultCenter().removeObserver(
        static_cast<const void*>(static_cast<const pf::UIViewController*>(this)));
    if (auto& activityView = activityViewSlot()) {
        activityView->detachDelegate(this);
    }
    // Subclass parts are already destroyed at this point, so the calls name this class's own
    // versions, the only ones that can still run.
    ZRViewController::releaseUI();
    ZRViewController::releaseOthers();
}

bool ZRViewController::init() {
    if (!pf::UIViewController::init()) {
        return false;
    }
    mTitleView = pf::UIView::create<ZRTitleView>(pf::CGRectMake(0, 0, 320, 44));
    navigationItem().setTitleView(mTitleView);
    mExtendedFlags.wrapperHeight = wrapperHeightForBottom(gScreenBounds.size.height);
    // The bar area is taken off the height as well as added to the offset, so the page still ends
    // at the screen's bottom: on a 320 x 480 screen the frame is (0, 64, 320, 416), and 64 + 416 =
    // 480.
    mBounds = pf::CGRectMake(0, kBarAreaHeight, gScreenBounds.size.width, gScreenBounds.size.height - kBarAreaHeight);
    applyFullScreenLayoutSettings();
    return true;
}

bool ZRViewController::initForFullScreenLayout() {
    if (!pf::UIViewController::init()) {
        return false;
    }
    mBounds = pf::CGRectMake(0, 0, gScreenBounds.size.width, gScreenBounds.size.height);
    mExtendedFlags.wrapperHeight = wrapperHeightForBottom(gScreenBounds.size.height);
    applyFullScreenLayoutSettings();
    return true;
}

// Each setting is applied only where the platform class answers its selector. Content may then run
// under the top bar, and with the automatic scroll insets off it is the page frame that keeps it
// clear of the bar.
void ZRViewController::applyFullScreenLayoutSettings() {
    if (pf::UIViewController::instancesRespondToSelector("setWantsFullScreenLayout:")) {
        setWantsFullScreenLayout(true);
    }
    if (pf::UIViewController::instancesRespondToSelector("setEdgesForExtendedLayout:")) {
        setEdgesForExtendedLayout(pf::UIRectEdgeTop);
        setAutomaticallyAdjustsScrollViewInsets(false);
    }
}

std::string ZRViewController::title() const {
    return mTitleView ? mTitleView->title() : std::string();
}

void ZRViewController::setTitle(const std::string& title) {
    if (mTitleView) {
        mTitleView->setTitle(title);
    }
}

void ZRViewController::storeWrapperHeight() {
    // An offset of 64 with a height of 416.5 gives a bottom of 480.5, stored as 480.
    mExtendedFlags.wrapperHeight = wrapperHeightForBottom(double(mBounds.origin.y) + double(mBounds.size.height));
}

void ZRViewController::loadView() {
    // Comes first because a new wrapper takes its height from the stored value. A wrapper already
    // held keeps its old frame here, and needsLayout stays set, so a page change made before
    // loading is still laid out by the next layoutIfNeeded().
    storeWrapperHeight();
    if (!mWrapperView) {
        mWrapperView = pf::UIView::create(pf::CGRectMake(0, 0, gScreenBounds.size.width, wrapperHeight()));
        mWrapperView->setBackgroundColor(gColorBackground);
        mWrapperView->setClipsToBounds(true);
        mWrapperView->setAutoresizesSubviews(false);
        mWrapperView->setAutoresizingMask(pf::UIViewAutoresizingNone);
    }
    setView(mWrapperView);
}

void ZRViewController::viewDidUnload() {
    releaseUI();
    pf::UIViewController::viewDidUnload();
}

void ZRViewController::didReceiveMemoryWarning() {
    pf::UIViewController::didReceiveMemoryWarning();
    if (!isVisible()) {
        releaseUI();
        // Dropping the wrapper alone is not enough: the controller would go on holding it as its
        // view, and loadView() would not be asked for a new one.
        setView(nullptr);
    }
}

void ZRViewController::releaseUI() {
    if (mWrapperView) {
        mWrapperView->removeFromSuperview();
        mWrapperView.reset();
    }
}

void ZRViewController::releaseOthers() {
    mTitleView.reset();
}

void ZRViewController::viewWillAppear(bool animated) {
    pf::UIViewController::viewWillAppear(animated);
    TVStat::beginLogPageView(className());
    mExtendedFlags.visible = 1;
}

void ZRViewController::viewWillDisappear(bool animated) {
    pf::UIViewController::viewWillDisappear(animated);
    // Closes the page view opened in viewWillAppear() by name, so className() must give the same
    // answer for the whole life of an object.
    TVStat::endLogPageView(className());
    ZRPlayerView::stopShared();
    mExtendedFlags.visible = 0;
}

void ZRViewController::setPageHeight(pf::CGFloat height) {
    // An unchanged value raises no flag, so setting the same height again costs no layout pass.
    if (mBounds.size.height != height) {
        mBounds.size.height = height;
        mExtendedFlags.needsLayout = 1;
    }
}

void ZRViewController::setPageOffsetY(pf::CGFloat offset) {
    if (mBounds.origin.y != offset) {
        mBounds.origin.y = offset;
        mExtendedFlags.needsLayout = 1;
    }
}

void ZRViewController::layoutIfNeeded() {
    if (!mExtendedFlags.needsLayout) {
        return;
    }
    // Cleared before layoutSubviews(), so a page change made in there raises it again for the next
    // call instead of being lost. It is cleared without a loaded view too, since loadView() works
    // out the height from the page frame itself.
    mExtendedFlags.needsLayout = 0;
    storeWrapperHeight();
    if (isViewLoaded()) {
        if (auto* view = viewIfLoaded()) {
            view->setFrame(pf::CGRectMake(0, 0, gScreenBounds.size.width, wrapperHeight()));
        }
        layoutSubviews();
    }
}

void ZRViewController::alertWithTitle(const std::string& title, const std::optional<std::string>& message) {
    auto alert =
        pf::UIAlertView::createWithTitle(title, message.value_or(std::string()), {}, pf::localizedString("OK"));
    if (alert) {
        alert->show();
    }
}

std::shared_ptr<ZRActivityView> ZRViewController::sharedActivityView() {
    return activityViewSlot();
}

void ZRViewController::resetSharedActivityViewForTesting() {
    activityViewSlot().reset();
}

ZRActivityView& ZRViewController::ensureActivityView() {
    auto& activityView = activityViewSlot();
    // Only the screen that makes the indicator becomes its delegate; one that finds it already in
    // the slot uses it without changing that.
    if (!activityView) {
        activityView = ZRActivityView::create();
        activityView->setDelegate(std::dynamic_pointer_cast<ZRActivityViewDelegate>(selfRef()));
    }
    return *activityView;
}

void ZRViewController::startWaitingWithTitle(const std::optional<std::string>& title) {
    ensureActivityView().showWithTitle(title);
}

void ZRViewController::stopWaiting() {
    // Takes a copy rather than a reference: should the dismissal report back at once,
    // activityViewDidDismiss() empties the slot, and the copy keeps the indicator alive until
    // dismiss() returns.
    if (auto activityView = activityViewSlot()) {
        activityView->dismiss();
    }
}

void ZRViewController::stopWaitingWithTitle(const std::optional<std::string>& title) {
    auto& activityView = ensureActivityView();
    activityView.showWithTitle(title);
    activityView.dismissWithTitle(title);
}

void ZRViewController::startWaitingWithoutBackground() {
    auto& activityView = ensureActivityView();
    activityView.setHidesBackground(true);
    activityView.showWithTitle(std::nullopt);
}

void ZRViewController::activityViewDidDismiss(ZRActivityView& activityView) {
    auto& shared = activityViewSlot();
    // An indicator that has already left the slot may still report its dismissal; comparing
    // addresses keeps it from releasing a newer one.
    if (shared.get() == &activityView) {
        shared.reset();
    }
}

void ZRViewController::removeFromParentViewController() {
    willMoveToParentViewController(nullptr);
    // viewIfLoaded() avoids loading a view merely to take it away.
    if (auto* view = viewIfLoaded()) {
        view->removeFromSuperview();
    }
    pf::UIViewController::removeFromParentViewController();
}

void ZRViewController::showImagePickerWithType(pf::UIImagePickerControllerSourceType sourceType) {
    auto picker = pf::UIViewController::create<pf::UIImagePickerController>();
    if (!picker) {
        return;
    }
    picker->setDelegate(std::dynamic_pointer_cast<pf::UIImagePickerControllerDelegate>(selfRef()));
    picker->setSourceType(sourceType);
    picker->setAllowsEditing(true);
    if (auto* navigation = navigationController()) {
        navigation->presentViewController(picker, true);
    }
}

// ---- user centres

void ZRViewController::pushMyUserCenter() {
    auto factory = screenFactoryFor("own centre");
    pf::UINavigationController* navigation = navigationController();
    if (!factory || !navigation) {
        return;
    }
    pf::UITabBarController* tabs = navigation->tabBarController();
    // Without animation, so the push below is the only visible movement. From a first-tab stack of
    // home, A, B this leaves home, then the centre goes on top of the mine tab's stack, which is
    // not popped itself. The pop can release this very screen, so the rest of the method uses only
    // locals.
    navigation->popToRootViewControllerAnimated(false);
    // The size test keeps the index within the tabs there are; when it fails, or the selected tab
    // holds no navigation controller, the centre is pushed on the current stack.
    if (tabs && tabs->selectedIndex() != kMineTabIndex && kMineTabIndex < tabs->viewControllers().size()) {
        tabs->setSelectedIndex(kMineTabIndex);
        auto* mine = dynamic_cast<pf::UINavigationController*>(tabs->selectedViewController());
        if (mine) {
            navigation = mine;
        }
    }
    if (auto centre = factory->makeMyUserCenter()) {
        navigation->pushViewController(centre, true);
    }
}

namespace {

// Another user's centre opens only while signed in with the server: a tap meanwhile (the connection lost, or not
// back yet) says so rather than doing nothing. True when signed in.
bool signedInOrSaySo() {
    auto current = ZRCoreServices::currentUser();
    if (current && current->isAuthorized()) {
        return true;
    }
    // With no current user, or one whose id is 0, the answer is false without a toast.
    if (current && current->userId() != 0) {
        KXToastView::sharedInstance()->showTitle(pf::localizedString("NOT_CONNECTED"));
    }
    return false;
}

} // namespace

void ZRViewController::pushUserCenterWithUser(const std::shared_ptr<ZRUser>& user) {
    if (!user || !signedInOrSaySo()) {
        return;
    }
    auto factory = screenFactoryFor("user centre");
    auto* navigation = navigationController();
    if (!factory || !navigation) {
        return;
    }
    if (auto centre = factory->makeOtherUserCenter(user)) {
        navigation->pushViewController(centre, true);
    }
}

void ZRViewController::pushUserCenterWithUserId(std::uint32_t userId) {
    // Tested before a user object is made. A refusal ends here, so the same test inside
    // pushUserCenterWithUser() does not show a second toast.
    if (!signedInOrSaySo()) {
        return;
    }
    pushUserCenterWithUser(ZRUser::initWithUserId(userId));
}

void ZRViewController::pushUserCenterWithNickName(const std::string& nickName) {
    if (!signedInOrSaySo()) {
        return;
    }
    pushUserCenterWithUser(ZRUser::initWithNickName(nickName));
}

bool ZRViewController::returnToUserCenter(const std::function<bool(const ZRUser&)>& matches) {
    auto factory = ZRShellServices::screenFactory();
    auto* navigation = navigationController();
    if (!factory || !navigation) {
        return false;
    }
    auto stack = navigation->viewControllers();
    // A lone root has nothing below it, and for an empty stack size() - 1 would wrap round to a
    // huge index.
    if (stack.size() < 2) {
        return false;
    }
    // The test lowers i before the body runs, so the top screen is skipped: with four controllers
    // i takes 2, 1, 0. The centre nearest the top wins.
    for (size_t i = stack.size() - 1; i-- > 0;) {
        auto user = factory->userOfUserCenter(*stack[i]);
        if (user && matches(*user)) {
            // Keeps the match as the new top: found at index 1 of four, two controllers remain.
            // Setting the shorter stack can release this screen, so callers return straight after
            // a true result.
            stack.resize(i + 1);
            navigation->setViewControllers(std::move(stack), true);
            return true;
        }
    }
    return false;
}

void ZRViewController::navigateToUserCenterWithUserId(std::uint32_t userId) {
    if (userId == 0) {
        return;
    }
    if (auto factory = ZRShellServices::screenFactory()) {
        auto shown = factory->userOfUserCenter(*this);
        if (shown && shown->userId() == userId) {
            return;
        }
    }
    // Going back needs no sign-in test, so a centre already in the stack can be reached while the
    // connection is down; only a new centre of another user passes through signedInOrSaySo().
    if (returnToUserCenter([userId](const ZRUser& user) { return user.userId() == userId; })) {
        return;
    }
    auto current = ZRCoreServices::currentUser();
    if (current && current->userId() == userId) {
        pushMyUserCenter();
    } else if (current) {
        pushUserCenterWithUserId(userId);
    }
}

void ZRViewController::navigateToUserCenterWithNickName(const std::string& nickName) {
    if (nickName.empty()) {
        return;
    }
    // An exact comparison, case included; a user without a nickname does not match.
    auto sameName = [&nickName](const ZRUser& user) { return user.nickName() && *user.nickName() == nickName; };
    if (auto factory = ZRShellServices::screenFactory()) {
        auto shown = factory->userOfUserCenter(*this);
        if (shown && sameName(*shown)) {
            return;
        }
    }
    if (returnToUserCenter(sameName)) {
        return;
    }
    auto current = ZRCoreServices::currentUser();
    if (current && current->nickName() && *current->nickName() == nickName) {
        pushMyUserCenter();
    } else if (current) {
        pushUserCenterWithNickName(nickName);
    }
}
