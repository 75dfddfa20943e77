// The own user centre: the screen on the client's own model, the editor button, the theme sheet from the theme
// area only, and the theme picture's road (checked, cut, scaled, written, uploaded, sent with command 26, saved) on
// the fixture's app and picture servers, in virtual time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/ShellScreenFixture.h"
#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/services/ZRCoreServices.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "social/tests/UserCentreTestKit.h"
#include "social/usercenter/MyUserCenterViewController.h"
#include "social/usercenter/ZRMyUserCenterHeaderView.h"
#include "social/usercenter/ZRMyUserCenterView.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/ZRSegmentedControl.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;
using namespace usercentretest;

// The own centre on the demo seed, its video list answered for user 7.
struct OwnCentre {
    explicit OwnCentre(ShellScreenFixture::AppData data = ShellScreenFixture::AppData::DemoSeed) : fx(data) {}

    std::string media() const { return fx.pictureServer.url(""); }

    UserFields demo() const {
        UserFields u;
        u.userId = 7;
        u.nickName = "Demo";
        u.sex = 1;
        u.age = 27;
        u.signature = "Filming the harbour at dawn, and the odd cat.";
        u.avatar = media() + "/a/avatar7.jpg";
        u.background = background;
        u.attentions = 12;
        u.fans = 34;
        u.flowers = 56;
        return u;
    }

    // Opens the centre over a root screen and waits for its first page and pictures.
    void open(int videos = 3) {
        fx.appServer.setReply(ZRCommand::UserActivities, userActivitiesReply(demo(), videos, media()));
        screen = MyUserCenterViewController::create();
        ASSERT_NE(screen, nullptr);
        pushOverRoot(fx, screen);
        auto model = screen->userCenterModel();
        ASSERT_TRUE(fx.waitForServers([&] { return model->currentPage() > 0 && !model->isLoading(); }, 30));
        ASSERT_TRUE(fx.waitForServers([&] { return picturesLoaded(*screen->userCenterView()->tableView()); }, 30));
        fx.settle(2);
    }

    void expectGoldens(const std::string& name) {
        fx.driver.drain();
        KM_EXPECT_TEXT_GOLDEN(goldens(), name, fx.driver.describe());
        KM_EXPECT_GOLDEN(goldens(), name + "@2", pf::Renderer::render(2));
        fx.driver.screenshot(name, 2);
    }

    ShellScreenFixture fx;
    apptest::Position position;
    pf::InfoKey uploadURL{CirroSimpleUploader::kUploadURLKey, fx.pictureServer.url("/upload")};
    pf::InfoKey publicBase{ZRChatServices::kPublicBucketBaseKey, fx.pictureServer.url("/public/")};
    // The user's own theme picture, served by the picture server.
    std::string background = fx.servePicture("/u/theme7.png", picture(640, 400));
    std::shared_ptr<MyUserCenterViewController> screen;
};

TEST(OwnCentre, TheOwnCentreInBothStyles) {
    OwnCentre c;
    c.open();
    auto* list = c.screen->userCenterView();
    EXPECT_EQ(list->className(), std::string("ZRMyUserCenterView"));
    EXPECT_EQ(c.screen->headerView()->className(), std::string("ZRMyUserCenterHeaderView"));
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(c.screen->title(), "Demo");
    c.expectGoldens("own_centre_list");
    c.fx.driver.tap({160 + 80, 64 + 260 + 22 + 24});
    c.fx.settle(1);
    EXPECT_EQ(list->selectedStyleIndex(), 1u);
    ASSERT_TRUE(c.fx.waitForServers([&] { return picturesLoaded(*list->tableView()); }, 30));
    c.fx.settle(1);
    c.expectGoldens("own_centre_grid");
}

} // namespace
