/*
 * Draws one picture into a tiled layer and fills it from the web image cache. The shorter
 * setImageWithURLString overloads end in the one with options, which shows the placeholder and
 * hands the cache a forwarder; the answer comes back through the two webImageManager methods.
 * mLoading marks a load still under way, and cancelCurrentImageLoad does nothing unless it is set.
 */
#include "widgets/controls/ZRLiteImageView.h"

#include "app/globals/ZRGlobals.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "widgets/controls/WebImageForwarding.h"

std::shared_ptr<pf::CALayer> ZRLiteImageView::makeLayer() const {
    // The cast in initWithFrame finds a tiled layer because of this override.
    return pf::CATiledLayer::layer();
}

ZRLiteImageView::~ZRLiteImageView() {
    cancelCurrentImageLoad();
}

bool ZRLiteImageView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    setClipsToBounds(true);
    setAutoresizesSubviews(false);
    if (auto* tiled = dynamic_cast<pf::CATiledLayer*>(layer())) {
        const pf::CGFloat side = 512 * gScreenScale;
        tiled->setTileSize(pf::CGSizeMake(side, side));
        tiled->setLevelsOfDetail(4);
        tiled->setLevelsOfDetailBias(2);
    }
    return true;
}

void ZRLiteImageView::setImage(std::shared_ptr<const pf::UIImage> image) {
    // Compared by pointer: an equal picture in another object is drawn again.
    if (image == mImage) {
        return;
    }
    mImage = std::move(image);
    setNeedsDisplay();
}

void ZRLiteImageView::drawRect(pf::CGRect rect) {
    const pf::CGRect b = bounds();
    if (!pf::CGRectIntersectsRect(b, rect) || !mImage) {
        return;
    }
    auto context = pf::UIGraphicsGetCurrentContext();
    if (!context) {
        return;
    }
    // The bitmap draws with its first row at the bottom: flipped, it comes out upright.
    pf::CGContextSaveGState(context);
    // With a height of 100, the shift and the negative scale send y 0 to 100 and y 100 to 0.
    pf::CGContextTranslateCTM(context, 0, b.size.height);
    pf::CGContextScaleCTM(context, 1, -1);
    // The picture is stretched over the whole bounds whatever part was asked for; its proportions
    // are not kept.
    pf::CGContextDrawImage(context, b, mImage->CGImage());
    pf::CGContextRestoreGState(context);
}

void ZRLiteImageView::layoutSubviews() {
    // The picture fills the bounds, so a new size needs a new drawing.
    setNeedsDisplay();
}

void ZRLiteImageView::setImageWithURLString(const std::string& URLString) {
    setImageWithURLString(URLString, nullptr);
}

void ZRLiteImageView::setImageWithURLString(const std::string& URLString,
                                            std::shared_ptr<const pf::UIImage> placeholder) {
    setImageWithURLString(URLString, std::move(placeholder), MCWebCacheManager::kDefaultOptions);
}

void ZRLiteImageView::setImageWithURLString(const std::string& URLString,
                                            std::shared_ptr<const pf::UIImage> placeholder, int options) {
    // Comes before the load, or the placeholder would cover a picture delivered during the call. A
    // null placeholder clears the old picture.
    setImage(std::move(placeholder));
    if (URLString.empty()) {
        // A picture asked for earlier must not replace this one later.
        cancelCurrentImageLoad();
        return;
    }
    // Made on first use and kept, so that cancelCurrentImageLoad names the same delegate object
    // the load was started with.
    if (!mLoad) {
        mLoad = std::make_shared<WebImageForwarder<ZRLiteImageView>>(
            std::static_pointer_cast<ZRLiteImageView>(shared_from_this()));
    }
    auto keep = mLoad;
    // Set before the call so that an answer arriving inside it can clear the flag; set afterwards,
    // it would stay up with no answer left to come.
    mLoading = true;
    if (MCWebCacheManager::sharedManager()->loadImageWithURLString(URLString, keep, options)) {
        mLoading = false;
    }
}

void ZRLiteImageView::cancelCurrentImageLoad() {
    if (mLoading) {
        mLoading = false;
        MCWebCacheManager::sharedManager()->cancelForImageDelegate(mLoad);
    }
}

void ZRLiteImageView::willMoveToWindow(pf::UIWindow* newWindow) {
    pf::UIView::willMoveToWindow(newWindow);
    // A move straight to another window keeps the load.
    if (!newWindow) {
        cancelCurrentImageLoad();
    }
}

void ZRLiteImageView::webImageManagerDidFinishWithImage(MCWebImageManager&,
                                                        const std::shared_ptr<const pf::UIImage>& image) {
    mLoading = false;
    setImage(image);
}

void ZRLiteImageView::webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>&) {
    mLoading = false;
}
