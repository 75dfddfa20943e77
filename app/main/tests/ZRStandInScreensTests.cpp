// The stand-in screens of the feed and user subsystems: the home pager of the recommended feed, the mine screen,
// the titled centres and terms.
#include <gtest/gtest.h>

#include <string>

#include "app/main/standins/ZRStandInFeedPage.h"
#include "app/main/standins/ZRStandInHomeViewController.h"
#include "app/main/standins/ZRStandInMineViewController.h"
#include "app/main/standins/ZRStandInScreenFactory.h"
#include "app/main/standins/ZRStandInTitledViewController.h"
#include "app/recording/ZRDraftViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/location/ZRLocationManager.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITableViewCell.h"

namespace {

using apptest::ShellScreenFixture;

std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/app/main/tests/goldens";
}

// The table cell that shows the text.
pf::UIView& cellShowing(pf::UIDriver& driver, const std::string& text) {
    pf::UIView* view = driver.findText(text);
    while (view && !dynamic_cast<pf::UITableViewCell*>(view)) {
        view = view->superview();
    }
    EXPECT_NE(view, nullptr) << text;
    return *view;
}

const char* kRecommended = R"({"response_header":{"status":0,"errorInfo":""},"response":{"userList":[
  {"userId":21,"petName":"Ann","videoList":[{"videoId":5,"url":"http://127.0.0.1:9/v/5.mp4","title":"Sea at dawn"}]},
  {"userId":22,"petName":"Bo","url":"http://127.0.0.1:9/v/6.mp4"},
  {"userId":23,"petName":"Cy"}]}})";

TEST(ZRStandInScreens, TheHomePagerListsTheRecommendedFeedAndATapPlaysFullScreen) {
    ShellScreenFixture fx;
    fx.appServer.setReply(ZRCommand::RecommendActivities, kRecommended);
    // The recommended feed asks for the position first, as the start-up's location service gives it.
    pf::InfoKey latitude("ZRSimulatedLatitude", "31.23");
    pf::InfoKey longitude("ZRSimulatedLongitude", "121.47");
    ZRLocationManager::sharedManager();
    ZRStandInScreenFactory factory;
    auto home = std::dynamic_pointer_cast<ZRStandInHomeViewController>(factory.makeHomeScreen());
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->pages().size(), 1u);
    EXPECT_EQ(home->pages()[0]->title(), pf::localizedString("STANDIN_RECOMMENDED"));
    fx.show(home);
    auto* page = dynamic_cast<ZRStandInFeedPage*>(home->pages()[0].get());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(fx.driver.waitFor([&] { return page->tableView()->numberOfRowsInSection(0) == 3; }, 30))
        << fx.appServer.frames(ZRCommand::RecommendActivities).size() << " requests";
    fx.settle();
    ASSERT_NE(fx.driver.findText("Sea at dawn"), nullptr);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "standin_home", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "standin_home@2", pf::Renderer::render(2));
    fx.driver.screenshot("standin_home", 2);

    // A user without a video plays nothing; one with a video opens the full-screen player.
    fx.driver.tap(cellShowing(fx.driver, "Cy"));
    EXPECT_EQ(ZRFullScreenMovieView::openView(), nullptr);
    fx.driver.tap(cellShowing(fx.driver, "Ann"));
    auto player = ZRFullScreenMovieView::openView();
    ASSERT_NE(player, nullptr);
    player->dismiss();
    fx.settle(5);
}

TEST(ZRStandInScreens, MineShowsTheNickNameAndTheDraftsRowAndCentresAreTitled) {
    ShellScreenFixture fx;
    ZRStandInScreenFactory factory;
    auto mine = factory.makeMineScreen();
    fx.show(mine);
    fx.settle();
    ASSERT_NE(fx.driver.findText(ShellScreenFixture::kSignedInNickName), nullptr);
    EXPECT_NE(fx.driver.findText(pf::localizedString("STANDIN_MINE")), nullptr) << "the title";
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
    fx.navigation->popViewControllerAnimated(false);
    fx.settle();

    auto me = factory.makeMyUserCenter();
    ASSERT_NE(factory.userOfUserCenter(*me), nullptr);
    EXPECT_EQ(factory.userOfUserCenter(*me)->userId(), ShellScreenFixture::kSignedInUserId);
    auto other = ZRUser::initWithNickName(std::string("Dee"));
    auto centre = factory.makeOtherUserCenter(other);
    EXPECT_EQ(factory.userOfUserCenter(*centre), other);
    auto terms = factory.makeTermsScreen();
    EXPECT_EQ(factory.userOfUserCenter(*terms), nullptr);
    EXPECT_EQ(factory.userOfUserCenter(*mine), nullptr);
    fx.show(centre);
    fx.settle();
    EXPECT_NE(fx.driver.findText("Dee"), nullptr);
    EXPECT_NE(fx.driver.findText(pf::localizedString("STANDIN_USER_CENTRE")), nullptr);
    fx.show(terms);
    fx.settle();
    EXPECT_EQ(fx.driver
                  .findAll([](const pf::UIView& v) {
                      return pf::UIDriver::visibleText(v) == pf::localizedString("STANDIN_TERMS");
                  })
                  .size(),
              2u)
        << "the title and the screen's own line";
}

} // namespace
