#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/ui/base/UIColor.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class Timer;
}

// The camera screen's recorded-time bar: segments of ticks on a scale of 150 ticks across the bar's width, in the
// accent colour with black lines between them, a yellow mark at 3 seconds (30 ticks), a white cursor at the end of
// the filled part that blinks once a second while shining, and the last segment in red while its deletion waits for
// confirmation (the cursor is not drawn then). At most 150 segments. Main thread only.
class ZRMovieProgressView : public pf::UIView {
public:
    static constexpr unsigned kMaxSegments = 150;
    // Ticks that fill the bar.
    static constexpr unsigned kTicksAcross = 150;
    static constexpr pf::CGFloat kShiningWidth = 5;
    static constexpr double kShiningInterval = 1.0;

    ~ZRMovieProgressView() override;
    bool initWithFrame(pf::CGRect frame) override;

    // The first min(count, 150) values become the segments; a null pointer gives none.
    void setProgresses(const std::uint32_t* progresses, unsigned count);
    // Stores the ticks of one segment, counting it (and any uncounted segment before it, as empty) when it lies
    // beyond the last one. An index of 150 or more is ignored.
    void setProgress(std::uint32_t value, unsigned segment);
    // No segment.
    void clear();

    // With at least one segment: the last one shows as about to be deleted.
    void beginDeleteBackward();
    // While deleting: the last segment goes.
    void finishDeleteBackward();
    // While deleting: the last segment stays.
    void cancelDeleteBackward();
    bool isDeleting() const { return mDeleting; }

    // The cursor blinks (a repeating 1 s timer) until stopShining; starting again while shining changes nothing.
    void startShining();
    void stopShining();
    // One blink: the cursor shows or hides.
    void shine();
    bool isShining() const { return mTimer != nullptr; }
    bool isShined() const { return mShined; }

    // The filled and cursor rectangles from the segments and the width; redraws.
    void calculateLayout();

    unsigned numberOfSegments() const { return mNumberOfSegments; }
    std::uint32_t progressForSegment(unsigned segment) const;
    // Ticks of every segment together.
    std::uint64_t totalProgress() const;
    pf::CGRect totalProgressRect() const { return mTotalProgressRect; }
    pf::CGRect shiningRect() const { return mShiningRect; }

    pf::UIColor tintColor() const { return mTintColor; }
    pf::UIColor separatorColor() const { return mSeparatorColor; }
    pf::UIColor deletingColor() const { return mDeletingColor; }
    pf::UIColor shiningColor() const { return mShiningColor; }
    pf::UIColor validLineColor() const { return mValidLineColor; }

    void layoutSubviews() override;
    void drawRect(pf::CGRect rect) override;
    const char* className() const override { return "ZRMovieProgressView"; }

private:
    // The width in points of a number of ticks, whole points, rounded.
    pf::CGFloat widthOfTicks(std::uint64_t ticks) const;

    std::array<std::uint32_t, kMaxSegments> mProgressInSegments{};
    unsigned mNumberOfSegments = 0;
    pf::CGRect mTotalProgressRect = pf::CGRectZero;
    pf::CGRect mShiningRect = pf::CGRectZero;
    pf::UIColor mTintColor;
    pf::UIColor mSeparatorColor;
    pf::UIColor mDeletingColor;
    pf::UIColor mShiningColor;
    pf::UIColor mValidLineColor;
    std::shared_ptr<pf::Timer> mTimer;
    bool mDeleting = false;
    bool mShined = false;
};
