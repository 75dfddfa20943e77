// The grid row of three video tiles: filled from users or videos, hidden when empty, a tap opening the video's
// comment screen, and the full-screen player of a tile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "feed/tests/ActivityCellTestKit.h"
#include "feed/tests/FeedTestKit.h"
#include "platform/av/ui/MPMoviePlayerViewController.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRLiteLabel.h"

namespace {

using apptest::ShellScreenFixture;
using feedtest::CellHostScreen;
using feedtest::UserSpec;
using feedtest::VideoSpec;

using feedtest::goldens;

// Puts a single cell on a host screen inside the shell. It is a plain struct and not a gtest
// fixture, so each test builds its own and can choose the app data through the constructor.
struct GridScene {
    explicit GridScene(ShellScreenFixture::AppData data = ShellScreenFixture::AppData::Scripted) : fx(data) {
        host = CellHostScreen::make();
        fx.show(host);
        cell = ZRUserActivityGridCell::create("grid", host);
        // 107 points hold the tiles' 1 point top offset and their 106 points of height.
        cell->setFrame(pf::CGRectMake(0, host->bounds().origin.y, 320, 107));
        host->view()->addSubview(cell);
        fx.driver.drain();
    }
    // Runs before the members are destroyed, so work still pending can finish while the host and
    // the cell exist.
    ~GridScene() { fx.settle(1); }

    // Per tile: "title" when shown, "-" when hidden.
    std::vector<std::string> tiles() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < ZRUserActivityGridCell::kTileCount; ++i) {
            const auto* label = cell->titleLabel(i);
            // "?" marks a tile that shows but has no label or no text, which keeps it apart from a
            // shown tile whose title is the empty string.
            out.push_back(cell->snapshotView(i)->isHidden() ? "-" : (label && label->text() ? *label->text() : "?"));
        }
        return out;
    }
    // Taps the middle of tile i and answers what was opened; back to the host.
    std::vector<std::string> tapTile(std::size_t i) {
        // Drops what earlier taps recorded, so the answer holds only this tap's requests.
        screens->requests.clear();
        auto* tile = cell->snapshotView(i);
        // Half of the 106 point width and well above the title band, which starts at 89. The point
        // is converted to window coordinates for the driver.
        fx.driver.tap(tile->convertPointToView(pf::CGPointMake(53, 40), nullptr));
        fx.settle(1);
        // Uncovers the cell again, so that the next tap lands on a tile and not on the screen this
        // one opened.
        fx.navigation->popToViewController(host.get(), false);
        fx.settle(1);
        return screens->requests;
    }

    // Members are built in this order and destroyed in reverse, so the shell outlives the cell,
    // the host and the screen registration.
    ShellScreenFixture fx;
    feedtest::FeedScreensRegistration screens;
    std::shared_ptr<CellHostScreen> host;
    std::shared_ptr<ZRUserActivityGridCell> cell;
};

VideoSpec video(std::uint32_t id, std::string title) {
    VideoSpec v;
    v.id = id;
    v.title = std::move(title);
    // The id is part of the path, so a test can tell from the address alone which video was
    // opened: id 9 ends in 9.mp4.
    v.url = "http://127.0.0.1:9/v/" + std::to_string(id) + ".mp4";
    return v;
}

UserSpec user(std::uint32_t id, std::vector<VideoSpec> videos) {
    UserSpec u;
    u.id = id;
    u.videos = std::move(videos);
    return u;
}

using Tiles = std::vector<std::string>;
using Requests = std::vector<std::string>;

TEST(ZRUserActivityGridCell, BuildsThreeHiddenTilesWithTitleBands) {
    GridScene scene;
    for (std::size_t i = 0; i < ZRUserActivityGridCell::kTileCount; ++i) {
        auto* tile = scene.cell->snapshotView(i);
        // Tiles are 106 wide and start 107 apart, at 0, 107 and 214, so the third ends exactly at
        // 320 with a 1 point gap between neighbours.
        EXPECT_EQ(tile->frame(), pf::CGRectMake(107 * static_cast<pf::CGFloat>(i), 1, 106, 106));
        EXPECT_EQ(tile->tag(), static_cast<long>(i));
        EXPECT_TRUE(tile->isHidden());
        EXPECT_TRUE(tile->isUserInteractionEnabled());
        // Within the 106 point tile the band leaves 5 points at either side and, ending at 103, 3
        // points below.
        EXPECT_EQ(scene.cell->titleLabel(i)->frame(), pf::CGRectMake(5, 89, 96, 14));
    }
    EXPECT_EQ(scene.tiles(), (Tiles{"-", "-", "-"}));
    // Nothing set: taps open nothing.
    scene.cell->onContentTapAtIndex(0);
    EXPECT_TRUE(scene.screens->requests.empty());
}

TEST(ZRUserActivityGridCell, UsersFillTheirTilesByTheirFirstVideoAndOpenItsComments) {
    GridScene scene;
    auto ann = feedtest::makeUser(user(21, {video(5, "Sea at dawn"), video(6, "Second")}));
    auto bo = feedtest::makeUser(user(22, {}));
    auto cy = feedtest::makeUser(user(23, {video(7, "")}));

    struct Case {
        std::vector<std::shared_ptr<ZRUser>> users;
        Tiles tiles;
        std::vector<Requests> taps; // per tile
    };
    // A request reads user id/video id, so "comments 21/5" is Ann's first video and her second, 6,
    // never appears. Bo has no videos and stays hidden although he is in the list. Cy's empty
    // title still shows a tile that can be tapped. The cases share one cell, so the last, empty
    // list also proves that earlier tiles are cleared.
    const std::vector<Case> cases{
        {{ann, bo}, {"Sea at dawn", "-", "-"}, {{"comments 21/5"}, {}, {}}},
        {{ann, cy, ann}, {"Sea at dawn", "", "Sea at dawn"}, {{"comments 21/5"}, {"comments 23/7"}, {"comments 21/5"}}},
        {{}, {"-", "-", "-"}, {{}, {}, {}}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        scene.cell->setUsers(cases[c].users);
        // Users and videos exclude each other as the row's source: filling from one leaves the
        // other empty.
        EXPECT_TRUE(scene.cell->movies().empty());
        EXPECT_EQ(scene.tiles(), cases[c].tiles);
        for (std::size_t i = 0; i < ZRUserActivityGridCell::kTileCount; ++i) {
            // A hidden tile takes no tap: called directly, a user without videos still opens nothing.
            if (scene.cell->snapshotView(i)->isHidden()) {
                scene.screens->requests.clear();
                // Goes straight to the handler, past the hidden view. The index may belong to a
                // user without videos or lie past the end of the list, as with every tile of the
                // empty case.
                scene.cell->onContentTapAtIndex(static_cast<long>(i));
                EXPECT_TRUE(scene.screens->requests.empty()) << i;
            } else {
                EXPECT_EQ(scene.tapTile(i), cases[c].taps[i]) << i;
            }
        }
    }
}

TEST(ZRUserActivityGridCell, VideosFillTheirTilesAndOpenTheCommentsByVideoId) {
    GridScene scene;
    // Gives the row users first, so the check that setMovies clears them has something to clear.
    scene.cell->setUsers({feedtest::makeUser(user(21, {video(5, "Sea at dawn")}))});
    scene.cell->setMovies({feedtest::makeMovie(video(8, "Eight")), feedtest::makeMovie(video(9, "Nine"))});
    EXPECT_TRUE(scene.cell->users().empty());
    EXPECT_EQ(scene.tiles(), (Tiles{"Eight", "Nine", "-"}));
    // A video set directly is asked for by its own id alone, hence "#9" and not the user/video
    // pair that a row of users gives.
    EXPECT_EQ(scene.tapTile(1), (Requests{"comments #9"}));
    // Confirms that tapTile came back to the host, on which the taps further down depend.
    EXPECT_STREQ(scene.fx.navigation->topViewController()->className(), "CellHostScreen");

    // More than three: the first three show.
    std::vector<std::shared_ptr<ZRMovie>> four;
    // Ids 1 to 4 make one video more than there are tiles. V4 must neither show nor push out an
    // earlier one.
    for (std::uint32_t id = 1; id <= 4; ++id) {
        four.push_back(feedtest::makeMovie(video(id, "V" + std::to_string(id))));
    }
    scene.cell->setMovies(four);
    EXPECT_EQ(scene.tiles(), (Tiles{"V1", "V2", "V3"}));
    // The last tile opens video 3, so the index still matches the list when the list is longer
    // than the row.
    EXPECT_EQ(scene.tapTile(2), (Requests{"comments #3"}));
}

TEST(ZRUserActivityGridCell, PlayPresentsTheMoviePlayerForTheTilesVideo) {
    GridScene scene;
    scene.cell->setMovies({feedtest::makeMovie(video(8, "Eight")), feedtest::makeMovie(video(9, "Nine"))});
    // onPlay learns the tile from its sender's tag, so a bare view with the right tag can stand in
    // for a button.
    auto sender = pf::UIView::create<pf::UIView>(pf::CGRectZero);

    // A tile without a video presents nothing.
    sender->setTag(2);
    scene.cell->onPlay(*sender);
    scene.fx.settle(1);
    EXPECT_EQ(scene.fx.navigation->presentedViewController(), nullptr);

    sender->setTag(1);
    scene.cell->onPlay(*sender);
    scene.fx.driver.drain();
    auto* player = dynamic_cast<pf::MPMoviePlayerViewController*>(scene.fx.navigation->presentedViewController());
    // The cast gives null both when nothing is presented and when it is some other screen.
    // Stopping here keeps the lines below from using a null player.
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->contentURL(), nullptr);
    EXPECT_EQ(player->contentURL()->absoluteString(), "http://127.0.0.1:9/v/9.mp4");
    // Takes the player down and lets the dismissal run its course before the scene is torn down.
    pf::dismissMoviePlayerViewControllerAnimated(*scene.fx.navigation);
    scene.fx.settle(2);
}

TEST(ZRUserActivityGridCell, GoldenRow) {
    GridScene scene(ShellScreenFixture::AppData::DemoSeed);
    std::vector<std::shared_ptr<ZRMovie>> movies;
    // The middle title is far too long for the 96 point label, so the golden also pins down how an
    // overlong title is drawn.
    const char* titles[] = {"Sea at dawn", "Colour bars and a very long title that does not fit", "Night walk"};
    for (int i = 0; i < 3; ++i) {
        VideoSpec v = video(static_cast<std::uint32_t>(40 + i), titles[i]);
        v.picture = scene.fx.pictureServer.url("/v/clip" + std::to_string(i + 1) + ".jpg");
        movies.push_back(feedtest::makeMovie(v));
    }
    scene.cell->setMovies(movies);
    // Pictures come from the fixture's server and arrive after setMovies has returned. The
    // condition holds once all three tiles have an image; if that never happens the test stops
    // here and does not compare a half-filled row.
    ASSERT_TRUE(scene.fx.waitForServers([&] {
        for (std::size_t i = 0; i < 3; ++i) {
            if (!scene.cell->snapshotView(i)->image()) {
                return false;
            }
        }
        return true;
    }));
    scene.fx.settle(1);
    // The text golden covers the described views and the next one the pixels at scale 2, so a
    // mismatch in only one of them helps to place a change.
    KM_EXPECT_TEXT_GOLDEN(goldens(), "activity_grid_row", scene.fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "activity_grid_row@2", pf::Renderer::render(2));
    scene.fx.driver.screenshot("activity_grid_row", 2);
}

} // namespace
