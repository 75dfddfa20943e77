// The screens the app's factory answers the shell with, and the user-centre navigation over them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main/startup/ZRAppScreenFactory.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/shell/KMTabBarController.h"
#include "app/shell/UITabBar+ZR.h"
#include "app/shell/ZRShellServices.h"
#include "app/signin/RegisterViewController.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRUser.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITextView.h"
#include "platform/ui/kit/UIWindow.h"
#include "social/about/TermsViewController.h"
#include "social/mine/KMMineViewController.h"
#include "social/usercenter/BaseUserCenterViewController.h"
#include "social/usercenter/MyUserCenterViewController.h"
#include "social/usercenter/OtherUserCenterViewController.h"

namespace {

using apptest::ShellScreenFixture;

// The class names of a navigation controller's stack, bottom first.
std::vector<std::string> stackOf(pf::UINavigationController& navigation) {
    std::vector<std::string> names;
    for (const auto& controller : navigation.viewControllers()) {
        names.push_back(controller->className());
    }
    return names;
}

// The factory hands back general screen pointers, so each cast checks which class was really
// built. userOfUserCenter goes the other way: for a centre it answers the user shown, for a screen
// of another kind null.
TEST(ZRScreenFactory, MineAndTheCentresAreTheRealScreensAndCentresNameTheirUsers) {
    ShellScreenFixture fx;
    ZRAppScreenFactory factory;
    auto mine = factory.makeMineScreen();
    ASSERT_NE(dynamic_cast<KMMineViewController*>(mine.get()), nullptr);
    EXPECT_EQ(factory.userOfUserCenter(*mine), nullptr);

    auto me = factory.makeMyUserCenter();
    ASSERT_NE(dynamic_cast<MyUserCenterViewController*>(me.get()), nullptr);
    auto shown = factory.userOfUserCenter(*me);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->userId(), ShellScreenFixture::kSignedInUserId);
    // Compares pointers, not ids: the factory must answer the very record the centre holds, and a
    // copy with the same id would fail. The static cast relies on the class check above.
    EXPECT_EQ(shown, static_cast<BaseUserCenterViewController&>(*me).user());

    auto other = ZRUser::initWithNickName(std::string("Dee"));
    auto centre = factory.makeOtherUserCenter(other);
    ASSERT_NE(dynamic_cast<OtherUserCenterViewController*>(centre.get()), nullptr);
    // This user is made from a nick name alone, and the same object has to come back.
    EXPECT_EQ(factory.userOfUserCenter(*centre), other);
    // Another user's centre opened with the signed-in id shows the signed-in record.
    auto again = factory.makeOtherUserCenter(ZRUser::initWithUserId(ShellScreenFixture::kSignedInUserId));
    ASSERT_NE(again, nullptr);
    // The user passed in was a new object; getting back the pointer read from the own centre shows
    // that the factory swapped it for the signed-in record.
    EXPECT_EQ(factory.userOfUserCenter(*again), shown);
    EXPECT_EQ(factory.userOfUserCenter(*ZRViewController::create<ZRViewController>()), nullptr);
}

TEST(ZRScreenFactory, TheOwnIdSelectsTheMineTabAndACentreTwoLevelsDownIsCutBackTo) {
    ShellScreenFixture fx;
    ZRShellServices::setScreenFactory(std::make_shared<ZRAppScreenFactory>());
    UITabBar_ZR::install();
    ZRRecordingScreenFactory::setShared(std::make_shared<apptest::StandInRoadScreens>());
    // The tab controller takes no arguments, so the factories it may draw on are installed as
    // shared state before it is created.
    auto tabs = KMTabBarController::create();
    fx.window->setRootViewController(tabs);
    fx.settle();
    ASSERT_EQ(tabs->selectedIndex(), 0u);
    // A raw pointer borrowed from the tab controller, like those taken below; none is used once
    // the controller is released at the end.
    auto* home = dynamic_cast<pf::UINavigationController*>(tabs->selectedViewController());
    ASSERT_NE(home, nullptr);
    auto* homeRoot = dynamic_cast<ZRViewController*>(home->topViewController());
    ASSERT_NE(homeRoot, nullptr);

    // The own id from the home tab: the mine tab, its own centre on top.
    homeRoot->navigateToUserCenterWithUserId(ShellScreenFixture::kSignedInUserId);
    fx.settle();
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    auto* mine = dynamic_cast<pf::UINavigationController*>(tabs->selectedViewController());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(stackOf(*mine), (std::vector<std::string>{"KMMineViewController", "MyUserCenterViewController"}));

    // Two screens further up, the own id cuts the stack back to that centre; another user's centre likewise.
    auto centre = mine->viewControllers().back();
    // The stack grows from two to four, and the call then comes from the topmost plain screen. A
    // depth of two afterwards means both fillers were removed; a fresh centre on top would have
    // made five. The pointer check adds that the old centre was uncovered, not rebuilt.
    mine->pushViewController(ZRViewController::create<ZRViewController>(), false);
    mine->pushViewController(ZRViewController::create<ZRViewController>(), false);
    fx.settle();
    static_cast<ZRViewController*>(mine->topViewController())
        ->navigateToUserCenterWithUserId(ShellScreenFixture::kSignedInUserId);
    fx.settle();
    ASSERT_EQ(mine->viewControllers().size(), 2u);
    EXPECT_EQ(mine->viewControllers().back(), centre);

    // Id 21 is not the signed-in one and no centre for it is on the stack yet, so one is pushed:
    // two becomes three.
    static_cast<ZRViewController*>(mine->topViewController())->navigateToUserCenterWithUserId(21);
    fx.settle();
    ASSERT_EQ(mine->viewControllers().size(), 3u);
    auto ann = mine->viewControllers().back();
    EXPECT_STREQ(ann->className(), "OtherUserCenterViewController");
    auto annUser = ZRShellServices::screenFactory()->userOfUserCenter(*ann);
    ASSERT_NE(annUser, nullptr);
    EXPECT_EQ(annUser->userId(), 21u);
    // From three to five, then back to three with the same object on top: cutting back works by
    // the user's id, not just for the own centre.
    mine->pushViewController(ZRViewController::create<ZRViewController>(), false);
    mine->pushViewController(ZRViewController::create<ZRViewController>(), false);
    fx.settle();
    static_cast<ZRViewController*>(mine->topViewController())->navigateToUserCenterWithUserId(21);
    fx.settle();
    ASSERT_EQ(mine->viewControllers().size(), 3u);
    EXPECT_EQ(mine->viewControllers().back(), ann);
    // The centre shown is not opened again.
    static_cast<ZRViewController*>(ann.get())->navigateToUserCenterWithUserId(21);
    // Settling first gives a late push the chance to appear; a second centre for 21 would make the
    // count four.
    fx.settle();
    EXPECT_EQ(mine->viewControllers().size(), 3u);

    // The window lets go of the tab controller before the local reference is dropped, and the loop
    // settles while the test's factories are still in place. Both factories are process-wide, so
    // they are reset for the tests that follow.
    fx.window->setRootViewController(fx.navigation);
    tabs.reset();
    fx.settle();
    ZRRecordingScreenFactory::setShared(nullptr);
    ZRShellServices::setScreenFactory(fx.screens);
}

TEST(ZRScreenFactory, TheRegisterScreenOpensTheRealTerms) {
    ShellScreenFixture fx;
    auto factory = std::make_shared<ZRAppScreenFactory>();
    ZRShellServices::setScreenFactory(factory);
    auto terms = factory->makeTermsScreen();
    ASSERT_NE(dynamic_cast<TermsViewController*>(terms.get()), nullptr);
    EXPECT_EQ(factory->userOfUserCenter(*terms), nullptr);

    auto screen = RegisterViewController::create();
    fx.show(screen);
    fx.settle();
    screen->onShowTerms();
    fx.settle();
    ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
    auto* shown = dynamic_cast<TermsViewController*>(fx.navigation->topViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), pf::localizedString("TERMS"));
    EXPECT_EQ(shown->textView()->text(), TermsViewController::termsText().value_or("none"));
    // Needed beside the comparison above, which would also pass if the terms text and the view
    // were both empty.
    EXPECT_FALSE(shown->textView()->text().empty());
    ZRShellServices::setScreenFactory(fx.screens);
}

} // namespace
