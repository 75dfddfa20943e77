// The stand-in screens of the feed and user subsystems: the home pager of the recommended feed, the mine screen,
// the titled centres; and the real terms the factory answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/main/standins/ZRStandInFeedPage.h"
#include "app/main/standins/ZRStandInHomeViewController.h"
#include "app/main/standins/ZRStandInMineViewController.h"
#include "app/main/standins/ZRStandInScreenFactory.h"
#include "app/main/standins/ZRStandInTitledViewController.h"
#include "app/recording/ZRDraftViewController.h"
#include "app/shell/ZRShellServices.h"
#include "app/signin/RegisterViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/client/ZRClient.h"
#include "core/model/KMRecordModel.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UITextView.h"
#include "social/about/TermsViewController.h"

namespace {

using apptest::Position;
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

std::shared_ptr<ZRStandInHomeViewController> makeHome() {
    ZRStandInScreenFactory factory;
    return std::dynamic_pointer_cast<ZRStandInHomeViewController>(factory.makeHomeScreen());
}

TEST(ZRStandInScreens, TheHomePagerListsTheRecommendedFeedAndATapPlaysFullScreen) {
    ShellScreenFixture fx;
    fx.appServer.setReply(ZRCommand::RecommendActivities, kRecommended);
    Position position;
    auto home = makeHome();
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->pages().size(), 1u);
    EXPECT_EQ(home->pages()[0]->title(), pf::localizedString("STANDIN_RECOMMENDED"));
    fx.show(home);
    auto* page = dynamic_cast<ZRStandInFeedPage*>(home->pages()[0].get());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(fx.waitForServers([&] { return page->tableView()->numberOfRowsInSection(0) == 3; }, 30))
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

// The picture views of the rows that show a loaded picture (not the placeholder).
size_t loadedPictures(pf::UIDriver& driver, const pf::UIView& table) {
    const auto placeholder = pf::UIImage::imageNamed("mine_icon_avatar.png");
    return driver
        .findAll(
            [&](const pf::UIView& view) {
                auto* picture = dynamic_cast<const pf::UIImageView*>(&view);
                return picture && !picture->isHidden() && picture->image() && picture->image() != placeholder &&
                       picture->frame().size == pf::CGSizeMake(40, 40);
            },
            &table)
        .size();
}

TEST(ZRStandInScreens, TheSeededHomeListsTheRecommendedUsersWithTheirPictures) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    auto home = makeHome();
    ASSERT_NE(home, nullptr);
    fx.show(home);
    auto* page = dynamic_cast<ZRStandInFeedPage*>(home->pages()[0].get());
    ASSERT_NE(page, nullptr);
    auto* table = page->tableView();
    ASSERT_TRUE(fx.waitForServers([&] { return table->numberOfRowsInSection(0) == 9; }, 30))
        << fx.appServer.frames(ZRCommand::RecommendActivities).size() << " requests";
    const size_t rows = table->visibleCells().size();
    ASSERT_GE(rows, 8u);
    ASSERT_TRUE(fx.waitForServers([&] { return loadedPictures(fx.driver, *table) == rows; }, 30))
        << loadedPictures(fx.driver, *table) << " of " << rows << " pictures";
    fx.settle();
    for (const char* text : {"Ann", "Sea at dawn", "Bo", "Colour bars", "Hal"}) {
        EXPECT_NE(fx.driver.findText(text), nullptr) << text;
    }
    std::vector<std::string> paths;
    for (const auto& request : fx.pictureServer.requests()) {
        paths.push_back(request.path);
    }
    for (const char* path : {"/a/avatar21.jpg", "/a/avatar22.jpg", "/a/avatar23.jpg"}) {
        EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
    }
    EXPECT_TRUE(fx.appServer.unseededFrames().empty());
    KM_EXPECT_TEXT_GOLDEN(goldens(), "standin_home_seeded", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "standin_home_seeded@2", pf::Renderer::render(2));
    fx.driver.screenshot("standin_home_seeded", 2);

    // Reloaded with users without pictures, the reused rows show none, nor an earlier user's.
    fx.appServer.setReply(ZRCommand::RecommendActivities, kRecommended);
    std::dynamic_pointer_cast<KMRecordModel>(ZRClient::sharedClient()->recommendActivitiesModel())->loadFirstPage();
    ASSERT_TRUE(fx.waitForServers([&] { return table->numberOfRowsInSection(0) == 3; }, 30));
    fx.settle();
    EXPECT_EQ(fx.driver
                  .findAll(
                      [](const pf::UIView& view) {
                          return dynamic_cast<const pf::UIImageView*>(&view) && !view.isHidden() &&
                                 view.frame().size.width > 0;
                      },
                      table)
                  .size(),
              0u);
    EXPECT_EQ(fx.driver.findText("Bo")->frame().origin.x, 15) << "the texts in the cell's own place";
}

TEST(ZRStandInScreens, MineShowsTheNickNameAndItsRowsAndCentresAreTitled) {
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
    // The search and settings rows push the real screens, without the bottom bar.
    for (const char* row : {"SEARCH_USERS", "SETTINGS"}) {
        SCOPED_TRACE(row);
        fx.driver.tap(cellShowing(fx.driver, pf::localizedString(row)));
        fx.settle();
        ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
        auto* pushed = fx.navigation->topViewController();
        EXPECT_STREQ(pushed->className(),
                     std::string(row) == "SETTINGS" ? "SystemSettingViewController" : "KMSearchViewController");
        EXPECT_TRUE(pushed->hidesBottomBarWhenPushed());
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
    }

    auto me = factory.makeMyUserCenter();
    ASSERT_NE(factory.userOfUserCenter(*me), nullptr);
    EXPECT_EQ(factory.userOfUserCenter(*me)->userId(), ShellScreenFixture::kSignedInUserId);
    auto other = ZRUser::initWithNickName(std::string("Dee"));
    auto centre = factory.makeOtherUserCenter(other);
    EXPECT_EQ(factory.userOfUserCenter(*centre), other);
    EXPECT_EQ(factory.userOfUserCenter(*mine), nullptr);
    fx.show(centre);
    fx.settle();
    EXPECT_NE(fx.driver.findText("Dee"), nullptr);
    EXPECT_NE(fx.driver.findText(pf::localizedString("STANDIN_USER_CENTRE")), nullptr);
}

TEST(ZRStandInScreens, TheRegisterScreenOpensTheRealTerms) {
    ShellScreenFixture fx;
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
    EXPECT_EQ(shown->textView()->text(), TermsViewController::termsText().value_or("none"));
    EXPECT_FALSE(shown->textView()->text().empty());
    ZRShellServices::setScreenFactory(fx.screens);
}

} // namespace
