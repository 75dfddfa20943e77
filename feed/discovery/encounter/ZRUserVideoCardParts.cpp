/*
 * Builds the four views of a video card at fixed positions, adds each to the given card and
 * returns shared pointers to them; picture, texts and video are left for the caller to set.
 */
#include "feed/discovery/encounter/ZRUserVideoCardParts.h"

#include <utility>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRSnapshotView.h"

ZRUserVideoCardParts ZRUserVideoCardParts::addTo(pf::UIView& card, std::weak_ptr<const void> owner,
                                                 std::function<void()> onPlay) {
    ZRUserVideoCardParts parts;
    parts.avatar = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(8, 8, 30, 30));
    // Half of the 30-point side, which turns the square into a circle; the clipping below cuts the
    // picture to it.
    parts.avatar->layer()->setCornerRadius(15);
    parts.avatar->setClipsToBounds(true);
    card.addSubview(parts.avatar);

    parts.name = pf::UIView::create<pf::UILabel>(pf::CGRectMake(43, 6, 120, 18));
    parts.name->setBackgroundColor(gColorClear);
    parts.name->setTextColor(gColorBlack);
    parts.name->setFont(pf::UIFont::boldSystemFontOfSize(16));
    card.addSubview(parts.name);

    parts.charm = pf::UIView::create<pf::UILabel>(pf::CGRectMake(43, 25, 120, 14));
    parts.charm->setBackgroundColor(gColorClear);
    parts.charm->setTextColor(gColorTextGray);
    parts.charm->setFont(pf::UIFont::systemFontOfSize(13));
    card.addSubview(parts.charm);

    parts.snapshot = ZRSnapshotView::create(pf::CGRectMake(8, 46, kSnapshotSide, kSnapshotSide),
                                            pf::UIActivityIndicatorViewStyleWhiteLarge);
    // The handler holds the owner weakly, so the button doesn't keep it alive. A tap after the
    // owner has gone, or with an empty onPlay, does nothing.
    parts.snapshot->playButton()->addTarget(
        owner,
        [owner, onPlay = std::move(onPlay)](pf::UIControl&, pf::UIEvent*) {
            if (owner.lock() && onPlay) {
                onPlay();
            }
        },
        pf::UIControlEventTouchUpInside);
    card.addSubview(parts.snapshot);
    return parts;
}
