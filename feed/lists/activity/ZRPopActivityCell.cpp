/*
 * Adds one badge to the snapshot of the activity cell, so it moves with the snapshot. It is made
 * once at initialisation, which must succeed before the other methods run, and is then only shown,
 * hidden or placed.
 */
#include "feed/lists/activity/ZRPopActivityCell.h"

#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/controls/ZRSnapshotView.h"

bool ZRPopActivityCell::initWithReuseIdentifier(const std::string& reuseIdentifier,
                                                const std::shared_ptr<ZRViewController>& viewController) {
    if (!ZRActivityCell::initWithReuseIdentifier(reuseIdentifier, viewController)) {
        return false;
    }
    mPopBadgeView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed(kBadgeImageName));
    mPopBadgeView->setHidden(true);
    if (auto* snapshot = snapshotView()) {
        snapshot->addSubview(mPopBadgeView);
    }
    return true;
}

void ZRPopActivityCell::setBadgeHidden(bool hidden) {
    mPopBadgeView->setHidden(hidden);
}

void ZRPopActivityCell::layoutSubviews() {
    ZRActivityCell::layoutSubviews();
    auto* snapshot = snapshotView();
    if (!snapshot) {
        return;
    }
    // Only the origin is computed and the badge keeps its size: 40 points wide in a 300 point
    // snapshot, it starts at x 260.
    const pf::CGSize badge = mPopBadgeView->frame().size;
    mPopBadgeView->setFrame(pf::CGRectMake(snapshot->bounds().size.width - badge.width, 0, badge.width, badge.height));
}
