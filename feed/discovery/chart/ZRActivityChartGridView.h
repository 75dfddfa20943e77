#pragma once

#include <memory>

#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class UILabel;
} // namespace pf
class ZRMovie;
class ZRSnapshotView;

// A tile of a chart: a video's snapshot, and along its bottom a dark band with the video's chart position and
// title. Main thread only.
class ZRActivityChartGridView : public pf::UIView {
public:
    static constexpr pf::CGFloat kBandHeight = 24;
    static constexpr pf::CGFloat kBandAlpha = 0.65;

    static std::shared_ptr<ZRActivityChartGridView> create(pf::CGRect frame, pf::UIActivityIndicatorViewStyle style);

    // The grey ground, the snapshot view (with a spinner of the style while it loads), the band and the label.
    bool initWithFrame(pf::CGRect frame, pf::UIActivityIndicatorViewStyle style);
    bool initWithFrame(pf::CGRect frame) override;

    // The snapshot fills the tile; the band is the bottom 24 points and the label sits in it, 5 points in from
    // each side and 1 from its top and bottom.
    void layoutSubviews() override;

    // Keeps the video, loads its snapshot of the size (points) and shows "<index>. <title>". Null empties the tile.
    void setMovie(const std::shared_ptr<ZRMovie>& movie, int snapshotSize, unsigned index);

    const std::shared_ptr<ZRMovie>& movie() const { return mMovie; }
    void setMovie(const std::shared_ptr<ZRMovie>& movie) { mMovie = movie; }

    ZRSnapshotView* snapshotView() const { return mSnapshotView.get(); }
    pf::UIView* bottomView() const { return mBottomView.get(); }
    pf::UILabel* titleLabel() const { return mTitleLabel.get(); }

    const char* className() const override { return "ZRActivityChartGridView"; }

private:
    std::shared_ptr<ZRSnapshotView> mSnapshotView;
    std::shared_ptr<pf::UIView> mBottomView;
    std::shared_ptr<pf::UILabel> mTitleLabel;
    std::shared_ptr<ZRMovie> mMovie;
};
