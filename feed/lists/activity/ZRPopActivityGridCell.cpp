/*
 * Gives each tile of the grid row its own badge, created hidden and placed again on every layout.
 * Which badges show depends on the row number and on the items set, so the items must be given
 * before updateBadgeStateForRow.
 */
#include "feed/lists/activity/ZRPopActivityGridCell.h"

#include <algorithm>

#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"

bool ZRPopActivityGridCell::initWithReuseIdentifier(const std::string& reuseIdentifier,
                                                    const std::shared_ptr<ZRViewController>& viewController) {
    if (!ZRUserActivityGridCell::initWithReuseIdentifier(reuseIdentifier, viewController)) {
        return false;
    }
    for (std::size_t i = 0; i < kTileCount; ++i) {
        mPopBadgeViews[i] = pf::UIImageView::createWithImage(pf::UIImage::imageNamed(kBadgeImageName));
        mPopBadgeViews[i]->setHidden(true);
        if (auto* tile = snapshotView(i)) {
            tile->addSubview(mPopBadgeViews[i]);
        }
    }
    return true;
}

void ZRPopActivityGridCell::updateBadgeStateForRow(std::uint32_t row) {
    // The videos decide the count when there are any, the users otherwise.
    const std::size_t count = !movies().empty() ? movies().size() : users().size();
    for (std::size_t i = 0; i < std::min(count, kTileCount); ++i) {
        // Row 3 holds entries 9 to 11, so only its first tile wears the badge. The 64-bit product
        // keeps a large row from wrapping round to a small entry.
        const std::uint64_t entry = 3ull * row + i;
        mPopBadgeViews[i]->setHidden(entry > kLastBadgedEntry);
    }
}

void ZRPopActivityGridCell::layoutSubviews() {
    ZRUserActivityGridCell::layoutSubviews();
    for (std::size_t i = 0; i < kTileCount; ++i) {
        auto* tile = snapshotView(i);
        if (!tile) {
            continue;
        }
        const pf::CGSize badge = mPopBadgeViews[i]->frame().size;
        mPopBadgeViews[i]->setFrame(
            pf::CGRectMake(tile->bounds().size.width - badge.width, 0, badge.width, badge.height));
    }
}
