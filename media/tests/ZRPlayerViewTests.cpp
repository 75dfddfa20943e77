#include "media/tests/PlayerTestKit.h"

#include "platform/av/core/AVMediaFormat.h"
#include "platform/base/Thread.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"
#include <chrono>
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/testing/Golden.h"
#include "platform/av/core/playback/AVPlayerItem.h"
#include "platform/av/ui/AVPlayerLayer.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/views/MMRadialProgressView.h"

namespace playertest {
namespace {

using pf::CGRectMake;

std::string rectText(pf::CGRect r) {
    return pf::NSStringFromCGRect(r);
}

// A video record plays repeating and counts one play per pass, each seen by the app server; a bare URL, even on the
// same shared player right after, counts none.
TEST_F(PlayerTest, ARecordCountsOnePlayPerPassABareURLNone) {
    connect();
    const std::string path = movie("pass.mp4", 6); // 0.2 s
    auto record = ZRMovie::init();
    record->setMovieId(5);
    record->setVideoUrl(path);
    pf::UIView* frame = cellFrame(0);
    ASSERT_TRUE(frame);
    ZRPlayerView::playMovie(record, snapshotPicture(300, 164), frame);
    auto player = ZRPlayerView::existingSharedPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->superview(), table.get());
    EXPECT_EQ(rectText(player->frame()), rectText(frame->convertRectToView(frame->bounds(), table.get())));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->repeats());
    EXPECT_EQ(player->progressView(), nullptr); // a local file starts at once

    ui.advance(0.1); // the first tick past the start
    ASSERT_TRUE(ui.loop().runMainUntil([&] { return record->playCount() == 1; }, 0));
    EXPECT_TRUE(player->snapshotView()->isHidden() || player->snapshotView()->alpha() == 0);
    ui.advance(0.1); // the end: back to the start, then play again after 0.1 s
    ui.advance(0.2);
    ASSERT_TRUE(ui.loop().runMainUntil([&] { return record->playCount() == 2; }, 0));
    EXPECT_EQ(app.frames(ZRCommand::IncreaseVideoPlayTimes).size(), 2u);
    EXPECT_EQ(player->superview(), table.get());

    ZRPlayerView::playMovieWithURLString(path, nullptr, cellFrame(1), true);
    EXPECT_EQ(ZRPlayerView::existingSharedPlayer(), player);
    EXPECT_EQ(player->movie(), nullptr);
    for (int i = 0; i < 8; ++i)
        ui.advance(0.1);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(playsSeen(), 2u);
    EXPECT_EQ(record->playCount(), 2u);
}

// Taps on a playing video pause it and show the pause picture; the next tap resumes.
TEST_F(PlayerTest, TapsPauseAndResume) {
    const std::string path = movie("tap.mp4", 60);
    ZRPlayerView::playMovieWithURLString(path, snapshotPicture(300, 164), cellFrame(0), true);
    auto player = ZRPlayerView::existingSharedPlayer();
    ui.advance(0.3);
    const pf::CGRect onScreen = player->convertRectToView(player->bounds(), nullptr);
    const pf::CGPoint middle{onScreen.origin.x + onScreen.size.width / 2, onScreen.origin.y + 30};
    struct Step {
        const char* name;
        bool playing;
        bool stateShown;
    };
    for (const Step& step : {Step{"pause", false, true}, Step{"resume", true, false}, Step{"pause again", false, true}}) {
        SCOPED_TRACE(step.name);
        ui.tap(middle);
        EXPECT_EQ(player->isPlaying(), step.playing);
        EXPECT_EQ(!player->stateView()->isHidden(), step.stateShown);
        EXPECT_EQ(player->player()->rate() != 0, step.playing);
    }
    EXPECT_EQ(player->stateView()->image(), pf::UIImage::imageNamed(ZRPlayerView::kStateImageName));
    EXPECT_FLOAT_EQ(player->stateView()->alpha(), ZRPlayerView::kStateAlpha);
    // Paused, the time stands.
    const pf::CMTime at = player->player()->currentTime();
    ui.advance(0.5);
    EXPECT_EQ(pf::CMTimeCompare(at, player->player()->currentTime()), 0);
}

// Scrolling the list: the player stops once no point of it is visible, at either edge.
TEST_F(PlayerTest, ScrollingOutOfSightStopsAtTheExactEdge) {
    rows->count = 8;
    table->reloadData();
    const std::string path = movie("scroll.mp4", 60);
    // Row 3's frame view spans 628..792 of the table's content.
    struct Case {
        const char* name;
        pf::CGFloat offset;
        bool stops;
    };
    const pf::CGFloat height = table->bounds().size.height;
    for (const Case& c : {Case{"top at the visible bottom", 628 - height, true},
                          Case{"one point inside at the bottom", 629 - height, false},
                          Case{"bottom at the visible top", 792, true},
                          Case{"one point inside at the top", 791, false}}) {
        SCOPED_TRACE(c.name);
        table->setContentOffset({0, 300});
        ui.drain();
        ZRPlayerView::playMovieWithURLString(path, nullptr, cellFrame(3), true);
        auto player = ZRPlayerView::existingSharedPlayer();
        ASSERT_EQ(player->superview(), table.get());
        EXPECT_EQ(player->frame().origin.y, 628);
        table->setContentOffset({0, c.offset});
        ZRPlayerView::testRectInScrollView(table.get());
        EXPECT_EQ(player->superview() == nullptr, c.stops);
        EXPECT_EQ(player->player() == nullptr, c.stops);
        // Another scroll view is not the player's.
        auto other = pf::UIView::create<pf::UIScrollView>(CGRectMake(0, 0, 10, 10));
        ZRPlayerView::testRectInScrollView(other.get());
        EXPECT_EQ(player->superview() == nullptr, c.stops);
    }
}

// The row that shows the played record moves (a row above went) or the record shows in another row: that row's view
// takes the player along. A view that stops showing it hides the player, which stops once its list has laid out its
// rows again without one showing the record; a view of another list, or another record, never takes it.
TEST_F(PlayerTest, ThePlayerFollowsTheRowOfItsRecordAndStopsWhenNoRowShowsIt) {
    const std::string path = movie("follow.mp4", 60);
    auto record = ZRMovie::init();
    record->setMovieId(8);
    record->setVideoUrl(path);
    auto sameVideo = ZRMovie::init(); // the same video, loaded again
    sameVideo->setMovieId(8);
    sameVideo->setVideoUrl(path);
    auto otherVideo = ZRMovie::init();
    otherVideo->setMovieId(9);
    otherVideo->setVideoUrl(path);
    ZRPlayerView::playMovie(record, nullptr, cellFrame(1));
    auto player = ZRPlayerView::existingSharedPlayer();
    ASSERT_EQ(player->superview(), table.get());
    EXPECT_EQ(player->anchorView().get(), cellFrame(1));
    EXPECT_EQ(player->frame().origin.y, 228);

    // The record's row is now row 0: its view leaves, row 0's view shows it.
    ZRPlayerView::viewWillLeaveMovie(cellFrame(1));
    EXPECT_TRUE(player->isHidden()) << "nothing stays where its row was";
    ZRPlayerView::followMovieInView(otherVideo, cellFrame(2));
    EXPECT_TRUE(player->isHidden()) << "another video's row";
    auto elsewhere = pf::UIView::create(pf::CGRectMake(0, 0, 50, 50));
    window->addSubview(elsewhere);
    ZRPlayerView::followMovieInView(record, elsewhere.get());
    EXPECT_TRUE(player->isHidden()) << "a view outside its list";
    ZRPlayerView::followMovieInView(sameVideo, cellFrame(0));
    EXPECT_FALSE(player->isHidden());
    EXPECT_EQ(player->frame().origin.y, 28);
    EXPECT_EQ(player->movie(), sameVideo) << "plays count on the record the row shows";
    settle();
    EXPECT_EQ(player->superview(), table.get()) << "it plays on";
    EXPECT_TRUE(player->isPlaying());

    // Its view leaves and no row takes it: it stops after the list's layout.
    ZRPlayerView::viewWillLeaveMovie(cellFrame(0));
    EXPECT_TRUE(player->isHidden());
    EXPECT_EQ(player->superview(), table.get());
    settle();
    EXPECT_EQ(player->superview(), nullptr);
    EXPECT_EQ(player->player(), nullptr);
    // A later row that shows the record does not start it again.
    ZRPlayerView::followMovieInView(sameVideo, cellFrame(0));
    EXPECT_EQ(player->superview(), nullptr);
}

// The mute reaches the playing item's audio mix, one input per audio track.
TEST_F(PlayerTest, MuteReachesThePlayingItem) {
    const std::string path = movie("mute.mp4", 60);
    ZRPlayerView::playMovieWithURLString(path, nullptr, cellFrame(0));
    auto player = ZRPlayerView::existingSharedPlayer();
    ui.advance(0.2);
    auto* item = player->playerItem();
    ASSERT_TRUE(item);
    auto audio = item->asset()->tracksWithMediaType(pf::AVMediaTypeAudio);
    ASSERT_EQ(audio.size(), 1u);
    auto volume = [&] {
        auto mix = item->audioMix();
        EXPECT_TRUE(mix);
        EXPECT_EQ(mix ? mix->inputParameters().size() : 0u, 1u);
        return mix ? mix->volumeForTrack(audio[0]->trackID(), player->player()->currentTime()) : -1.0f;
    };
    EXPECT_EQ(volume(), 1.0f);
    ZRPlayerView::setMuted(true);
    EXPECT_EQ(volume(), 0.0f);
    ZRPlayerView::setMuted(false);
    EXPECT_EQ(volume(), 1.0f);
    // A new video starts with the flag as it is.
    ZRPlayerView::setMuted(true);
    ZRPlayerView::playMovieWithURLString(path, nullptr, cellFrame(1));
    item = player->playerItem();
    EXPECT_EQ(volume(), 0.0f);
}

// Without repeat the end fades the player out and takes it off the list.
TEST_F(PlayerTest, TheEndWithoutRepeatFadesAndLeavesTheList) {
    const std::string path = movie("end.mp4", 6);
    ZRPlayerView::playMovieWithURLString(path, snapshotPicture(300, 164), cellFrame(0), false);
    auto player = ZRPlayerView::existingSharedPlayer();
    ui.advance(0.2); // the end
    EXPECT_EQ(player->superview(), table.get());
    EXPECT_EQ(player->alpha(), 0); // fading
    ui.advance(0.3);
    EXPECT_EQ(player->superview(), nullptr);
    EXPECT_EQ(player->player(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    // Stopping again, or a stop of the shared player, changes nothing.
    ZRPlayerView::stopShared();
    EXPECT_EQ(player->superview(), nullptr);
}

// A file that is no movie: the player stops at once.
TEST_F(PlayerTest, AFileThatIsNoMovieStops) {
    const std::string path = home.file("junk.mp4");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, "not a movie"));
    ZRPlayerView::playMovieWithURLString(path, nullptr, cellFrame(0), true);
    auto player = ZRPlayerView::existingSharedPlayer();
    EXPECT_EQ(player->superview(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    ui.advance(0.5);
}

// A remote video shows the radial progress view until the file arrives; taps while it downloads do nothing; the
// file then plays from the video cache.
TEST_F(PlayerTest, ARemoteVideoShowsProgressUntilItsFileArrives) {
    const std::string remote = serveMovie("/v/remote.mp4", movie("remote.mp4", 60));
    ZRPlayerView::playMovieWithURLString(remote, snapshotPicture(300, 164), cellFrame(0), true);
    auto player = ZRPlayerView::existingSharedPlayer();
    ASSERT_TRUE(player->progressView());
    EXPECT_TRUE(player->isDownloading());
    EXPECT_FALSE(player->isPlaying());
    ui.drain();
    EXPECT_EQ(rectText(player->progressView()->frame()), rectText(CGRectMake(125, 57, 50, 50)));
    ASSERT_TRUE(runUntil([&] { return arrivals == 1; }));
    const pf::CGRect onScreen = player->convertRectToView(player->bounds(), nullptr);
    for (int i = 0; i < 2; ++i) {
        ui.tap({onScreen.origin.x + 150, onScreen.origin.y + 30});
        EXPECT_TRUE(player->isDownloading());
        EXPECT_FALSE(player->isPlaying());
        EXPECT_TRUE(player->stateView()->isHidden());
        EXPECT_FALSE(player->progressView()->isHidden());
    }
    gate.open();
    ASSERT_TRUE(runUntil([&] { return player->isPlaying(); }));
    EXPECT_EQ(player->progressView(), nullptr);
    EXPECT_FALSE(player->isDownloading());
    ASSERT_TRUE(player->playerItem());
    auto asset = std::dynamic_pointer_cast<pf::AVURLAsset>(player->playerItem()->asset());
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->URL()->path(), cache->videoManager()->cachePathForURLString(remote));
    ui.advance(0.3);
    EXPECT_GT(pf::CMTimeGetSeconds(player->player()->currentTime()), 0.2);
}

// `stop` during a download cancels it: the file still fills the cache, the player is not answered, and a local file
// played next starts at once.
TEST_F(PlayerTest, StopDuringADownloadCancelsIt) {
    const std::string remote = serveMovie("/v/stopped.mp4", movie("stopped.mp4", 30));
    ZRPlayerView::playMovieWithURLString(remote, nullptr, cellFrame(0), true);
    auto player = ZRPlayerView::existingSharedPlayer();
    ASSERT_TRUE(runUntil([&] { return arrivals == 1; }));
    ZRPlayerView::stopShared();
    EXPECT_FALSE(player->isDownloading());
    EXPECT_EQ(player->progressView(), nullptr);
    EXPECT_EQ(player->superview(), nullptr);
    gate.open();
    ASSERT_TRUE(runUntil([&] {
        return pf::FileUtil::exists(cache->videoManager()->cachePathForURLString(remote));
    }));
    settle();
    EXPECT_EQ(player->superview(), nullptr);
    EXPECT_EQ(player->player(), nullptr);
    ZRPlayerView::playMovieWithURLString(movie("local.mp4", 30), nullptr, cellFrame(1), true);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->progressView(), nullptr);
    EXPECT_EQ(player->superview(), table.get());
}

// A player stopped mid-download and let go by its owner at once ends on the main thread, even when the client core's
// thread reaches the cancel only afterwards: nothing handed to that thread may hold the view's last reference.
TEST_F(PlayerTest, APlayerLetGoAsItsDownloadIsCancelledEndsOnTheMainThread) {
    struct NotingPlayer : ZRPlayerView {
        std::shared_ptr<std::atomic<int>> ended; // 1 on the main thread, 2 elsewhere
        ~NotingPlayer() override { ended->store(pf::Thread::isMainThread() ? 1 : 2); }
    };
    const std::string remote = serveMovie("/v/let-go.mp4", movie("let-go.mp4", 30));
    auto ended = std::make_shared<std::atomic<int>>(0);
    auto player = pf::UIView::create<NotingPlayer>(pf::CGRectZero);
    player->ended = ended;
    player->startMovieWithURLString(remote, nullptr, cellFrame(0), true);
    ASSERT_TRUE(runUntil([&] { return arrivals == 1; }));
    auto busy = std::make_shared<Gate>(); // holds the core thread while the player is stopped and let go
    cache->webThread()->perform([busy] { busy->wait(); });
    player->stop();
    player.reset();
    busy->open();
    ASSERT_TRUE(runUntil([&] { return ended->load() != 0; }));
    EXPECT_EQ(ended->load(), 1);
}

// A download that fails (404, 500): the player stops and leaves the list, showing nothing.
TEST_F(PlayerTest, AFailedDownloadStopsThePlayer) {
    web.route("/v/server-error.mp4", pf::FakeHttpServer::Response::text(500, "oops"));
    for (const char* path : {"/v/missing.mp4", "/v/server-error.mp4"}) {
        SCOPED_TRACE(path);
        ZRPlayerView::playMovieWithURLString(web.url(path), nullptr, cellFrame(0), true);
        auto player = ZRPlayerView::existingSharedPlayer();
        EXPECT_TRUE(player->isDownloading());
        ASSERT_TRUE(runUntil([&] { return !player->isDownloading(); }));
        EXPECT_EQ(player->superview(), nullptr);
        EXPECT_EQ(player->player(), nullptr);
        EXPECT_EQ(player->progressView(), nullptr);
    }
}

// The inline player downloading over a list cell: the cell's snapshot with the radial progress at 40 %.
TEST_F(PlayerTest, GoldenInlinePlayerDownloadingOverACell) {
    const std::string remote = serveMovie("/v/golden.mp4", movie("golden.mp4", 30), 0.4);
    ZRPlayerView::playMovieWithURLString(remote, snapshotPicture(300, 164), cellFrame(1), true);
    auto player = ZRPlayerView::existingSharedPlayer();
    ASSERT_TRUE(runUntil([&] { return player->progressView() && player->progressView()->progress() > 0.39f; }));
    EXPECT_NEAR(player->progressView()->progress(), 0.4f, 0.01f);
    ui.drain();
    KM_EXPECT_TEXT_GOLDEN(kGoldens, "inline-player-downloading", ui.describe());
    KM_EXPECT_GOLDEN(kGoldens, "inline-player-downloading@2", pf::Renderer::render(2));
    ui.screenshot("inline-player-downloading", 2);
    ZRPlayerView::stopShared();
}

// ---- full screen

// A source view in the window, 100 x 100 at (40, 120).
class FullScreenTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        source = pf::UIView::create(CGRectMake(40, 120, 100, 100));
        window->addSubview(source);
        ui.drain();
    }
    std::shared_ptr<pf::UIView> source;
};

// A local movie opens from the source view's place, plays without a progress view in a screen-wide square, and at
// its end shrinks back and closes by itself; a second request while open is ignored, also for another URL.
TEST_F(FullScreenTest, ALocalMovieGrowsPlaysOnceAndShrinksBackClosed) {
    const std::string path = movie("full.mp4", 15); // 0.5 s
    ZRFullScreenMovieView::playMovieWithURLString(path, source.get(), snapshotPicture(100, 100));
    auto view = ZRFullScreenMovieView::openView();
    ASSERT_TRUE(view);
    EXPECT_EQ(rectText(view->originalFrame()), rectText(CGRectMake(40, 120, 100, 100)));
    EXPECT_EQ(rectText(view->frame()), rectText(gScreenBounds));
    EXPECT_EQ(view->windowLevel(), pf::UIWindowLevelStatusBar + 1);
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->player(), nullptr); // growing first

    ZRFullScreenMovieView::playMovieWithURLString(movie("other.mp4", 15), source.get(), nullptr);
    ZRFullScreenMovieView::playMovieWithURLString("", source.get(), nullptr);
    EXPECT_EQ(ZRFullScreenMovieView::openView(), view);

    ui.advance(0.25); // grown: plays
    ASSERT_TRUE(view->player());
    EXPECT_EQ(view->progressView(), nullptr);
    const pf::CGFloat width = gScreenBounds.size.width;
    EXPECT_EQ(rectText(view->playerView()->frame()),
              rectText(CGRectMake(0, (gScreenBounds.size.height - width) / 2, width, width)));
    EXPECT_EQ(view->playerView()->layer(), &view->playerView()->playerLayer());
    EXPECT_EQ(view->playerView()->playerLayer().player().get(), view->player());
    ui.advance(0.3); // playing: the snapshot has faded away
    EXPECT_EQ(view->imageView()->superview(), nullptr);
    ZRFullScreenMovieView::playMovieWithURLString(path, source.get(), nullptr);
    EXPECT_EQ(ZRFullScreenMovieView::openView(), view);

    ui.advance(0.3); // the end: shrinking back
    EXPECT_EQ(view->imageView()->superview(), view.get());
    EXPECT_EQ(rectText(view->imageView()->frame()), rectText(view->originalFrame()));
    EXPECT_EQ(ZRFullScreenMovieView::openView(), view);
    ui.advance(0.3);
    EXPECT_EQ(ZRFullScreenMovieView::openView(), nullptr);
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->player(), nullptr);
    // Closed, a new request opens again.
    ZRFullScreenMovieView::playMovieWithURLString(path, source.get(), nullptr);
    EXPECT_NE(ZRFullScreenMovieView::openView(), nullptr);
    EXPECT_NE(ZRFullScreenMovieView::openView(), view);
}

// A touch anywhere while playing closes the view.
TEST_F(FullScreenTest, ATouchWhilePlayingCloses) {
    const std::string path = movie("touch.mp4", 60);
    ZRFullScreenMovieView::playMovieWithURLString(path, source.get(), snapshotPicture(100, 100));
    auto view = ZRFullScreenMovieView::openView();
    ui.advance(0.5);
    ASSERT_TRUE(view->player());
    ui.tap({160, 40});
    EXPECT_EQ(view->player()->rate(), 0);
    ui.advance(0.3);
    EXPECT_EQ(ZRFullScreenMovieView::openView(), nullptr);
    EXPECT_TRUE(view->isHidden());
}


// A touch while the video downloads cancels the download and closes the window; the file arriving later opens
// nothing.
TEST_F(FullScreenTest, ATouchMidDownloadCancelsAndCloses) {
    const std::string remote = serveMovie("/v/full.mp4", movie("full-remote.mp4", 30));
    ZRFullScreenMovieView::playMovieWithURLString(remote, source.get(), snapshotPicture(100, 100));
    auto view = ZRFullScreenMovieView::openView();
    ui.advance(0.25);
    ASSERT_TRUE(view->progressView());
    EXPECT_EQ(view->progressView()->center().x, gScreenBounds.size.width / 2);
    ASSERT_TRUE(runUntil([&] { return arrivals == 1; }));
    ui.tap({100, 500});
    ui.advance(0.3);
    EXPECT_EQ(ZRFullScreenMovieView::openView(), nullptr);
    EXPECT_TRUE(view->isHidden());
    gate.open();
    ASSERT_TRUE(runUntil([&] {
        return pf::FileUtil::exists(cache->videoManager()->cachePathForURLString(remote));
    }));
    settle();
    EXPECT_EQ(view->player(), nullptr);
    EXPECT_EQ(view->playerView(), nullptr);
}

// A failed download leaves the window open with its snapshot until a touch closes it.
TEST_F(FullScreenTest, AFailedDownloadWaitsForATouch) {
    ZRFullScreenMovieView::playMovieWithURLString(web.url("/v/none.mp4"), source.get(), snapshotPicture(100, 100));
    auto view = ZRFullScreenMovieView::openView();
    ui.advance(0.25);
    settle();
    ui.advance(1);
    EXPECT_EQ(ZRFullScreenMovieView::openView(), view);
    EXPECT_EQ(view->player(), nullptr);
    EXPECT_EQ(view->imageView()->superview(), view.get());
    ui.tap({160, 300});
    ui.advance(0.3);
    EXPECT_EQ(ZRFullScreenMovieView::openView(), nullptr);
}

// The full-screen window while its video downloads: the snapshot over the dark background, the progress at 40 %.
TEST_F(FullScreenTest, GoldenFullScreenWindowDownloading) {
    const std::string remote = serveMovie("/v/full-golden.mp4", movie("full-golden.mp4", 30), 0.4);
    ZRFullScreenMovieView::playMovieWithURLString(remote, source.get(), snapshotPicture(100, 100));
    auto view = ZRFullScreenMovieView::openView();
    ui.advance(0.25);
    ASSERT_TRUE(runUntil([&] { return view->progressView() && view->progressView()->progress() > 0.39f; }));
    ui.drain();
    KM_EXPECT_TEXT_GOLDEN(kGoldens, "full-screen-movie-downloading", ui.describe());
    KM_EXPECT_GOLDEN(kGoldens, "full-screen-movie-downloading@2", pf::Renderer::render(2));
    ui.screenshot("full-screen-movie-downloading", 2);
}

} // namespace
} // namespace playertest
