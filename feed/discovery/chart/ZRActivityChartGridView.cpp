/*
 * Builds and fills one chart tile. The band and the label are children of the snapshot view, not
 * of the tile, and layout places all three from the tile's bounds. Setting a video stores it, asks
 * the snapshot view for the picture and writes the rank and title; the stored video is what a tap
 * on the row later reads back.
 */
#include "feed/discovery/chart/ZRActivityChartGridView.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "core/model/ZRMovie.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRSnapshotView.h"

std::shared_ptr<ZRActivityChartGridView> ZRActivityChartGridView::create(pf::CGRect frame,
                                                                         pf::UIActivityIndicatorViewStyle style) {
    auto view = std::make_shared<ZRActivityChartGridView>();
    if (!view->initWithFrame(frame, style)) {
        return nullptr;
    }
    return view;
}

bool ZRActivityChartGridView::initWithFrame(pf::CGRect frame) {
    // The form without a style falls back to the white spinner.
    return initWithFrame(frame, pf::UIActivityIndicatorViewStyleWhite);
}

bool ZRActivityChartGridView::initWithFrame(pf::CGRect frame, pf::UIActivityIndicatorViewStyle style) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(pf::UIColor::grayColor());
    setClipsToBounds(true);
    // Automatic resizing is off because layoutSubviews computes each frame itself.
    setAutoresizesSubviews(false);
    setAutoresizingMask(pf::UIViewAutoresizingNone);

    mSnapshotView = ZRSnapshotView::create(pf::CGRectZero, style);
    addSubview(mSnapshotView);

    mBottomView = pf::UIView::create(pf::CGRectZero);
    mBottomView->setBackgroundColor(pf::UIColor::colorWithWhite(0, kBandAlpha));
    mSnapshotView->addSubview(mBottomView);

    mTitleLabel = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
    mTitleLabel->setClipsToBounds(true);
    mTitleLabel->setBackgroundColor(gColorClear);
    mTitleLabel->setTextColor(gColorWhite);
    mTitleLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mTitleLabel->setFont(pf::UIFont::boldSystemFontOfSize(12));
    // Added after the band, so the text is drawn over it.
    mSnapshotView->addSubview(mTitleLabel);
    return true;
}

void ZRActivityChartGridView::layoutSubviews() {
    pf::UIView::layoutSubviews();
    const pf::CGRect area = bounds();
    const pf::CGFloat width = area.size.width;
    const pf::CGFloat height = area.size.height;
    mSnapshotView->setFrame(area);
    // The band is in the snapshot view's coordinates, which match the tile's size because the
    // snapshot fills it. For a tile of 104 by 104 the band starts at y = 80, and the label gets x
    // = 5, y = 81, width 94 and height 22.
    const pf::CGRect band = pf::CGRectMake(0, height - kBandHeight, width, kBandHeight);
    mBottomView->setFrame(band);
    mTitleLabel->setFrame(pf::CGRectInset(band, 5, 1));
}

void ZRActivityChartGridView::setMovie(const std::shared_ptr<ZRMovie>& movie, int snapshotSize, unsigned index) {
    mMovie = movie;
    // A reused tile must lose its old picture and title as well as its video. The size and the
    // position are not used in this case.
    if (!movie) {
        mSnapshotView->setImageWithURLString(std::string());
        mTitleLabel->setText(std::string());
        return;
    }
    mSnapshotView->setImageWithURLString(movie->snapshotURLForSize(snapshotSize).value_or(std::string()));
    // A video without a title still shows its rank, for example "3. ".
    mTitleLabel->setText(std::to_string(index) + ". " + movie->videoTitle().value_or(std::string()));
}
