/*
 * Checks a recording progress bar three ways: by its pixels, by the counts and rectangles it
 * reports after each call, and by its blinking cursor on virtual time. Segment lengths are ticks
 * and 150 ticks fill the width, so a running total is scaled by width / 150 and rounded to whole
 * points. A test puts a bar in the fixture's window, changes it, drains the driver, then reads its
 * state or a rendered picture. The pixel checks expect colours blended over white, so they hold
 * only while the bar's alpha and the window's colour match the values used here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRMovieProgressView.h"
#include "app/tests/RecordingViewsFixture.h"
#include "platform/ui/kit/Renderer.h"

namespace {

using pf::CGRectMake;

// The bar as the camera screen lays it: 320 x 15, here 100 points down a white window.
constexpr pf::CGFloat kBarTop = 100;
constexpr pf::CGFloat kBarHeight = 15;
// The colours are spelled out as bytes instead of being read from the bar, so a changed default
// shows up in the pixel checks too.
constexpr RGB kWhite{255, 255, 255};
constexpr RGB kEmpty{0, 0, 0};
constexpr RGB kTint{254, 85, 65};
// The same black as kEmpty: a probe tells a separator from the empty bar only where the line
// covers the tint, the deletion colour or the mark.
constexpr RGB kSeparator{0, 0, 0};
constexpr RGB kDeleting{231, 62, 62};
constexpr RGB kCursor{255, 255, 255};
constexpr RGB kMark{251, 255, 0};

// The window shares ownership of the returned bar, so a test that wants it destroyed has to take
// it out of the window as well as drop this pointer.
std::shared_ptr<ZRMovieProgressView> addBar(RecordingViewsFixture& f) {
    auto bar = pf::UIView::create<ZRMovieProgressView>(CGRectMake(0, kBarTop, 320, kBarHeight));
    f.window->addSubview(bar);
    f.driver.drain();
    return bar;
}

// What the bar shows at x (points from its left end), as seen through its 0.65 alpha over the white window.
RGB seen(RGB colour) {
    // 0.65 must equal the alpha that MadeWithItsLook expects. Black, for example, comes out near
    // 89 in each channel (0.35 x 255), while the white cursor stays white.
    return blended(colour, 0.65, kWhite);
}

std::uint32_t probe(const pf::UIImage& picture, pf::CGFloat x) {
    // The bar starts at the window's left edge, so x needs no offset; y is 100 + 7.5, the middle
    // of the bar.
    return pixelAt(picture, x, kBarTop + kBarHeight / 2);
}

TEST(ZRMovieProgressView, MadeWithItsLook) {
    RecordingViewsFixture f;
    auto bar = addBar(f);
    EXPECT_EQ(bar->backgroundColor(), gColorBlack);
    EXPECT_TRUE(bar->clipsToBounds());
    EXPECT_FLOAT_EQ(bar->alpha(), 0.65f);
    EXPECT_EQ(bar->tintColor(), gColorAccent);
    EXPECT_EQ(bar->separatorColor(), pf::UIColor::blackColor());
    EXPECT_EQ(bar->deletingColor(), pf::UIColor::colorWithRed(231.f / 255, 62.f / 255, 62.f / 255, 1));
    EXPECT_EQ(bar->shiningColor(), pf::UIColor::whiteColor());
    EXPECT_EQ(bar->validLineColor(), pf::UIColor::colorWithRed(251.f / 255, 1, 0, 1));
    EXPECT_EQ(bar->numberOfSegments(), 0u);
    EXPECT_FALSE(bar->isDeleting());
    EXPECT_FALSE(bar->isShining());
    // With no ticks the filled part is 0 wide but keeps the bar's height, and the cursor has its
    // place at the left end even while it is hidden.
    EXPECT_EQ(bar->totalProgressRect(), CGRectMake(0, 0, 0, kBarHeight));
    EXPECT_EQ(bar->shiningRect(), CGRectMake(0, 0, 5, kBarHeight));
}

// Pixels along the bar's middle line for segment sets, a pending deletion and the cursor. A line of one point at x
// covers x - 0.5 to x + 0.5, so probes at x - 0.25 and x + 0.25 both land on it.
TEST(ZRMovieProgressView, DrawsTheMarkSegmentsSeparatorsDeletionAndCursor) {
    struct Probe {
        pf::CGFloat x;
        RGB colour;
    };
    struct Case {
        const char* name;
        // In ticks. Edges come from running totals: 12, 7 and 20 add up to 12, 19 and 39, which
        // scale to 25.6, 40.53 and 83.2 and round to 26, 41 and 83. So 29 ticks end at 62, short
        // of the mark at 64, while 30 end right on it and their separator covers it.
        std::vector<std::uint32_t> segments;
        // The deletion colour starts a point before the segment's left edge: with that edge at 41,
        // x = 39.75 is still tinted and 40.25 is not, so the separator has the deletion colour on
        // both sides.
        bool deleting;
        // The cursor is 5 points wide from the filled end, 83 to 88 for 39 ticks. On a full bar it
        // would start at 320 and is clipped away, so that case has no cursor probe.
        bool shined;
        std::vector<Probe> probes;
    } cases[] = {
        {"empty: the mark at 64",
         {},
         false,
         false,
         {{2.5f, kEmpty}, {63.75f, kMark}, {64.25f, kMark}, {62.5f, kEmpty}, {65.5f, kEmpty}, {300, kEmpty}}},
        {"empty and shining: the cursor at the left end",
         {},
         false,
         true,
         {{0.25f, kCursor}, {4.75f, kCursor}, {5.25f, kEmpty}, {64.25f, kMark}}},
        {"29 ticks end short of the mark",
         {29},
         false,
         false,
         {{30, kTint}, {61.25f, kTint}, {61.75f, kSeparator}, {62.25f, kSeparator}, {63, kEmpty}, {64.25f, kMark}}},
        {"30 ticks reach the mark",
         {30},
         false,
         false,
         {{30, kTint}, {63.25f, kTint}, {63.75f, kSeparator}, {64.25f, kSeparator}, {65, kEmpty}}},
        {"150 ticks fill the bar",
         {50, 50, 50},
         false,
         true,
         {{1, kTint},
          {106.75f, kSeparator},
          {107.25f, kSeparator},
          {150, kTint},
          {212.75f, kSeparator},
          {213.25f, kSeparator},
          {300, kTint},
          {319.25f, kTint},
          {319.75f, kSeparator}}},
        {"12, 7 and 20 ticks: separators at 26, 41 and 83, the cursor after them",
         {12, 7, 20},
         false,
         true,
         {{20, kTint},
          {25.75f, kSeparator},
          {26.25f, kSeparator},
          {35, kTint},
          {41.25f, kSeparator},
          {64, kTint},
          {82.75f, kSeparator},
          {83.75f, kCursor},
          {87.75f, kCursor},
          {88.25f, kEmpty}}},
        {"the last segment about to go, the cursor hidden",
         {12, 7, 20},
         true,
         true,
         {{20, kTint},
          {38, kTint},
          {39.75f, kTint},
          {40.25f, kDeleting},
          {40.75f, kSeparator},
          {41.25f, kSeparator},
          {42, kDeleting},
          {64, kDeleting},
          {82.25f, kDeleting},
          {82.75f, kSeparator},
          {85.5f, kEmpty}}},
        {"a single segment about to go",
         {30},
         true,
         false,
         {{1, kDeleting}, {63.25f, kDeleting}, {64.25f, kSeparator}, {66, kEmpty}}},
    };
    for (const auto& c : cases) {
        // A new window for each case, so no earlier bar lies under the one being probed.
        RecordingViewsFixture f;
        auto bar = addBar(f);
        bar->setProgresses(c.segments.data(), unsigned(c.segments.size()));
        // Comes after the segments are set, because beginning a deletion on a bar without segments
        // does nothing.
        if (c.deleting) {
            bar->beginDeleteBackward();
        }
        // One call on a new bar brings the cursor out at once; startShining would show it only
        // after a second of virtual time.
        if (c.shined) {
            bar->shine();
        }
        f.driver.drain();
        // At scale 2 half a point is one pixel, so the quarter-point probes fall in pixel middles:
        // 63.75 and 64.25 read the two pixels of the line at 64.
        auto picture = pf::Renderer::render(2);
        ASSERT_NE(picture, nullptr);
        for (const auto& p : c.probes) {
            EXPECT_TRUE(pixelNear(probe(*picture, p.x), seen(p.colour))) << c.name << ", x = " << p.x;
        }
        // The window around the bar stays as it was.
        EXPECT_TRUE(pixelNear(pixelAt(*picture, 100, kBarTop - 1), kWhite)) << c.name;
        EXPECT_TRUE(pixelNear(pixelAt(*picture, 100, kBarTop + kBarHeight + 1), kWhite)) << c.name;
        f.driver.screenshot("case" + std::to_string(&c - cases), 2);
    }
}

// Scripts of calls and the state after each: the calls that change nothing, the limits and a deletion.
TEST(ZRMovieProgressView, CallsAndTheirLimits) {
    using Bar = ZRMovieProgressView;
    // A call and the state expected right after it. The steps of a case share one bar, so each
    // builds on those before: finishing the deletion leaves 12 + 7 = 19 ticks, and 4 put into a
    // new third segment make 23.
    struct Step {
        const char* call;
        std::function<void(Bar&)> run;
        // Counts empty segments too: setting index 149 alone gives 150 segments with 5 ticks in
        // all. Indexes from 150 up are ignored, and longer arrays are cut to 150 values.
        unsigned segments;
        std::uint64_t ticks;
        // Clearing the bar leaves a pending deletion pending; the next finish ends it and drops
        // nothing.
        bool deleting;
    };
    const std::vector<std::uint32_t> twoHundredOnes(200, 1);
    const std::uint32_t three[] = {12, 7, 20};
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"deletion calls without a deletion",
         {{"finish", [](Bar& b) { b.finishDeleteBackward(); }, 0, 0, false},
          {"begin with no segment", [](Bar& b) { b.beginDeleteBackward(); }, 0, 0, false},
          {"set 3 segments", [&](Bar& b) { b.setProgresses(three, 3); }, 3, 39, false},
          {"finish unbegun", [](Bar& b) { b.finishDeleteBackward(); }, 3, 39, false},
          {"cancel unbegun", [](Bar& b) { b.cancelDeleteBackward(); }, 3, 39, false}}},
        {"a deletion cancelled, then one finished",
         {{"set 3 segments", [&](Bar& b) { b.setProgresses(three, 3); }, 3, 39, false},
          {"begin", [](Bar& b) { b.beginDeleteBackward(); }, 3, 39, true},
          {"cancel", [](Bar& b) { b.cancelDeleteBackward(); }, 3, 39, false},
          {"begin again", [](Bar& b) { b.beginDeleteBackward(); }, 3, 39, true},
          {"begin twice", [](Bar& b) { b.beginDeleteBackward(); }, 3, 39, true},
          {"finish", [](Bar& b) { b.finishDeleteBackward(); }, 2, 19, false},
          {"finish again", [](Bar& b) { b.finishDeleteBackward(); }, 2, 19, false},
          {"a new third segment starts empty", [](Bar& b) { b.setProgress(4, 2); }, 3, 23, false}}},
        {"a deletion outlasting its segments",
         {{"set 3 segments", [&](Bar& b) { b.setProgresses(three, 3); }, 3, 39, false},
          {"begin", [](Bar& b) { b.beginDeleteBackward(); }, 3, 39, true},
          {"clear", [](Bar& b) { b.clear(); }, 0, 0, true},
          {"finish drops nothing", [](Bar& b) { b.finishDeleteBackward(); }, 0, 0, false},
          {"a first segment", [](Bar& b) { b.setProgress(2, 0); }, 1, 2, false}}},
        {"segment indexes at and past the limit",
         {{"index 150", [](Bar& b) { b.setProgress(5, 150); }, 0, 0, false},
          {"index 4000000000", [](Bar& b) { b.setProgress(5, 4000000000u); }, 0, 0, false},
          {"index 149", [](Bar& b) { b.setProgress(5, 149); }, 150, 5, false},
          {"a lower index keeps the count", [](Bar& b) { b.setProgress(1, 0); }, 150, 6, false}}},
        {"more than 150 values and none",
         {{"200 values", [&](Bar& b) { b.setProgresses(twoHundredOnes.data(), 200); }, 150, 150, false},
          {"no values", [](Bar& b) { b.setProgresses(nullptr, 3); }, 0, 0, false}}},
        {"a cleared bar shows no earlier segment again",
         {{"set 3 segments", [&](Bar& b) { b.setProgresses(three, 3); }, 3, 39, false},
          {"clear", [](Bar& b) { b.clear(); }, 0, 0, false},
          {"third segment alone", [](Bar& b) { b.setProgress(10, 2); }, 3, 10, false},
          {"fewer values", [&](Bar& b) { b.setProgresses(three, 1); }, 1, 12, false},
          {"second segment", [](Bar& b) { b.setProgress(3, 1); }, 2, 15, false}}},
    };
    for (const auto& c : cases) {
        RecordingViewsFixture f;
        auto bar = addBar(f);
        for (const auto& s : c.steps) {
            s.run(*bar);
            f.driver.drain();
            const std::string where = std::string(c.name) + ": " + s.call;
            EXPECT_EQ(bar->numberOfSegments(), s.segments) << where;
            EXPECT_EQ(bar->totalProgress(), s.ticks) << where;
            EXPECT_EQ(bar->isDeleting(), s.deleting) << where;
            // The total is rounded once, halves up. Rounding 12, 7 and 20 ticks separately would
            // give 26 + 15 + 43 = 84, not the 83 expected for 39. A segment awaiting deletion
            // still counts.
            const pf::CGFloat filled = pf::CGFloat(std::floor(double(s.ticks) * 320 / 150 + 0.5));
            EXPECT_EQ(bar->totalProgressRect(), CGRectMake(0, 0, filled, kBarHeight)) << where;
            EXPECT_EQ(bar->shiningRect(), CGRectMake(filled, 0, 5, kBarHeight)) << where;
        }
    }
}

// The filled part follows the width: a wider bar lays its segments out again.
TEST(ZRMovieProgressView, RelaysItsSegmentsWhenResized) {
    RecordingViewsFixture f;
    auto bar = addBar(f);
    const std::uint32_t segments[] = {12, 7, 20};
    bar->setProgresses(segments, 3);
    f.driver.drain();
    // Only the frame changes; the ticks are not set again, so the new rectangles must come from
    // the stored segments.
    bar->setFrame(CGRectMake(0, kBarTop, 160, kBarHeight));
    f.driver.drain();
    EXPECT_EQ(bar->totalProgressRect(), CGRectMake(0, 0, 42, kBarHeight)); // 39 x 160 / 150 = 41.6
    EXPECT_EQ(bar->shiningRect(), CGRectMake(42, 0, 5, kBarHeight));
}

// The cursor blinks once a second between startShining and stopShining, on virtual time; a second start keeps the
// one timer; a pending deletion hides it.
TEST(ZRMovieProgressView, CursorBlinksOnItsTimer) {
    RecordingViewsFixture f;
    auto bar = addBar(f);
    const std::uint32_t segments[] = {30};
    bar->setProgresses(segments, 1);
    // The middle of the cursor: 30 ticks end at 64, so it covers 64 to 69, clear of the separator
    // that ends at 64.5.
    const pf::CGFloat cursor = 66.5f;
    auto cursorShows = [&] {
        f.driver.drain();
        auto picture = pf::Renderer::render(2);
        const bool white = pixelNear(probe(*picture, cursor), seen(kCursor));
        // Rules out a third colour, so a false result means an empty bar there and not something
        // else painted over the spot.
        EXPECT_TRUE(white || pixelNear(probe(*picture, cursor), seen(kEmpty)));
        return white;
    };
    bar->startShining();
    EXPECT_TRUE(bar->isShining());
    f.driver.advance(0.5);
    // Half a second into the first period on purpose: a restarted timer would first flip at 1.5
    // instead of 1.0, and a second timer would flip the cursor back off at 1.5.
    bar->startShining();
    struct Step {
        double at;
        bool shows;
    } steps[] = {{0.99, false}, {1.0, true}, {1.5, true}, {1.99, true}, {2.0, false}, {3.0, true}};
    // Step times count from the first startShining, and 0.5 has already passed; each advance
    // covers just the difference, so the first is 0.49.
    double now = 0.5;
    for (const auto& s : steps) {
        f.driver.advance(s.at - now);
        now = s.at;
        EXPECT_EQ(bar->isShined(), s.shows) << "at " << s.at;
        EXPECT_EQ(cursorShows(), s.shows) << "at " << s.at;
    }

    // Deleting hides the shown cursor; cancelling shows it again.
    bar->beginDeleteBackward();
    // The blink state outlives the hiding, which is why cancelling brings the cursor back without
    // waiting for the timer.
    EXPECT_TRUE(bar->isShined());
    EXPECT_FALSE(cursorShows());
    bar->cancelDeleteBackward();
    EXPECT_TRUE(cursorShows());

    // Stopping clears a cursor that is showing, and the 5 seconds that follow would reveal a timer
    // still running.
    bar->stopShining();
    EXPECT_FALSE(bar->isShining());
    EXPECT_FALSE(bar->isShined());
    EXPECT_FALSE(cursorShows());
    f.driver.advance(5);
    EXPECT_FALSE(bar->isShined());
    EXPECT_FALSE(cursorShows());

    // Started again, it blinks from then on; a bar that goes while shining takes its timer with it.
    bar->startShining();
    f.driver.advance(1);
    EXPECT_TRUE(cursorShows());
    std::weak_ptr<ZRMovieProgressView> gone = bar;
    bar->removeFromSuperview();
    bar.reset();
    // Holds only if the running timer does not own the bar. The 3 seconds after it give a leftover
    // timer time to fire on the destroyed bar.
    EXPECT_TRUE(gone.expired());
    f.driver.advance(3);
}

} // namespace
