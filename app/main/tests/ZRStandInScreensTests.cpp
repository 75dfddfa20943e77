// The stand-in screens of the user subsystem: the mine screen, the titled centres; and the real terms the factory
// answers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/main/standins/ZRStandInMineViewController.h"
#include "app/main/standins/ZRStandInScreenFactory.h"
#include "app/main/standins/ZRStandInTitledViewController.h"
#include "app/recording/ZRDraftViewController.h"
#include "app/shell/ZRShellServices.h"
#include "app/signin/RegisterViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRUser.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UITextView.h"
#include "social/about/TermsViewController.h"

namespace {

using apptest::ShellScreenFixture;

std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/app/main/tests/goldens";
}

// The table cell that shows the text.
pf::UIView& cellShowing(pf::UIDriver& driver, const std::string& text) {
    // The driver finds the view that shows the text, which may lie deep inside a row, so the loop
    // climbs the superviews to the enclosing table cell, the thing to tap. A view that is itself a
    // cell is returned as it is. The text must be on screen inside a cell.
    pf::UIView* view = driver.findText(text);
    while (view && !dynamic_cast<pf::UITableViewCell*>(view)) {
        view = view->superview();
    }
    EXPECT_NE(view, nullptr) << text;
    return *view;
}

// The stack depth is the measure throughout: the mine screen alone is one, a pushed screen makes
// two, and each pop returns to one before the next row is tapped.
TEST(ZRStandInScreens, MineShowsTheNickNameAndItsRowsAndCentresAreTitled) {
    ShellScreenFixture fx;
    ZRStandInScreenFactory factory;
    auto mine = factory.makeMineScreen();
    fx.show(mine);
    fx.settle();
    ASSERT_NE(fx.driver.findText(ShellScreenFixture::kSignedInNickName), nullptr);
    EXPECT_NE(fx.driver.findText(pf::localizedString("STANDIN_MINE")), nullptr) << "the title";
    // Both goldens are taken before the first tap, while the screen is as first shown. The text
    // golden pins the described views, the image golden the pixels at scale 2.
    KM_EXPECT_TEXT_GOLDEN(goldens(), "standin_mine", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "standin_mine@2", pf::Renderer::render(2));
    fx.driver.screenshot("standin_mine", 2);
    // The nick name row leads nowhere; the drafts row pushes the drafts screen.
    fx.driver.tap(cellShowing(fx.driver, ShellScreenFixture::kSignedInNickName));
    fx.settle();
    EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
    fx.driver.tap(cellShowing(fx.driver, pf::localizedString("DRAFT")));
    fx.settle();
    ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
    EXPECT_NE(dynamic_cast<ZRDraftViewController*>(fx.navigation->topViewController()), nullptr);
    // Without this pop the drafts screen would still cover the mine screen, and the depth of two
    // expected after each later push would not hold.
    fx.navigation->popViewControllerAnimated(false);
    fx.settle();
    // The search and settings rows push the real screens, without the bottom bar.
    // So does the private chats row, to the conversation list.
    const std::vector<std::pair<const char*, const char*>> pushes{{"SEARCH_USERS", "KMSearchViewController"},
                                                                  {"SETTINGS", "SystemSettingViewController"},
                                                                  {"PRIVATE_CHAT", "KMChatHistoryViewController"}};
    for (const auto& [row, screen] : pushes) {
        // Names the row in a failure message, since the same checks run for all three rows.
        SCOPED_TRACE(row);
        fx.driver.tap(cellShowing(fx.driver, pf::localizedString(row)));
        fx.settle();
        ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
        auto* pushed = fx.navigation->topViewController();
        // Checked by class name, so the test needs no header of these screens.
        EXPECT_STREQ(pushed->className(), screen);
        EXPECT_TRUE(pushed->hidesBottomBarWhenPushed());
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
    }

    auto me = factory.makeMyUserCenter();
    ASSERT_NE(factory.userOfUserCenter(*me), nullptr);
    EXPECT_EQ(factory.userOfUserCenter(*me)->userId(), ShellScreenFixture::kSignedInUserId);
    auto other = ZRUser::initWithNickName(std::string("Dee"));
    auto centre = factory.makeOtherUserCenter(other);
    // Pointer equality: the centre answers the user object it was given, here one made from a nick
    // name alone.
    EXPECT_EQ(factory.userOfUserCenter(*centre), other);
    // The mine screen shows the signed-in user's name but is no centre, so it answers null.
    EXPECT_EQ(factory.userOfUserCenter(*mine), nullptr);
    fx.show(centre);
    fx.settle();
    EXPECT_NE(fx.driver.findText("Dee"), nullptr);
    EXPECT_NE(fx.driver.findText(pf::localizedString("STANDIN_USER_CENTRE")), nullptr);
}

TEST(ZRStandInScreens, TheRegisterScreenOpensTheRealTerms) {
    ShellScreenFixture fx;
    // Held by a shared pointer, unlike the local factory in the test above, because it is also
    // installed in the shell services.
    auto factory = std::make_shared<ZRStandInScreenFactory>();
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
    // An absent terms text becomes "none" here, and the next check rules out an empty text
    // matching an empty view.
    EXPECT_EQ(shown->textView()->text(), TermsViewController::termsText().value_or("none"));
    EXPECT_FALSE(shown->textView()->text().empty());
    // The installed factory is process-wide, so the fixture's own is put back for later tests.
    ZRShellServices::setScreenFactory(fx.screens);
}

} // namespace
