/*
 * Shows a picture full screen in a window of its own, growing it from the place of a given image
 * view and shrinking it back on a touch. showPhotoWithURLString builds the viewer, which starts
 * its load while being initialized, stores it in the single slot behind openViewerRef and calls
 * show. That slot owns the window until the end of the closing animation empties it. The caller's
 * picture stands in until the cache delivers the loaded one.
 */
#include "widgets/controls/ZRPhotoView.h"

#include "app/globals/ZRGlobals.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/ui/kit/CALayer.h"
#include "widgets/controls/WebImageForwarding.h"

namespace {

// The one open viewer.
std::shared_ptr<ZRPhotoView>& openViewerRef() {
    static std::shared_ptr<ZRPhotoView> viewer;
    return viewer;
}

pf::CGPoint centerOf(pf::CGRect r) {
    return pf::CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
}

} // namespace

void ZRPhotoView::showPhotoWithURLString(const std::string& URLString, pf::UIImageView* imageView) {
    // The slot stays filled during the closing animation, so a call made then is ignored as well.
    if (openViewerRef() || URLString.empty() || !imageView) {
        return;
    }
    // A null target gives window coordinates, which serve as the start frame in the viewer's own
    // full-screen window.
    const pf::CGRect frame = imageView->convertRectToView(imageView->bounds(), nullptr);
    auto viewer = std::make_shared<ZRPhotoView>();
    if (!viewer->initWithFrame(frame, imageView->layer()->cornerRadius(), URLString, imageView->image())) {
        return;
    }
    // The local pointer ends with this call; from here on the slot keeps the viewer alive.
    openViewerRef() = viewer;
    viewer->show();
}

std::shared_ptr<ZRPhotoView> ZRPhotoView::openViewer() {
    return openViewerRef();
}

ZRPhotoView::~ZRPhotoView() {
    cancelLoad();
}

bool ZRPhotoView::initWithFrame(pf::CGRect) {
    return false;
}

bool ZRPhotoView::initWithFrame(pf::CGRect frame, pf::CGFloat cornerRadius, const std::string& URLString,
                                std::shared_ptr<const pf::UIImage> placeholder) {
    if (!pf::UIWindow::initWithFrame(gScreenBounds)) {
        return false;
    }
    // The frame passed in is just the picture's start place, as the window takes the screen's
    // bounds. Frame and radius are kept so that dismiss can animate back to them.
    mOriginalFrame = frame;
    mOriginalCornerRadius = cornerRadius;
    setBackgroundColor(gColorClear);
    setWindowLevel(pf::UIWindowLevelStatusBar + 1);
    setUserInteractionEnabled(true);

    mImageView = pf::UIView::create<pf::UIImageView>(frame);
    mImageView->setBackgroundColor(gColorBlack);
    mImageView->setClipsToBounds(true);
    // Aspect fit leaves bars beside a picture of other proportions, and the black background fills
    // them.
    mImageView->setContentMode(pf::UIViewContentModeScaleAspectFit);
    mImageView->setImage(std::move(placeholder));

    mActivityIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleWhiteLarge);
    mActivityIndicatorView->setHidesWhenStopped(true);

    if (!URLString.empty()) {
        // shared_from_this needs a shared_ptr that already owns the viewer, hence make_shared
        // before the initializer. The image view and spinner are created earlier because the
        // cache's answers use both.
        mLoad = std::make_shared<WebImageForwarder<ZRPhotoView>>(
            std::static_pointer_cast<ZRPhotoView>(shared_from_this()));
        auto keep = mLoad;
        // Raised before the call so that an answer given inside it can lower the flag. A true
        // return means nothing is left to wait for, so the spinner stays off.
        mLoading = true;
        if (MCWebCacheManager::sharedManager()->loadImageWithURLString(URLString, keep)) {
            mLoading = false;
        } else {
            mActivityIndicatorView->startAnimating();
        }
    }
    return true;
}

void ZRPhotoView::show() {
    mImageView->setFrame(mOriginalFrame);
    mImageView->layer()->setCornerRadius(mOriginalCornerRadius);
    mImageView->layer()->setMasksToBounds(true);
    mActivityIndicatorView->setCenter(mImageView->center());
    addSubview(mImageView);
    addSubview(mActivityIndicatorView);
    setHidden(false);
    // The block takes the views and the rectangle instead of this, so it does not depend on the
    // viewer's lifetime.
    auto imageView = mImageView;
    auto spinner = mActivityIndicatorView;
    const pf::CGRect full = bounds();
    pf::UIView::animateWithDuration(kAnimationDuration, [imageView, spinner, full] {
        imageView->setFrame(full);
        imageView->layer()->setCornerRadius(0);
        spinner->setCenter(centerOf(full));
    });
}

void ZRPhotoView::dismiss() {
    // A second touch during the closing animation must not start it again.
    if (mClosing) {
        return;
    }
    mClosing = true;
    cancelLoad();
    mActivityIndicatorView->stopAnimating();
    // Both blocks hold this pointer, so the viewer outlives the animation even if the slot lets go
    // of it sooner.
    auto self = std::static_pointer_cast<ZRPhotoView>(shared_from_this());
    const pf::CGRect original = mOriginalFrame;
    const pf::CGFloat radius = mOriginalCornerRadius;
    pf::UIView::animateWithDuration(
        kAnimationDuration,
        [self, original, radius] {
            self->mImageView->setFrame(original);
            self->mImageView->layer()->setCornerRadius(radius);
            self->mActivityIndicatorView->setCenter(centerOf(original));
        },
        [self](bool) {
            self->mImageView->removeFromSuperview();
            self->setHidden(true);
            // The slot is emptied only if it still holds this viewer; self keeps the object alive
            // until the block is done.
            if (openViewerRef() == self) {
                openViewerRef().reset();
            }
        });
}

void ZRPhotoView::touchesBegan(pf::UITouch&, pf::UIEvent*) {
    dismiss();
}

void ZRPhotoView::cancelLoad() {
    if (mLoading) {
        // Cleared first, so a call that comes back here during the cancel finds nothing to do.
        mLoading = false;
        MCWebCacheManager::sharedManager()->cancelForImageDelegate(mLoad);
    }
}

void ZRPhotoView::webImageManagerDidFinishWithImage(MCWebImageManager&,
                                                    const std::shared_ptr<const pf::UIImage>& image) {
    mLoading = false;
    mImageView->setImage(image);
    mActivityIndicatorView->stopAnimating();
}

void ZRPhotoView::webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>&) {
    // The picture is left alone, so after a failure the caller's image stays on show.
    mLoading = false;
    mActivityIndicatorView->stopAnimating();
}
