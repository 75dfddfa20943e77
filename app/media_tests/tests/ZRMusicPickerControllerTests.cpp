#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/recording/ZRMusicItemCell.h"
#include "app/recording/ZRMusicPickerController.h"
#include "app/shell/ZRNavigationController.h"
#include "app/testing/ShellScreenFixture.h"
#include "media/cache/ZRMusicManager.h"
#include "media/playback/AQPlayer.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/core/audio/AudioQueue.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/ServerGate.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/views/MMRadialProgressView.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using pf::FFprobe;

// The sink counts whole buffers as they finish: about half a second each with the tracks' 320 kbit/s at 48 kHz.
constexpr double kBufferSeconds = 0.5;

// What the picker tells its delegate: each choice as "type T index I[ path P]", every entry read as its own type
// (a key of another type shows as "?").
struct PickerDelegate : ZRMusicPickerControllerDelegate {
    void musicPickerControllerDidFinishPickingWithInfo(ZRMusicPickerController&,
                                                      const std::shared_ptr<pf::Dictionary>& info) override {
        auto number = [&](const char* key) {
            auto value = info->numberForKey(key);
            return value ? std::to_string(value->longLongValue()) : std::string("?");
        };
        std::string text = "type " + number("type") + " index " + number("index");
        if (info->objectForKey("path")) {
            auto path = info->stringForKey("path");
            text += " path " + (path ? path->utf8() : std::string("?"));
        }
        if (info->count() != (info->objectForKey("path") ? 3u : 2u)) text += " and more";
        choices.push_back(text);
    }
    std::vector<std::string> choices;
};

// What a server track's row shows beside its name.
std::string accessory(const ZRMusicItemCell& cell) {
    const pf::UIView* view = cell.accessoryView().get();
    if (!view) return "none";
    if (view == cell.downloadIconView().get()) return "icon";
    if (view == cell.progressView().get()) return "progress";
    return "other";
}

std::shared_ptr<pf::Dictionary> json(const std::string& text) {
    return std::dynamic_pointer_cast<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(text));
}

// The screen-test setting with the app's own tracks: a bundle directory of the repository's resources and
// "musics/1.mp3" .. "musics/9.mp3", tones of 300 + 100 x n Hz and n / 2 + 1 s, made by the ffmpeg tool; the main
// bundle reads it for the test. The server's tracks come from a music manager of the test's own.
class MusicPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::registerFFmpegBackend();
        bundle = f.home.tmp() + "/bundle";
        ASSERT_EQ(::mkdir(bundle.c_str(), 0755), 0);
        const std::string resources = std::string(KM_SOURCE_DIR) + "/resources";
        DIR* dir = ::opendir(resources.c_str());
        ASSERT_NE(dir, nullptr);
        while (auto* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == ".." || name == "musics") continue;
            ASSERT_EQ(::symlink((resources + "/" + name).c_str(), (bundle + "/" + name).c_str()), 0);
        }
        ::closedir(dir);
        ASSERT_EQ(::mkdir((bundle + "/musics").c_str(), 0755), 0);
        for (int n = 1; n <= ZRMusicPickerController::kInternalMusicCount; ++n) {
            tone(bundle + "/musics/" + std::to_string(n) + ".mp3", 300 + 100 * n, n / 2.0 + 1);
        }
        ::setenv("KM_RESOURCES_DIR", bundle.c_str(), 1);
        pf::Bundle::resetMain();
        manager = ZRMusicManager::create();
    }
    void TearDown() override {
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
        pf::MediaBackend::setShared(nullptr);
    }

    static void tone(const std::string& path, int frequency, double seconds) {
        ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=f=" + std::to_string(frequency) + ":d=" + std::to_string(seconds) +
                                    " -ar 48000 -ac 2 -c:a libmp3lame -b:a 320k " + FFprobe::quote(path)));
    }
    std::string track(int n) const { return bundle + "/musics/" + std::to_string(n) + ".mp3"; }

    // The server's list: tracks of the given ids, named "Track <id>", downloaded from `server`'s "/tracks/<id>".
    void serverList(const std::vector<int>& ids) {
        std::string text = "[";
        for (int id : ids) {
            text += std::string(text.size() > 1 ? "," : "") + R"({"mid":)" + std::to_string(id) +
                    R"(,"name":"Track )" + std::to_string(id) + R"(","url":")" +
                    server.url("/tracks/" + std::to_string(id)) + R"("})";
        }
        manager->setExternalMusicListInfo(
            std::dynamic_pointer_cast<pf::Array>(pf::PlatformJson::JSONObjectWithData(text + "]")));
    }

    // Presents the picker, in a plain navigation controller, over a stand-in effects screen; it settles on screen.
    std::shared_ptr<ZRMusicPickerController> open(const std::shared_ptr<pf::Dictionary>& info) {
        f.show(apptest::StandInScreen::make("ZREffectsViewController"));
        auto picker = ZRMusicPickerController::initWithInfo(info, manager);
        if (!picker) return nullptr;
        picker->setDelegate(delegate);
        f.navigation->presentViewController(ZRNavigationController::createWithRootViewController(picker), true);
        f.settle();
        return picker;
    }

    // The row showing the text, and whether it carries the checkmark.
    pf::UITableViewCell* row(const std::string& text) {
        auto* label = f.driver.findText(text);
        for (auto* view = label; view; view = view->superview()) {
            if (auto* cell = dynamic_cast<pf::UITableViewCell*>(view)) return cell;
        }
        ADD_FAILURE() << "no row " << text;
        return nullptr;
    }
    std::vector<std::string> checkedRows() {
        std::vector<std::string> rows;
        for (auto* view : f.driver.findAll(
                 [](const pf::UIView& v) { return dynamic_cast<const pf::UITableViewCell*>(&v) != nullptr; })) {
            auto* cell = static_cast<pf::UITableViewCell*>(view);
            if (cell->accessoryType() == pf::UITableViewCellAccessoryCheckmark) {
                rows.push_back(cell->textLabel()->text());
            }
        }
        return rows;
    }
    void tap(const std::string& text) {
        auto* cell = row(text);
        ASSERT_NE(cell, nullptr);
        f.driver.tap(*cell);
        f.settle(0.5);
    }
    static pf::AudioQueueSinkRecord sink(const std::shared_ptr<AQPlayer>& player) {
        return pf::AudioQueueGetSinkRecord(player->playerInternal()->mQueue);
    }
    bool pickerOnScreen() const { return f.navigation->presentedViewController() != nullptr; }

    apptest::ShellScreenFixture f;
    std::string bundle;
    pf::FakeHttpServer server;
    std::shared_ptr<ZRMusicManager> manager;
    std::shared_ptr<PickerDelegate> delegate = std::make_shared<PickerDelegate>();
};

// The choice held before decides the marked row and the preview that plays once the picker is on screen; Done hands
// the marked row back. Choices of wrong types, and rows that no longer exist, come back as the recorded sound.
TEST_F(MusicPickerTest, TheHeldChoiceIsMarkedPlayedAndHandedBackByDone) {
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(manager->cacheDirectory() + "/5.mp3",
                                                  pf::FileUtil::readFile(track(2)).value_or("")));
    serverList({5});
    const std::string five = manager->cacheDirectory() + "/5.mp3";
    struct Case {
        std::string info;     // "" for none
        const char* marked;   // the checked row's text, "" for none
        std::string playing;  // the file previewed, "" for none
        double seconds;       // its length, all of which plays
        std::string returned; // what Done hands back
    } cases[] = {
        {"", "Original sound", "", 0, "type 0 index 0"},
        {R"({"type":1,"index":3,"path":")" + track(4) + R"("})", "Spark", track(4), 3.0,
         "type 1 index 3 path " + track(4)},
        {R"({"type":1,"index":-1})", "Original sound", "", 0, "type 0 index 0"},
        {R"({"type":2,"index":0,"path":")" + five + R"("})", "Track 5", five, 2.0,
         "type 2 index 0 path " + five},
        // The server's list is shorter now: that row is gone.
        {R"({"type":2,"index":3,"path":")" + five + R"("})", "", five, 2.0, "type 0 index 0"},
        {R"({"type":7,"index":2})", "", "", 0, "type 0 index 0"},
        {R"({"type":1,"index":12})", "", "", 0, "type 0 index 0"},
        // Wrong types.
        {R"({"type":"1","index":3,"path":7})", "Original sound", "", 0, "type 0 index 0"},
        {R"({"type":1,"index":[3],"path":["x"]})", "Original sound", "", 0, "type 0 index 0"},
        {R"({"type":1.9,"index":true})", "Romantic", "", 0, "type 1 index 1 path " + track(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        delegate->choices.clear();
        auto picker = open(c.info.empty() ? nullptr : json(c.info));
        ASSERT_TRUE(picker);
        EXPECT_EQ(checkedRows(), std::vector<std::string>(*c.marked ? 1 : 0, c.marked));
        if (c.playing.empty()) {
            EXPECT_FALSE(picker->audioPlayer());
        } else {
            ASSERT_TRUE(picker->audioPlayer());
            EXPECT_EQ(picker->audioPlayer()->playerInternal()->mFilePath, c.playing);
            f.driver.advance(c.seconds);
            EXPECT_NEAR(sink(picker->audioPlayer()).secondsPlayed, c.seconds, 0.05);
        }
        f.driver.tap(*f.driver.findText("Done"));
        f.settle();
        EXPECT_EQ(delegate->choices, std::vector<std::string>{c.returned});
        EXPECT_FALSE(pickerOnScreen());
    }
}

// Tapping rows moves the mark and plays one preview at a time; Close leaves without a choice and stops the sound.
TEST_F(MusicPickerTest, TappedTracksPlayOneAtATimeAndCloseReturnsNothing) {
    auto picker = open(json(R"({"type":1,"index":3,"path":")" + track(4) + R"("})"));
    ASSERT_TRUE(picker);
    auto spark = picker->audioPlayer();
    ASSERT_TRUE(spark);

    tap("Romantic");
    EXPECT_EQ(checkedRows(), std::vector<std::string>{"Romantic"});
    ASSERT_TRUE(picker->audioPlayer());
    EXPECT_EQ(picker->audioPlayer()->playerInternal()->mFilePath, track(2));
    const double sparkPlayed = sink(spark).secondsPlayed;
    EXPECT_GE(sink(spark).stops, 1);
    f.driver.advance(1);
    EXPECT_EQ(sink(spark).secondsPlayed, sparkPlayed);
    EXPECT_NEAR(sink(picker->audioPlayer()).secondsPlayed, 1.5, kBufferSeconds);

    // The last own track, at the list's foot, plays its own tone through to its end (5.5 s).
    tap("Dance");
    EXPECT_EQ(checkedRows(), std::vector<std::string>{"Dance"});
    ASSERT_TRUE(picker->audioPlayer());
    f.driver.advance(8);
    EXPECT_NEAR(sink(picker->audioPlayer()).secondsPlayed, 5.5, 0.05);

    tap("Original sound");
    EXPECT_EQ(checkedRows(), std::vector<std::string>{"Original sound"});
    EXPECT_FALSE(picker->audioPlayer());

    tap("Cool");
    auto cool = picker->audioPlayer();
    ASSERT_TRUE(cool);
    f.driver.tap(*f.navigation->presentedViewController()->view()->hitTest(pf::CGPointMake(30, 22), nullptr));
    f.settle();
    EXPECT_TRUE(delegate->choices.empty());
    EXPECT_FALSE(pickerOnScreen());
    const double coolPlayed = sink(cool).secondsPlayed;
    f.driver.advance(1);
    EXPECT_EQ(sink(cool).secondsPlayed, coolPlayed);
}

// A server track not on the device downloads when tapped, its row showing the progress, while the old mark stays and
// nothing plays; once downloaded, a tap marks it and plays it. A failed download shows the icon again.
TEST_F(MusicPickerTest, AServerTrackDownloadsWithItsProgressInItsRow) {
    const std::string tune = [&] {
        tone(f.home.tmp() + "/tune.mp3", 660, 2);
        return pf::FileUtil::readFile(f.home.tmp() + "/tune.mp3").value_or("");
    }();
    ASSERT_GT(tune.size(), 4000u);
    server.route("/tracks/5", pf::FakeHttpServer::Response::text(200, tune));
    pf::FakeHttpServer::Response stalled;
    stalled.action = pf::FakeHttpServer::Action::StallHead;
    stalled.headers.set("Content-Length", "4000");
    stalled.body = std::string(1000, 'x');
    server.route("/tracks/6", stalled);
    server.route("/tracks/8", pf::FakeHttpServer::Response::text(404, "gone"));
    serverList({5, 6, 8});
    auto picker = open(json(R"({"type":1,"index":0,"path":")" + track(1) + R"("})"));
    ASSERT_TRUE(picker);
    // Down to the server's tracks, below the app's own.
    auto& table = *picker->tableView();
    table.setContentOffset(pf::CGPointMake(0, table.contentSize().height - table.bounds().size.height));
    f.driver.drain();
    auto* cell6 = dynamic_cast<ZRMusicItemCell*>(row("Track 6"));
    ASSERT_NE(cell6, nullptr);
    EXPECT_EQ(accessory(*cell6), "icon");

    tap("Track 6");
    ASSERT_TRUE(f.driver.loop().runMainUntil(
        [&] { return cell6->progressView()->progressLabel()->text() == "25%"; }, 0));
    EXPECT_EQ(accessory(*cell6), "progress");
    EXPECT_EQ(manager->externalMusicItems()[1]->state(), 1);
    EXPECT_EQ(picker->selectedIndexPath(), pf::NSIndexPath::indexPathForRowInSection(0, 1));
    EXPECT_FALSE(picker->audioPlayer());

    tap("Track 8");
    auto* cell8 = dynamic_cast<ZRMusicItemCell*>(row("Track 8"));
    ASSERT_TRUE(f.driver.loop().runMainUntil([&] { return manager->externalMusicItems()[2]->state() == 0; }, 0));
    EXPECT_EQ(accessory(*cell8), "icon");

    tap("Track 5");
    auto* cell5 = dynamic_cast<ZRMusicItemCell*>(row("Track 5"));
    ASSERT_TRUE(f.driver.loop().runMainUntil([&] { return manager->externalMusicItems()[0]->state() == 2; }, 0));
    f.driver.drain();
    EXPECT_EQ(accessory(*cell5), "none");
    EXPECT_EQ(cell5->progressView()->progressLabel()->text(), "100%");
    EXPECT_EQ(picker->selectedIndexPath(), pf::NSIndexPath::indexPathForRowInSection(0, 1));
    EXPECT_FALSE(picker->audioPlayer());

    tap("Track 5");
    EXPECT_EQ(checkedRows(), std::vector<std::string>{"Track 5"});
    ASSERT_TRUE(picker->audioPlayer());
    f.driver.advance(3);
    EXPECT_NEAR(sink(picker->audioPlayer()).secondsPlayed, 2.0, 0.05);
    f.driver.tap(*f.driver.findText("Done"));
    f.settle();
    EXPECT_EQ(delegate->choices,
              std::vector<std::string>{"type 2 index 0 path " + manager->cacheDirectory() + "/5.mp3"});
}

// A download started in the picker belongs to the shared list: it goes on after the picker has gone, and its file
// arrives with no row left to tell.
TEST_F(MusicPickerTest, ADownloadGoesOnAfterThePickerHasGone) {
    auto gate = std::make_shared<pf::ServerGate>();
    const std::string body(3000, 'm');
    server.setDefaultHandler([gate, body](const pf::FakeHttpServer::Request&) {
        gate->wait();
        return pf::FakeHttpServer::Response::text(200, body);
    });
    serverList({9});
    std::weak_ptr<ZRMusicPickerController> gone;
    {
        auto picker = open(nullptr);
        ASSERT_TRUE(picker);
        gone = picker;
        tap("Track 9");
        EXPECT_EQ(manager->externalMusicItems()[0]->state(), 1);
        f.driver.tap(*f.navigation->presentedViewController()->view()->hitTest(pf::CGPointMake(30, 22), nullptr));
        f.settle();
    }
    EXPECT_FALSE(pickerOnScreen());
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(delegate->choices.empty());
    gate->open();
    ASSERT_TRUE(f.driver.loop().runMainUntil([&] { return manager->externalMusicItems()[0]->state() == 2; }, 0));
    EXPECT_EQ(pf::FileUtil::readFile(manager->cacheDirectory() + "/9.mp3").value_or(""), body);
}

// A reused row shows its new track only: reports of the track it showed before change nothing.
TEST(ZRMusicItemCell, ShowsOnlyTheTrackItHoldsNow) {
    apptest::ShellScreenFixture f;
    auto manager = ZRMusicManager::create();
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(manager->cacheDirectory() + "/2.mp3", "tune"));
    manager->setExternalMusicListInfo(std::dynamic_pointer_cast<pf::Array>(pf::PlatformJson::JSONObjectWithData(
        R"([{"mid":1,"name":"One","url":"http://example.test/1"},{"mid":2,"name":"Two","url":"u"}])")));
    auto one = manager->externalMusicItems()[0];
    auto two = manager->externalMusicItems()[1];
    auto cell = ZRMusicItemCell::create(ZRMusicPickerController::kCellIdentifier);
    cell->setMusicItem(one);
    EXPECT_EQ(cell->textLabel()->text(), "One");
    EXPECT_EQ(accessory(*cell), "icon");
    cell->musicItemDidUpdateProgress(*one, 0.456f);
    EXPECT_EQ(cell->progressView()->progressLabel()->text(), "46%");

    cell->setMusicItem(two);
    EXPECT_EQ(cell->textLabel()->text(), "Two");
    EXPECT_EQ(accessory(*cell), "none");
    EXPECT_EQ(cell->progressView()->progressLabel()->text(), "0%");
    cell->musicItemDidUpdateState(*one);
    cell->musicItemDidUpdateProgress(*one, 0.9f);
    EXPECT_EQ(accessory(*cell), "none");
    EXPECT_EQ(cell->progressView()->progressLabel()->text(), "0%");
}

// The picker with "Spark" marked over a server track downloading (a quarter) and one not downloaded.
TEST_F(MusicPickerTest, Golden) {
    pf::FakeHttpServer::Response stalled;
    stalled.action = pf::FakeHttpServer::Action::StallHead;
    stalled.headers.set("Content-Length", "4000");
    stalled.body = std::string(1000, 'x');
    server.route("/tracks/6", stalled);
    serverList({6, 7});
    auto picker = open(json(R"({"type":1,"index":3,"path":")" + track(4) + R"("})"));
    ASSERT_TRUE(picker);
    tap("Track 6");
    auto* cell6 = dynamic_cast<ZRMusicItemCell*>(row("Track 6"));
    ASSERT_TRUE(f.driver.loop().runMainUntil(
        [&] { return cell6->progressView()->progressLabel()->text() == "25%"; }, 0));
    f.driver.drain();
    f.expectGoldens("MusicPicker");
}

} // namespace
