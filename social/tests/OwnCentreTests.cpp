// The own user centre: the screen on the client's own model, the editor button, the theme sheet from the theme
// area only, and the theme picture's road (checked, cut, scaled, written, uploaded, sent with command 26, saved) on
// the fixture's app and picture servers, in virtual time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/recording/ZRDraftViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/packets/ZRPacketSendBase.h"
#include "core/services/ZRCoreServices.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "media/cache/UIImageView+WebCache.h"
#include "media/playback/ZRPlayerView.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "platform/base/Clock.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/String.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIImagePickerController.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/notices/NoticeViewController.h"
#include "social/profile/UserSettingsViewController.h"
#include "social/settings/SystemSettingViewController.h"
#include "social/tests/UserCentreTestKit.h"
#include "social/usercenter/MyUserCenterViewController.h"
#include "social/usercenter/ZRMyUserCenterHeaderView.h"
#include "social/usercenter/ZRMyUserCenterView.h"
#include "social/users/KMUserListViewController.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRLiteLabel.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ZRSegmentedControl.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;
using namespace usercentretest;

// The own centre on the demo seed, its video list answered for user 7.
struct OwnCentre {
    // What the storage service saw: the uploads, the file at "tmp/photo.jpg" when each came, the keys posted.
    struct Storage {
        std::mutex mutex;
        int uploads = 0;
        bool fails = false;
        bool stallFirst = false;
        std::vector<std::string> filesAtUpload; // the file's bytes ("" when there was none)
        std::vector<std::string> bodies;
    };

    explicit OwnCentre(ShellScreenFixture::AppData data = ShellScreenFixture::AppData::DemoSeed) : fx(data) {
        auto state = storage;
        const std::string path = MyUserCenterViewController::themePhotoPath();
        fx.pictureServer.route("POST", "/upload", [state, path](const pf::FakeHttpServer::Request& request) {
            std::lock_guard<std::mutex> lock(state->mutex);
            ++state->uploads;
            state->filesAtUpload.push_back(pf::FileUtil::readFile(path).value_or(std::string()));
            state->bodies.push_back(request.body);
            pf::FakeHttpServer::Response response =
                state->fails ? pf::FakeHttpServer::Response::text(500, R"({"error":"storage is down"})")
                             : pf::FakeHttpServer::Response::text(200, R"({"hash":"Fh8xVqod"})");
            if (state->stallFirst && state->uploads == 1) {
                response.action = pf::FakeHttpServer::Action::Stall;
            }
            return response;
        });
        // Uploaded pictures download from the public base; everything else is the seed's media.
        auto uploaded = pf::UIImagePNGRepresentation(picture(320, 320));
        const std::string png(reinterpret_cast<const char*>(uploaded->bytes()), uploaded->length());
        auto media = apptest::DemoSeed::mediaHandler(apptest::DemoSeed::mediaFolder());
        fx.pictureServer.setDefaultHandler([png, media](const pf::FakeHttpServer::Request& request) {
            if (request.path.rfind("/public/", 0) == 0) {
                return pf::FakeHttpServer::Response::text(200, png);
            }
            return media(request);
        });
    }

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
        // The first page is answered once the screen shows, so the list always stamps its update time.
        fx.appServer.setHoldReplies(true);
        screen = MyUserCenterViewController::create();
        ASSERT_NE(screen, nullptr);
        pushOverRoot(fx, screen);
        ASSERT_TRUE(fx.appServer.waitFor([&] { return !fx.appServer.frames(ZRCommand::UserActivities).empty(); }));
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        auto model = screen->userCenterModel();
        ASSERT_TRUE(fx.waitForServers([&] { return model->currentPage() > 0 && !model->isLoading(); }, 30));
        ASSERT_TRUE(fx.waitForServers([&] { return picturesLoaded(*screen->userCenterView()->tableView()); }, 30));
        ASSERT_TRUE(fx.waitForPictures()); // the header's avatar and background too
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
    std::shared_ptr<Storage> storage = std::make_shared<Storage>();

    int uploads() {
        std::lock_guard<std::mutex> lock(storage->mutex);
        return storage->uploads;
    }
    // The header's theme area, in the window.
    pf::CGPoint themePoint() const { return pf::CGPointMake(250, 64 + 60); }
    std::size_t sheets() {
        return fx.driver.findAll([](const pf::UIView& view) { return dynamic_cast<const pf::UIActionSheet*>(&view); })
            .size();
    }
    pf::UIImagePickerController* picker() {
        return dynamic_cast<pf::UIImagePickerController*>(fx.navigation->presentedViewController());
    }
    // The library picker, through the theme sheet.
    pf::UIImagePickerController* openPicker() {
        fx.driver.tap(themePoint());
        fx.settle(0.5);
        if (sheets() == 0) {
            ADD_FAILURE() << "no theme sheet\n" << fx.driver.describe();
            return nullptr;
        }
        auto sheet = fx.driver.sheet();
        if (!sheet) {
            return nullptr;
        }
        sheet.tap(pf::localizedString("PICK_FROM_LIBRARY"));
        fx.settle(1);
        return picker();
    }
    // Hands the picker the two pictures (one picture: the driver's pick) and waits for the screen's answer.
    void pick(const std::shared_ptr<const pf::UIImage>& original, const std::shared_ptr<const pf::UIImage>& edited) {
        auto* shown = openPicker();
        ASSERT_NE(shown, nullptr);
        if (original == edited) {
            ASSERT_TRUE(fx.driver.pickImage(edited));
        } else {
            auto info = pf::MutableDictionary::create();
            if (original) {
                info->setObject(std::const_pointer_cast<pf::UIImage>(original),
                                pf::UIImagePickerControllerOriginalImage);
            }
            if (edited) {
                info->setObject(std::const_pointer_cast<pf::UIImage>(edited), pf::UIImagePickerControllerEditedImage);
            }
            screen->imagePickerControllerDidFinishPickingMediaWithInfo(*shown, info);
        }
        ASSERT_TRUE(fx.waitForServers([&] { return !fx.navigation->presentedViewController(); }));
    }
    // The title of the alert in front, tapped away; "" without one.
    std::string takeAlert() {
        fx.driver.drain();
        if (!pf::UIAlertView::frontAlert()) {
            return {};
        }
        auto alert = fx.driver.alert();
        std::string title = alert.alert->title();
        alert.tap(alert.alert->buttonTitleAtIndex(alert.alert->cancelButtonIndex()));
        return title;
    }
    bool waitForIndicator(const std::string& key) {
        return fx.waitForServers([&] { return waitingText() == pf::localizedString(key); });
    }
};

// The value of a field of a multipart form body.
std::string formValue(const std::string& body, const std::string& name) {
    const std::string marker = "name=\"" + name + "\"\r\n\r\n";
    const auto at = body.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    const auto start = at + marker.size();
    return body.substr(start, body.find("\r\n", start) - start);
}

pf::CGSize jpegSize(const std::string& bytes) {
    auto image = bytes.empty()
                     ? nullptr
                     : pf::UIImage::imageWithData(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return image ? image->size() : pf::CGSizeZero;
}

TEST(OwnCentre, TheOwnCentreInBothStyles) {
    OwnCentre c;
    c.open();
    auto* list = c.screen->userCenterView();
    EXPECT_EQ(list->className(), std::string("ZRMyUserCenterView"));
    EXPECT_EQ(c.screen->headerView()->className(), std::string("ZRMyUserCenterHeaderView"));
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(c.screen->title(), "Demo");
    c.expectGoldens("own_centre_list");

    // The style switch stops the inline player first.
    auto* cell = dynamic_cast<ZRActivityCell*>(list->tableView()->cellForRowAtIndexPath(pf::NSIndexPath{0, 0}));
    ASSERT_NE(cell, nullptr);
    ZRPlayerView::playMovie(cell->movie(), nullptr, cell->snapshotView());
    auto player = ZRPlayerView::existingSharedPlayer();
    ASSERT_NE(player, nullptr);
    auto busy = [&] { return player->isDownloading() || player->isPlaying() || player->player() != nullptr; };
    ASSERT_TRUE(busy());
    c.fx.driver.tap(*c.screen->headerView()->segmentedControl()->titleLabel(1));
    EXPECT_FALSE(busy());
    c.fx.settle(1);
    EXPECT_EQ(list->selectedStyleIndex(), 1u);
    ASSERT_TRUE(c.fx.waitForServers([&] { return picturesLoaded(*list->tableView()); }, 30));
    c.fx.settle(1);
    c.expectGoldens("own_centre_grid");
}

TEST(OwnCentre, TheScreenOnTheClientsModelWithTheEditorButton) {
    OwnCentre c(ShellScreenFixture::AppData::Scripted);
    c.open(0);
    auto client = ZRCoreServices::client();
    EXPECT_EQ(c.screen->userCenterModel(),
              std::dynamic_pointer_cast<ZRUserCenterModel>(client->currentUserCenterModel()));
    EXPECT_EQ(c.screen->user(), std::static_pointer_cast<ZRUser>(ZRCoreServices::currentUser()));
    EXPECT_EQ(c.screen->pageHeight(), 568 - 64);
    EXPECT_EQ(c.screen->tipView()->tipLabel()->text(), pf::localizedString("MY_ACTIVITY_EMPTY_TIP"));
    EXPECT_EQ(c.screen->userCenterView()->tableView()->tableFooterView().get(), c.screen->tipView());
    auto bar = c.screen->navigationItem().rightBarButtonItem();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->customView(), nullptr);
    c.fx.driver.tap(*bar->customView());
    c.fx.settle(1);
    EXPECT_NE(dynamic_cast<UserSettingsViewController*>(c.fx.navigation->topViewController()), nullptr);
}

// The sheet comes only from a tap on the content view itself within the theme area.
TEST(OwnCentre, TheThemeSheetOnlyFromTheThemeArea) {
    OwnCentre c(ShellScreenFixture::AppData::Scripted);
    c.open(0);
    auto* header = c.screen->headerView();
    struct Case {
        const char* name;
        pf::CGPoint point;
        bool sheet;
    };
    const std::vector<Case> cases = {
        {"the theme area", c.themePoint(), true},
        {"the theme area's top", pf::CGPointMake(160, 64 + 2), true},
        {"the avatar", pf::CGPointMake(37, 64 + 125), false},
        {"the shadow strip", pf::CGPointMake(75, 64 + 166), false},
        {"the name below the theme area", pf::CGPointMake(20, 64 + 192), false},
        {"the signature", pf::CGPointMake(40, 64 + 230), false},
        {"the style switch", pf::CGPointMake(80, 64 + 220 + 24 + 20 + 22), false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        c.fx.driver.tap(row.point);
        c.fx.settle(0.5);
        EXPECT_EQ(c.sheets(), row.sheet ? 1u : 0u);
        if (c.sheets()) {
            auto sheet = c.fx.driver.sheet();
            EXPECT_EQ(sheet.sheet->title(), pf::localizedString("UPDATE_THEME"));
            sheet.tap(pf::localizedString("CANCEL"));
            c.fx.settle(0.5);
        }
        EXPECT_EQ(c.picker(), nullptr);
    }
    // A count opens its list, never the sheet.
    c.fx.driver.tap(*header->followersButton());
    c.fx.settle(1);
    EXPECT_EQ(c.sheets(), 0u);
    EXPECT_NE(dynamic_cast<KMUserListViewController*>(c.fx.navigation->topViewController()), nullptr);
    c.fx.navigation->popViewControllerAnimated(false);
    c.fx.settle(1);

    // The sheet's two buttons: the camera and the library.
    for (long index : {0L, 1L}) {
        c.fx.driver.tap(c.themePoint());
        c.fx.settle(0.5);
        c.fx.driver.sheet().tap(index);
        c.fx.settle(1);
        auto* shown = c.picker();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->sourceType(), index == 0 ? pf::UIImagePickerControllerSourceTypeCamera
                                                  : pf::UIImagePickerControllerSourceTypePhotoLibrary);
        EXPECT_TRUE(shown->allowsEditing());
        ASSERT_TRUE(c.fx.driver.cancelPicker());
        c.fx.settle(1);
    }
}

// The picture's road: which pictures are taken, and the square written and uploaded.
TEST(OwnCentre, ThePictureRoad) {
    OwnCentre c(ShellScreenFixture::AppData::Scripted);
    c.open(0);
    c.fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(0));
    struct Case {
        pf::CGSize original;
        pf::CGSize edited;
        pf::CGFloat written; // 0: refused
    };
    const std::vector<Case> cases = {
        {{320, 320}, {320, 320}, 320},      {{319, 320}, {320, 320}, 0},     {{320, 319}, {320, 320}, 0},
        {{320, 320}, {319, 320}, 0},        {{320, 320}, {320, 319}, 0},     {{3000, 2000}, {3000, 2000}, 2000},
        {{4000, 4000}, {4000, 4000}, 2048}, {{1000, 1000}, {400, 700}, 400},
    };
    int uploads = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(std::to_string(row.edited.width) + "x" + std::to_string(row.edited.height) + " of " +
                     std::to_string(row.original.width) + "x" + std::to_string(row.original.height));
        auto original = picture(row.original.width, row.original.height);
        auto edited = row.original == row.edited ? original : picture(row.edited.width, row.edited.height);
        c.pick(original, edited);
        if (row.written == 0) {
            ASSERT_TRUE(c.fx.waitForServers([&] { return pf::UIAlertView::frontAlert() != nullptr; }));
            EXPECT_EQ(c.takeAlert(), pf::localizedString("TINY_PHOTO_PROMPT"));
            // The indicator stays its least second, then goes.
            c.fx.settle(2);
            EXPECT_FALSE(waiting());
            EXPECT_EQ(c.uploads(), uploads);
            EXPECT_EQ(c.screen->uploader(), nullptr);
            continue;
        }
        ++uploads;
        ASSERT_TRUE(c.waitForIndicator("UPDATE_THEME_SUCCEEDED"));
        c.fx.settle(2);
        ASSERT_EQ(c.uploads(), uploads);
        std::lock_guard<std::mutex> lock(c.storage->mutex);
        EXPECT_EQ(jpegSize(c.storage->filesAtUpload.back()), pf::CGSizeMake(row.written, row.written));
        EXPECT_FALSE(pf::FileUtil::exists(MyUserCenterViewController::themePhotoPath())) << "removed after upload";
    }
}

// A theme change to its end: the upload under a fresh key, command 26 with the new URL, the user saved and the
// header showing the picture; then a refusal and an upload failure leave the old URL.
TEST(OwnCentre, SuccessRefusalAndUploadFailure) {
    OwnCentre c(ShellScreenFixture::AppData::Scripted);
    c.open(0);
    auto me = ZRCoreServices::currentUser();
    const std::string base = c.fx.pictureServer.url("/public/");

    c.fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(0));
    c.fx.appServer.setHoldReplies(true);
    c.pick(picture(640, 480), picture(640, 480));
    ASSERT_TRUE(c.fx.waitForServers([&] { return frameCount(c.fx, ZRCommand::UpdateUserInfo) == 1; }));
    EXPECT_TRUE(waiting()) << "the indicator stays while the server decides";
    const std::string themeURL = c.screen->waitingThemeURL().value_or("");
    ASSERT_EQ(themeURL.rfind(base, 0), 0u) << themeURL;
    const std::string key = themeURL.substr(base.size());
    EXPECT_EQ(key.size(), 27u);
    {
        std::lock_guard<std::mutex> lock(c.storage->mutex);
        EXPECT_NE(c.storage->bodies.at(0).find(key), std::string::npos) << "the key posted with the file";
    }
    EXPECT_EQ(c.screen->uploader(), nullptr) << "released when the upload ended";
    auto body = bodies(c.fx, ZRCommand::UpdateUserInfo).at(0);
    EXPECT_EQ(pf::stringValue(body->objectForKey("backgroundUrl")), themeURL);
    EXPECT_EQ(pf::intValue(body->objectForKey("userId")), 7);
    EXPECT_EQ(pf::stringValue(body->objectForKey("petName")), me->nickName().value_or(""));
    c.fx.appServer.setHoldReplies(false);
    c.fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(c.waitForIndicator("UPDATE_THEME_SUCCEEDED"));
    EXPECT_EQ(me->themeURL(), themeURL);
    EXPECT_FALSE(c.screen->waitingThemeURL());
    EXPECT_EQ(c.screen->themeImage(), nullptr);
    auto stored = pf::FileUtil::readFile(ZRClient::authorizationFilePath()).value_or("");
    EXPECT_NE(stored.find(themeURL), std::string::npos) << "the client saved the user";
    auto* theme = c.screen->headerView()->themeView();
    ASSERT_TRUE(c.fx.waitForServers([&] { return !UIImageView_WebCache::isLoading(*theme); }));
    EXPECT_EQ(theme->image()->size(), pf::CGSizeMake(320, 320)) << "the uploaded picture";
    c.fx.settle(2);

    // The server refuses: the old URL stays.
    c.fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(1, "", "refused"));
    c.pick(picture(400, 400), picture(400, 400));
    ASSERT_TRUE(c.waitForIndicator("UPDATE_THEME_FAILED"));
    EXPECT_EQ(me->themeURL(), themeURL);
    EXPECT_FALSE(c.screen->waitingThemeURL());
    c.fx.settle(2);

    // The upload fails: nothing goes to the app server, the file stays for the next pick.
    c.storage->fails = true;
    c.pick(picture(400, 400), picture(400, 400));
    ASSERT_TRUE(c.waitForIndicator("UPDATE_THEME_FAILED"));
    EXPECT_EQ(frameCount(c.fx, ZRCommand::UpdateUserInfo), 2u);
    EXPECT_EQ(c.screen->uploader(), nullptr);
    EXPECT_TRUE(pf::FileUtil::exists(MyUserCenterViewController::themePhotoPath()));
    EXPECT_EQ(me->themeURL(), themeURL);
    c.fx.settle(2);
}

TEST(OwnCentre, ASecondPickCancelsTheFirstUpload) {
    OwnCentre c(ShellScreenFixture::AppData::Scripted);
    c.open(0);
    c.fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(0));
    c.storage->stallFirst = true;
    c.pick(picture(400, 400), picture(400, 400));
    ASSERT_TRUE(c.fx.waitForServers([&] { return c.uploads() == 1; }));
    auto first = c.screen->uploader();
    ASSERT_NE(first, nullptr);
    const std::string firstKey = first->key();
    // The waiting indicator covers the screen: the second pick comes from a picker shown by the program.
    c.screen->showImagePickerWithType(pf::UIImagePickerControllerSourceTypePhotoLibrary);
    c.fx.settle(1);
    ASSERT_TRUE(c.fx.driver.pickImage(picture(500, 500)));
    ASSERT_TRUE(c.fx.waitForServers([&] { return !c.fx.navigation->presentedViewController(); }));
    ASSERT_TRUE(c.waitForIndicator("UPDATE_THEME_SUCCEEDED"));
    EXPECT_EQ(c.uploads(), 2);
    ASSERT_EQ(frameCount(c.fx, ZRCommand::UpdateUserInfo), 1u) << "one theme URL sent";
    const std::string sent =
        pf::stringValue(bodies(c.fx, ZRCommand::UpdateUserInfo).at(0)->objectForKey("backgroundUrl"));
    EXPECT_EQ(sent.find(firstKey), std::string::npos);
    std::lock_guard<std::mutex> lock(c.storage->mutex);
    EXPECT_EQ(jpegSize(c.storage->filesAtUpload.back()), pf::CGSizeMake(500, 500));
    // One uploader made one token for both uploads.
    ASSERT_EQ(c.storage->bodies.size(), 2u);
    EXPECT_FALSE(formValue(c.storage->bodies[0], "token").empty());
    EXPECT_EQ(formValue(c.storage->bodies[0], "token"), formValue(c.storage->bodies[1], "token"));
    EXPECT_EQ(formValue(c.storage->bodies[0], "key"), firstKey);
}

// Answers of command 26 while no theme change waits (the profile editor's) change nothing and show nothing.
TEST(OwnCentre, TheEditorsAnswerIsIgnored) {
    OwnCentre c(ShellScreenFixture::AppData::Scripted);
    c.open(0);
    auto me = ZRCoreServices::currentUser();
    const auto before = me->themeURL();
    c.fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(0));
    auto editor = UserSettingsViewController::create();
    c.fx.navigation->pushViewController(editor, false);
    c.fx.settle(1);
    editor->ageTextField()->setText("31");
    editor->onSave();
    ASSERT_TRUE(c.fx.waitForServers([&] { return frameCount(c.fx, ZRCommand::UpdateUserInfo) == 1; }));
    ASSERT_TRUE(c.fx.waitForServers([&] { return waitingText() == pf::localizedString("MY_INFO_UPDATE_SUCCEDED"); }));
    EXPECT_EQ(me->themeURL(), before);
    EXPECT_FALSE(c.screen->waitingThemeURL());
    c.fx.settle(3);
    // Posted by hand, with or without a reply object.
    pf::NotificationCenter::defaultCenter().postNotification(ZRNotificationName::kModifyInfoResult);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(me->themeURL(), before);
}

// A picker result without an edited image, a corrupt picture, an unwritable tmp folder: the alert, no upload, the
// user unchanged.
TEST(OwnCentre, PickerResultsThatCannotBeUsed) {
    OwnCentre c(ShellScreenFixture::AppData::Scripted);
    c.open(0);
    auto me = ZRCoreServices::currentUser();
    const auto before = me->themeURL();
    auto good = picture(400, 400);
    struct Case {
        const char* name;
        std::function<std::shared_ptr<pf::Dictionary>()> info;
    };
    auto infoOf = [](pf::Id original, pf::Id edited) {
        auto info = pf::MutableDictionary::create();
        if (original) {
            info->setObject(original, pf::UIImagePickerControllerOriginalImage);
        }
        if (edited) {
            info->setObject(edited, pf::UIImagePickerControllerEditedImage);
        }
        return std::static_pointer_cast<pf::Dictionary>(info);
    };
    auto image = std::const_pointer_cast<pf::UIImage>(good);
    const std::string corrupt = "\x89PNG broken";
    const std::vector<Case> cases = {
        {"no edited image", [&] { return infoOf(image, nullptr); }},
        {"no original image", [&] { return infoOf(nullptr, image); }},
        {"a corrupt picture", [&] { return infoOf(image, pf::String::create(corrupt)); }},
        {"an empty info", [&] { return infoOf(nullptr, nullptr); }},
        {"no info", [&] { return std::shared_ptr<pf::Dictionary>(); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto* shown = c.openPicker();
        ASSERT_NE(shown, nullptr);
        c.screen->imagePickerControllerDidFinishPickingMediaWithInfo(*shown, row.info());
        ASSERT_TRUE(c.fx.waitForServers([&] { return pf::UIAlertView::frontAlert() != nullptr; }));
        EXPECT_EQ(c.takeAlert(), pf::localizedString("TINY_PHOTO_PROMPT"));
        c.fx.settle(2);
        EXPECT_EQ(c.picker(), nullptr);
    }

    // The tmp folder cannot be written: a file stands where it would be.
    const std::string tmp = pf::Paths::homeDirectory() + "/tmp";
    pf::FileUtil::remove(MyUserCenterViewController::themePhotoPath());
    pf::FileUtil::remove(tmp);
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(tmp, "not a folder"));
    c.pick(good, good);
    ASSERT_TRUE(c.fx.waitForServers([&] { return pf::UIAlertView::frontAlert() != nullptr; }));
    EXPECT_EQ(c.takeAlert(), pf::localizedString("TINY_PHOTO_PROMPT"));
    pf::FileUtil::remove(tmp);
    c.fx.settle(1);
    EXPECT_EQ(c.uploads(), 0);
    EXPECT_EQ(frameCount(c.fx, ZRCommand::UpdateUserInfo), 0u);
    EXPECT_EQ(me->themeURL(), before);
}

// What no view offers but the screen and its header answer: the drafts, the system settings, the profile editor,
// the notice centre (clearing the notice count), and the list's top on the mine tab after publishing.
TEST(OwnCentre, TheOperationsNoViewOffers) {
    OwnCentre c(ShellScreenFixture::AppData::Scripted);
    c.open(0);
    auto* header = dynamic_cast<ZRMyUserCenterHeaderView*>(c.screen->headerView());
    ASSERT_NE(header, nullptr);
    auto me = ZRCoreServices::currentUser();
    me->setNoticeCount(3);
    struct Case {
        const char* name;
        std::function<void()> action;
        std::function<bool(pf::UIViewController*)> opened;
    };
    const std::vector<Case> cases = {
        {"drafts", [&] { c.screen->onDraft(); },
         [](pf::UIViewController* top) { return dynamic_cast<ZRDraftViewController*>(top) != nullptr; }},
        {"settings", [&] { c.screen->onSystem(); },
         [](pf::UIViewController* top) { return dynamic_cast<SystemSettingViewController*>(top) != nullptr; }},
        {"editor", [&] { header->onSettings(); },
         [](pf::UIViewController* top) { return dynamic_cast<UserSettingsViewController*>(top) != nullptr; }},
        {"notices", [&] { header->onNotices(); },
         [](pf::UIViewController* top) { return dynamic_cast<NoticeViewController*>(top) != nullptr; }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.action();
        c.fx.settle(1);
        EXPECT_TRUE(row.opened(c.fx.navigation->topViewController()));
        c.fx.navigation->popToViewController(c.screen.get(), false);
        c.fx.settle(1);
    }
    EXPECT_EQ(me->noticeCount(), 0u);
    c.screen->onMyVideoPublished();
    EXPECT_EQ(c.screen->userCenterView()->tableView()->contentOffset(), pf::CGPointMake(0, 320));
}

} // namespace

// ---- the server gone

namespace {

// The three counts as the header shows them, each under its title.
std::vector<std::string> counts(const MyUserCenterViewController& screen) {
    std::vector<std::string> out;
    for (pf::UILabel* label : {screen.headerView()->followingsLabel(), screen.headerView()->followersLabel(),
                               screen.headerView()->likesLabel()}) {
        const std::string text = label->text();
        out.push_back(text.substr(text.find('\n') + 1));
    }
    return out;
}

// The empty list's footer is a tip with this text.
void expectTip(MyUserCenterViewController& screen, const std::string& text) {
    auto* tip = dynamic_cast<KMEmptyTipView*>(screen.userCenterView()->tableView()->tableFooterView().get());
    ASSERT_NE(tip, nullptr) << "no tip under the list";
    EXPECT_EQ(tip->tipLabel()->text(), text);
}

} // namespace

// The own centre opened while the server is gone is no empty account: with the connection closed (not signed in) it
// says so at once; with a server that takes the request and never answers it says so at the session's time-out. Its
// counts read "-" rather than 0, and "No videos here yet" is not shown.
TEST(OwnCentre, OpenedWithTheServerGoneItSaysSoAndShowsNoEmptyAccount) {
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "connection closed" : "no answer");
        OwnCentre c;
        auto me = ZRCoreServices::currentUser();
        me->setFollowCount(0);
        me->setFansCount(0);
        me->setPraiseCount(0);
        if (closed) {
            c.fx.appServer.setRefuseConnections(true);
            c.fx.appServer.closeConnections();
            ASSERT_TRUE(c.fx.waitForServers([&] { return !c.fx.signedIn(); }));
        } else {
            c.fx.appServer.setHoldReplies(true);
        }
        c.screen = MyUserCenterViewController::create();
        ASSERT_NE(c.screen, nullptr);
        pushOverRoot(c.fx, c.screen);
        auto model = c.screen->userCenterModel();
        if (closed) {
            c.fx.settle(1);
            ASSERT_TRUE(c.fx.waitForPictures()); // the account's avatar and background
            EXPECT_EQ(frameCount(c.fx, ZRCommand::UserActivities), 0u) << "nothing asked before the sign-in";
            expectTip(*c.screen, pf::localizedString("NOT_CONNECTED"));
            EXPECT_EQ(counts(*c.screen), (std::vector<std::string>{"-", "-", "-"}));
            c.expectGoldens("own_centre_not_connected");
            continue;
        }
        ASSERT_TRUE(c.fx.appServer.waitFor([&] { return frameCount(c.fx, ZRCommand::UserActivities) == 1; }));
        EXPECT_TRUE(model->isLoading());
        c.fx.driver.advance(ZRPacketSendBase::kTimeoutLimit + ZRPacketSendBase::kTickStep);
        ASSERT_TRUE(c.fx.waitForServers([&] { return !model->isLoading(); }, 2 * ZRPacketSendBase::kTickStep));
        c.fx.settle(1);
        ASSERT_TRUE(c.fx.waitForPictures());
        expectTip(*c.screen, pf::localizedString("REQUEST_NOT_ANSWERED"));
        EXPECT_EQ(counts(*c.screen), (std::vector<std::string>{"-", "-", "-"}));
        c.expectGoldens("own_centre_unanswered");
        c.fx.appServer.setHoldReplies(false);
    }
}

// Once the centre has shown the account, a refresh with the connection gone keeps the rows and the counts and says
// at once, in a toast, that the app is not connected.
TEST(OwnCentre, ARefreshWithTheServerGoneKeepsWhatItShowed) {
    KXToastView::resetSharedInstance();
    OwnCentre c;
    c.open();
    auto model = c.screen->userCenterModel();
    const auto shownCounts = counts(*c.screen);
    EXPECT_EQ(shownCounts, (std::vector<std::string>{"12", "34", "56"}));
    c.fx.appServer.setRefuseConnections(true);
    c.fx.appServer.closeConnections();
    ASSERT_TRUE(c.fx.waitForServers([&] { return !c.fx.signedIn(); }));
    auto* table = c.screen->userCenterView()->tableView();
    const double pulled = pf::Clock::currentTime();
    c.fx.driver.drag(*table).to(0, 40).to(0, 80).to(0, 120).to(0, 160).release();
    c.fx.driver.drain();
    ASSERT_TRUE(c.fx.driver.loop().runMainUntil([&] { return !model->isLoading(); }, 0));
    EXPECT_LT(pf::Clock::currentTime() - pulled, 1) << "answered at once";
    c.fx.settle(0.5);
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), pf::localizedString("NOT_CONNECTED"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(counts(*c.screen), shownCounts);
    c.fx.appServer.setRefuseConnections(false);
}

// The centre opened again with the connection gone shows what it had, says so once, and asks again once signed in;
// the relative times of its rows keep running meanwhile ("4 min ago" reads "10 min ago" six minutes later).
TEST(OwnCentre, OpenedAgainWithoutAConnectionItSaysWhatItShowsMayBeOld) {
    KXToastView::resetSharedInstance();
    OwnCentre c;
    // The videos were published four minutes ago.
    std::string page = userActivitiesReply(c.demo(), 3, c.media());
    pf::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
    const std::string published =
        formatter.stringFromDate(pf::Date::dateWithTimeIntervalSince1970(pf::Date::date()->timeIntervalSince1970() - 240));
    for (std::size_t at = page.find("\"dateTime\""); at != std::string::npos; at = page.find("\"dateTime\"", at + 1)) {
        page.replace(at, std::string("\"dateTime\"").size(), "\"update_time\"");
        page.replace(page.find('"', at + 14) + 1, 19, published);
    }
    c.fx.appServer.setReply(ZRCommand::UserActivities, page);
    auto model = std::dynamic_pointer_cast<ZRUserCenterModel>(c.fx.client()->currentUserCenterModel());
    ASSERT_NE(model, nullptr);
    model->loadFirstPage();
    ASSERT_TRUE(c.fx.waitForServers([&] { return model->hasData() && !model->isLoading(); }));

    c.fx.appServer.setRefuseConnections(true);
    c.fx.appServer.closeConnections();
    ASSERT_TRUE(c.fx.waitForServers([&] { return !c.fx.signedIn(); }));
    c.fx.appServer.clearFrames(ZRCommand::UserActivities);
    c.screen = MyUserCenterViewController::create();
    ASSERT_NE(c.screen, nullptr);
    pushOverRoot(c.fx, c.screen);
    c.fx.settle(0.5);
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), pf::localizedString("NOT_CONNECTED_SHOWN_BEFORE"));
    auto* table = c.screen->userCenterView()->tableView();
    ASSERT_TRUE(c.fx.waitForServers([&] { return picturesLoaded(*table); }, 1));
    c.expectGoldens("own_centre_shown_before");
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(counts(*c.screen), (std::vector<std::string>{"12", "34", "56"}));
    const auto firstRowTime = [&] {
        for (auto* view : c.fx.driver.findAll([](const pf::UIView& v) { return dynamic_cast<const ZRActivityCell*>(&v); })) {
            auto text = static_cast<ZRActivityCell*>(view)->timeLabel()->text();
            return text ? *text : std::string();
        }
        return std::string();
    };
    const std::string minutes = pf::localizedString("MINUTES_AGO");
    EXPECT_EQ(firstRowTime(), "4" + minutes);
    c.fx.driver.advance(6 * 60);
    EXPECT_EQ(firstRowTime(), "10" + minutes);
    // Said once: the toast goes and does not come back by itself.
    EXPECT_EQ(KXToastView::sharedInstance()->superview(), nullptr);
    EXPECT_EQ(frameCount(c.fx, ZRCommand::UserActivities), 0u);

    // Signed in again (the automatic sign-in of the next connection), the centre asks for its first page.
    c.fx.appServer.setReply(ZRCommand::AutoLogin, R"({"response_header":{"status":0,"errorInfo":""},)"
                                                  R"("response":{"userInfo":{"userId":7,"petName":"Demo"}}})");
    c.fx.appServer.setRefuseConnections(false);
    c.fx.driver.advance(35);
    ASSERT_TRUE(c.fx.waitForServers([&] { return c.fx.signedIn(); }));
    ASSERT_TRUE(c.fx.waitForServers([&] { return frameCount(c.fx, ZRCommand::UserActivities) >= 1; }));
}
