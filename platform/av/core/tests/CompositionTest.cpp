/*
 * Builds a composition out of two small movies of different length and checks how its tracks are
 * cut and shifted after each insert. SetUp writes the clips through the fake backend, insert
 * places a whole clip at a frame, and expectSpans compares the outcome with a list of spans. Both
 * tracks of the composition must match the same list, so picture and sound are held in step by
 * each check. The order of the inserts matters, since each one moves what earlier ones placed.
 */
#include <gtest/gtest.h>

#include "platform/av/core/AVComposition.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/testing/TempHome.h"

namespace pf {
namespace {

// Times are counted in thirtieths of a second, so frames(4) is 4/30 s and a whole frame count
// stays exact.
CMTime frames(int64_t n) {
    return CMTimeMake(n, 30);
}

// A segment as the test writes it: which clip ("" for an empty span), its source and target ranges in frames.
struct Span {
    std::string clip;
    int64_t sourceStart, targetStart, duration;
};

class CompositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend has to be in place before the first clip is written, because the fixture
        // writes through it.
        FakeMediaBackend::install();
        for (auto [name, count] : {std::pair{"a", 4}, std::pair{"b", 2}}) {
            MediaFixtures::Clip clip;
            clip.frames = count;
            ASSERT_TRUE(MediaFixtures::writeCameraClip(home.file(std::string(name) + ".mp4"), clip));
            clips[name] = AVURLAsset::assetWithPath(home.file(std::string(name) + ".mp4"));
        }
    }
    void TearDown() override { MediaBackend::setShared(nullptr); }

    void insert(const std::string& clip, int64_t at) {
        // The source range is the clip's full duration: 4 frames for "a" and 2 for "b".
        ASSERT_TRUE(composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, clips[clip]->duration()), clips[clip],
                                                 frames(at)));
    }

    // Every track's segments, in order, as spans.
    void expectSpans(const std::vector<Span>& expected, int64_t duration) {
        EXPECT_EQ(CMTimeCompare(composition->duration(), frames(duration)), 0);
        // One video and one audio track are expected however many clips went in, so inserts reuse
        // the tracks instead of adding more.
        ASSERT_EQ(composition->compositionTracks().size(), 2u);
        for (const auto& track : composition->compositionTracks()) {
            SCOPED_TRACE(track->mediaType());
            EXPECT_EQ(CMTimeCompare(CMTimeRangeGetEnd(track->timeRange()), frames(duration)), 0);
            const auto segments = track->segments();
            ASSERT_EQ(segments.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                SCOPED_TRACE(i);
                const auto& seg = segments[i];
                const Span& span = expected[i];
                EXPECT_EQ(CMTimeCompare(seg.target.start, frames(span.targetStart)), 0);
                EXPECT_EQ(CMTimeCompare(seg.target.duration, frames(span.duration)), 0);
                // An empty span has no source track to look at, so only its place and length are
                // compared.
                if (span.clip.empty()) {
                    EXPECT_TRUE(seg.isEmpty());
                    continue;
                }
                ASSERT_FALSE(seg.isEmpty());
                EXPECT_EQ(seg.sourceTrack->path(), home.file(span.clip + ".mp4"));
                EXPECT_EQ(CMTimeCompare(seg.source.start, frames(span.sourceStart)), 0);
                EXPECT_EQ(CMTimeCompare(seg.source.duration, frames(span.duration)), 0);
            }
        }
    }

    TempHome home;
    std::map<std::string, std::shared_ptr<AVURLAsset>> clips;
    std::shared_ptr<AVMutableComposition> composition = AVMutableComposition::composition();
};

TEST_F(CompositionTest, ClipsAddedAtTheEndFollowEachOther) {
    insert("a", 0);
    insert("b", 4);
    insert("a", 6);
    expectSpans({{"a", 0, 0, 4}, {"b", 0, 4, 2}, {"a", 0, 6, 4}}, 10);
}

TEST_F(CompositionTest, AClipAddedPastTheEndLeavesAGap) {
    insert("a", 0);
    insert("b", 7);
    // The gap at frames 4 to 7 shows only in b's target start: there is no segment for it, unlike
    // the explicit empty range in the last test.
    expectSpans({{"a", 0, 0, 4}, {"b", 0, 7, 2}}, 9);
}

TEST_F(CompositionTest, AClipAddedAtTheStartMovesTheOthersBack) {
    insert("a", 0);
    insert("b", 0);
    expectSpans({{"b", 0, 0, 2}, {"a", 0, 2, 4}}, 6);
}

TEST_F(CompositionTest, AClipAddedInsideAnotherSplitsIt) {
    insert("a", 0);
    insert("a", 4);
    // Frame 5 is one frame into the second "a", which covers 4 to 8. It splits into source frame 0
    // at 4 and source frames 1 to 3, which restart at 7 once b's two frames are in.
    insert("b", 5);
    expectSpans({{"a", 0, 0, 4}, {"a", 0, 4, 1}, {"b", 0, 5, 2}, {"a", 1, 7, 3}}, 10);
}

TEST_F(CompositionTest, AnEmptyRangeMovesTheLaterClipsBack) {
    insert("a", 0);
    insert("b", 4);
    // The empty range goes into each track on its own, so both have to be changed to stay in step.
    // It moves b from 4 to 7, so b ends at 9, where the next insert joins on.
    for (const auto& track : composition->compositionTracks()) {
        track->insertEmptyTimeRange(CMTimeRangeMake(frames(4), frames(3)));
    }
    insert("b", 9);
    expectSpans({{"a", 0, 0, 4}, {"", 0, 4, 3}, {"b", 0, 7, 2}, {"b", 0, 9, 2}}, 11);
}

} // namespace
} // namespace pf
