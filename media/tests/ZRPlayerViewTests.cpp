#include "media/tests/PlayerTestKit.h"

#include "platform/av/core/AVMediaFormat.h"
#include "platform/foundation/FileUtil.h"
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
    ASSERT_TRUE(ui.loop().runMainUntil([&] { return record->playCount() == 1; }, 0, 20));
    EXPECT_TRUE(player->snapshotView()->isHidden() || player->snapshotView()->alpha() == 0);
    ui.advance(0.1); // the end: back to the start, then play again after 0.1 s
    ui.advance(0.2);
    ASSERT_TRUE(ui.loop().runMainUntil([&] { return record->playCount() == 2; }, 0, 20));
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

} // namespace
} // namespace playertest
