/*
 * Draws a focus marker from three stretchable pictures and animates it onto a point. The pictures
 * are loaded once at initialisation, and a missing one is skipped when drawing. A call to
 * focusAtPoint starts the shrink, whose completion starts the delayed fade, while each layout asks
 * for a redraw at the current size.
 */
#include "app/recording/ZRFocusView.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

std::shared_ptr<ZRFocusView> ZRFocusView::create() {
    return pf::UIView::create<ZRFocusView>(pf::CGRectZero);
}

bool ZRFocusView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    if (auto image = pf::UIImage::imageNamed("camera/focus_frame.png")) {
        // Caps of half the picture on every side meet in the middle, so the corners keep their
        // size and only the centre stretches.
        const pf::CGSize size = image->size();
        mFrameImage = image->resizableImageWithCapInsets(
            pf::UIEdgeInsets{size.height / 2, size.width / 2, size.height / 2, size.width / 2});
    }
    if (auto image = pf::UIImage::imageNamed("camera/focus_midx.png")) {
        const pf::CGSize size = image->size();
        mMidXImage = image->resizableImageWithCapInsets(pf::UIEdgeInsets{size.height / 2, 0, size.height / 2, 0});
        // The natural width is kept because drawRect stretches this picture in height only.
        mMidXImageWidth = size.width;
    }
    if (auto image = pf::UIImage::imageNamed("camera/focus_midy.png")) {
        const pf::CGSize size = image->size();
        mMidYImage = image->resizableImageWithCapInsets(pf::UIEdgeInsets{0, size.width / 2, 0, size.width / 2});
        mMidYImageHeight = size.height;
    }
    setBackgroundColor(gColorClear);
    return true;
}

void ZRFocusView::focusAtPoint(pf::CGPoint point) {
    // Hidden before the jump to the large frame, so the marker does not flash at full size.
    setAlpha(0);
    // Centred on the point: for (100, 150) the frame starts at (0, 50) and shrinks to one at (70,
    // 120).
    setFrame(pf::CGRectMake(point.x - kStartSize / 2, point.y - kStartSize / 2, kStartSize, kStartSize));
    // The completion holds the view weakly, so a pending animation does not keep a removed marker
    // alive.
    std::weak_ptr<ZRFocusView> weak = std::static_pointer_cast<ZRFocusView>(shared_from_this());
    pf::UIView::animateWithDuration(
        kShrinkDuration,
        [this, point] {
            setFrame(
                pf::CGRectMake(point.x - kFocusedSize / 2, point.y - kFocusedSize / 2, kFocusedSize, kFocusedSize));
            setAlpha(1);
        },
        [weak](bool finished) {
            auto self = weak.lock();
            // A marker moved on to another point before it settled fades from there instead.
            if (!self || !finished) {
                return;
            }
            pf::UIView::animateWithDuration(kFadeDuration, kShowDuration, 0, [raw = self.get()] { raw->setAlpha(0); },
                                            {});
        });
}

void ZRFocusView::layoutSubviews() {
    // The pictures are placed from the bounds, so a new size needs a new drawing.
    setNeedsDisplay();
}

void ZRFocusView::drawRect(pf::CGRect) {
    const pf::CGSize size = bounds().size;
    if (mFrameImage) {
        mFrameImage->drawInRect(pf::CGRectMake(0, 0, size.width, size.height));
    }
    if (mMidXImage) {
        // Truncated to a whole point: a 7-point picture in a 60-point view starts at 26.
        mMidXImage->drawInRect(
            pf::CGRectMake(std::trunc((size.width - mMidXImageWidth) / 2), 0, mMidXImageWidth, size.height));
    }
    if (mMidYImage) {
        mMidYImage->drawInRect(
            pf::CGRectMake(0, std::trunc((size.height - mMidYImageHeight) / 2), size.width, mMidYImageHeight));
    }
}
