/*
 * Builds one row of the video grid and turns taps on it into selections. The initialiser creates
 * the thumbnails and lines once; refreshWithAssetItems() then only changes pictures, visibility
 * and one frame, so a reused cell keeps its views. A single recognizer on the cell serves the
 * three thumbnails, and selectVideoAtPoint() finds the one hit by its frame. The slot index links
 * everything: slot i of mVideoImage shows entry i of mAssetItems, and a tap reads the asset back
 * through the same index.
 */
#include "app/recording/ZRVideoSelectionTableViewCell.h"

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRVideoSelectionViewController.h"
#include "platform/av/core/library/ALAsset.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"

std::shared_ptr<ZRVideoSelectionTableViewCell> ZRVideoSelectionTableViewCell::initWithReuseIdentifier(
    const std::string& reuseIdentifier, const std::weak_ptr<ZRVideoSelectionViewController>& viewController) {
    auto cell = ZRTableViewCell::create<ZRVideoSelectionTableViewCell>(
        pf::UITableViewCellStyleDefault, reuseIdentifier, ZRTableViewCell::plainStyleByDefault());
    if (!cell) {
        return nullptr;
    }
    cell->mViewController = viewController;
    // The cell owns the recognizer and the recognizer owns this closure, so a strong pointer here
    // would be a cycle that keeps the cell alive for good.
    std::weak_ptr<ZRVideoSelectionTableViewCell> weak = cell;
    auto tap = pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer& recognizer) {
        if (auto me = weak.lock()) {
            me->selectVideoAtPoint(recognizer.locationInView(me.get()));
        }
    });
    cell->addGestureRecognizer(tap);
    return cell;
}

bool ZRVideoSelectionTableViewCell::initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style,
                                                                           const std::string& reuseIdentifier,
                                                                           bool plain) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifierPlainStyle(style, reuseIdentifier, plain)) {
        return false;
    }
    setBackgroundColor(gColorBlack);
    setTintColor(gColorBackground);
    setSelectedTintColor(gColorSelectedTint);
    // The slots start at x 0, 107 and 214, which leaves a one-point gap after each 106-point
    // square. They stay hidden until a refresh gives them a video.
    for (int i = 0; i < kColumns; ++i) {
        auto thumbnail = pf::UIView::create<pf::UIImageView>(
            pf::CGRectMake(kColumnStride * i, 0, kThumbnailSide, kThumbnailSide));
        thumbnail->setClipsToBounds(true);
        thumbnail->setContentMode(pf::UIViewContentModeScaleToFill);
        thumbnail->setUserInteractionEnabled(true);
        thumbnail->setHidden(true);
        contentView()->addSubview(thumbnail);
        mVideoImage[size_t(i)] = thumbnail;
    }
    // The dividers fill the gaps at x 106 and 213. The bottom line starts with no width, as its
    // length depends on the number of videos.
    const pf::CGRect lines[] = {pf::CGRectMake(kThumbnailSide, 0, 1, kThumbnailSide),
                                pf::CGRectMake(kThumbnailSide + kColumnStride, 0, 1, kThumbnailSide),
                                pf::CGRectMake(0, kThumbnailSide, 0, 1)};
    for (size_t i = 0; i < mLineViews.size(); ++i) {
        auto line = pf::UIView::create(lines[i]);
        line->setBackgroundColor(gColorWhite);
        contentView()->addSubview(line);
        mLineViews[i] = line;
    }
    return true;
}

pf::UIImageView* ZRVideoSelectionTableViewCell::thumbnailView(int index) const {
    return index >= 0 && index < kColumns ? mVideoImage[size_t(index)].get() : nullptr;
}

pf::UIView* ZRVideoSelectionTableViewCell::lineView(int index) const {
    return index >= 0 && index < 3 ? mLineViews[size_t(index)].get() : nullptr;
}

void ZRVideoSelectionTableViewCell::refreshWithAssetItems(const std::vector<std::shared_ptr<pf::ALAsset>>& assetItems) {
    mAssetItems = assetItems;
    const size_t count = std::min<size_t>(assetItems.size(), kColumns);
    for (size_t i = 0; i < size_t(kColumns); ++i) {
        auto& thumbnail = mVideoImage[i];
        // A null entry hides its thumbnail but still counts in count, so the lines are drawn as if
        // the slot were filled.
        if (i < count && assetItems[i]) {
            auto picture = assetItems[i]->thumbnail();
            thumbnail->setImage(picture ? pf::UIImage::imageWithCGImage(picture) : nullptr);
            thumbnail->setHidden(false);
        } else {
            thumbnail->setImage(nullptr);
            thumbnail->setHidden(true);
        }
    }
    mLineViews[0]->setHidden(count < 1);
    mLineViews[1]->setHidden(count < 2);
    // One stride per video: two videos give a line of 214 points, none gives a line of no width.
    mLineViews[2]->setFrame(pf::CGRectMake(0, kThumbnailSide, static_cast<pf::CGFloat>(count) * kColumnStride, 1));
}

void ZRVideoSelectionTableViewCell::selectVideoAtPoint(pf::CGPoint point) {
    for (size_t i = 0; i < size_t(kColumns) && i < mAssetItems.size(); ++i) {
        const auto& thumbnail = mVideoImage[i];
        // The frames are in the content view's coordinates and the point in the cell's, so the
        // test relies on the content view starting at the cell's origin. A point in a gap hits no
        // slot.
        if (thumbnail->isHidden() || !pf::CGRectContainsPoint(thumbnail->frame(), point)) {
            continue;
        }
        auto list = mViewController.lock();
        if (!list || !mAssetItems[i]) {
            return;
        }
        auto representation = mAssetItems[i]->defaultRepresentation();
        // An asset without a representation reports a null URL, which clears the selection held by
        // the list.
        list->didSelectView(*thumbnail, representation ? representation->url() : nullptr);
        return;
    }
}
