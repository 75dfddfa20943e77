/*
 * Drives a player through virtual time, which moves only when the test advances the run loop, so
 * positions and observer calls can be compared exactly. A one-second clip is played, paused,
 * sought and run to its end, and files that cannot be opened are tried after it.
 */
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "platform/av/core/playback/AVPlayer.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Thread.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URL.h"
#include "platform/testing/RunLoopDriver.h"

namespace pf::testing_media {
namespace {

using PlayerTest = MediaTest;

TEST_F(PlayerTest, PlaysInVirtualTimeWithPeriodicObserverSeeksAndAPauseAtTheEnd) {
    MediaFixtures::Clip clip;
    clip.frames = 30;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(file("one.mp4"), clip));
    RunLoopDriver driver;
    auto player = AVPlayer::playerWithURL(URL::create("file://" + file("one.mp4")));
    ASSERT_EQ(player->status(), AVPlayerStatusReadyToPlay);
    EXPECT_EQ(CMTimeCompare(player->currentItem()->duration(), CMTimeMake(1, 1)), 0);
    std::vector<double> calls;
    player->addPeriodicTimeObserverForInterval(CMTimeMake(1, 10), DispatchQueue::main(), [&](CMTime t) {
        EXPECT_TRUE(Thread::isMainThread());
        calls.push_back(CMTimeGetSeconds(t));
    });
    int ends = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        AVPlayerItemDidPlayToEndTimeNotification, player->currentItem(), nullptr, [&](const auto&) { ++ends; });

    player->play();
    driver.advance(0.35);
    // 0.35 s of play passes the marks 0, 0.1, 0.2 and 0.3; the next mark, 0.4, is not reached.
    EXPECT_EQ(calls, (std::vector<double>{0, 0.1, 0.2, 0.3}));
    EXPECT_EQ(CMTimeCompare(player->currentTime(), CMTimeMake(35, 100)), 0);
    player->pause();
    driver.advance(0.5);
    // Pausing gives one more call, at the position where play stopped. The half second that
    // follows adds none, so there are five.
    EXPECT_EQ(calls.back(), 0.35);
    EXPECT_EQ(calls.size(), 5u);

    bool seeked = false;
    player->seekToTime(CMTimeMake(8, 10), [&](bool finished) {
        EXPECT_TRUE(Thread::isMainThread());
        seeked = finished;
    });
    // The seek is answered through the main queue, so the block has not run yet.
    EXPECT_FALSE(seeked);
    driver.drainMain();
    EXPECT_TRUE(seeked);
    EXPECT_EQ(calls.back(), 0.8);
    player->play();
    driver.advance(0.5);
    // 0.8 stands twice: once from the seek and once from starting to play there. Half a second
    // more would lead to 1.3, but the clip ends at 1.0, where the player stops, sets its rate to 0
    // and posts one end notice.
    EXPECT_EQ(calls, (std::vector<double>{0, 0.1, 0.2, 0.3, 0.35, 0.8, 0.8, 0.9, 1.0}));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_EQ(CMTimeCompare(player->currentTime(), CMTimeMake(1, 1)), 0);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(PlayerTest, MissingOrCorruptFilesFail) {
    RunLoopDriver driver;
    ASSERT_TRUE(FileUtil::writeFileAtomically(file("bad.mp4"), std::string(200, 'x')));
    for (const std::string& path :
         {file("missing.mp4"), file("bad.mp4"), std::string(KM_SOURCE_DIR) + "/platform/av/testing/data/corrupt.mp4"}) {
        auto player = AVPlayer::playerWithURL(URL::create("file://" + path));
        EXPECT_EQ(player->status(), AVPlayerStatusFailed);
        EXPECT_EQ(player->currentItem()->status(), AVPlayerItemStatusFailed);
        EXPECT_TRUE(player->currentItem()->error());
        // Playing a failed item has no effect: the rate stays 0.
        player->play();
        EXPECT_EQ(player->rate(), 0);
    }
}

} // namespace
} // namespace pf::testing_media
