/*
 * Shows one picture and keeps it in step with a load from the shared web cache manager.
 * setImageWithURLString() puts up the placeholder, sets mLoading and hands the manager a
 * forwarder, mLoad, which stands for this view in both loading and cancelling. The answer comes
 * back through one of the two webImageManager methods, which clear mLoading and settle the spinner
 * and the play button. Leaving the superview, destruction and an empty URL all lead to
 * cancelCurrentImageLoad(), which acts only while mLoading is set.
 */
#include "widgets/controls/ZRSnapshotView.h"

#include "app/globals/ZRGlobals.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/ui/graphics/UIImage.h"
#include "widgets/controls/WebImageForwarding.h"

std::shared_ptr<ZRSnapshotView> ZRSnapshotView::create(pf::CGRect frame, pf::UIActivityIndicatorViewStyle style) {
    auto view = std::make_shared<ZRSnapshotView>();
    if (!view->initWithFrame(frame, style)) {
        return nullptr;
    }
    return view;
}

ZRSnapshotView::~ZRSnapshotView() {
    // mLoad already exists when a load is waiting, so cancelling needs no shared_from_this(),
    // which would fail in a destructor.
    cancelCurrentImageLoad();
}

bool ZRSnapshotView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorTint);
    setClipsToBounds(true);
    // Automatic resizing is off because layoutSubviews() places the subviews itself.
    setAutoresizesSubviews(false);
    mImageView = pf::UIView::create<pf::UIImageView>(bounds());
    mImageView->setClipsToBounds(true);
    mImageView->setContentMode(pf::UIViewContentModeScaleToFill);
    mImageView->setBackgroundColor(gColorClear);
    addSubview(mImageView);
    return true;
}

bool ZRSnapshotView::initWithFrame(pf::CGRect frame, pf::UIActivityIndicatorViewStyle style) {
    if (!initWithFrame(frame)) {
        return false;
    }
    mActivityIndicatorView = pf::UIActivityIndicatorView::create(style);
    mActivityIndicatorView->setHidesWhenStopped(true);
    addSubview(mActivityIndicatorView);
    return true;
}

void ZRSnapshotView::layoutSubviews() {
    const pf::CGRect b = bounds();
    mImageView->setFrame(b);
    if (mActivityIndicatorView) {
        mActivityIndicatorView->setCenter(pf::CGPointMake(b.size.width / 2, b.size.height / 2));
    }
    if (mPlayButton) {
        mPlayButton->setFrame(b);
    }
}

pf::UIButton* ZRSnapshotView::playButton() {
    if (!mPlayButton) {
        mPlayButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        mPlayButton->setFrame(bounds());
        mPlayButton->setImage(pf::UIImage::imageNamed("user_center/video_btn_play_1.png"), pf::UIControlStateNormal);
        mPlayButton->setShowsTouchWhenHighlighted(false);
        // A button made after the picture has arrived must show at once; later loads switch it
        // themselves.
        mPlayButton->setHidden(mImageView->image() == nullptr);
        addSubview(mPlayButton);
    }
    return mPlayButton.get();
}

void ZRSnapshotView::setImageWithURLString(const std::string& URLString) {
    setImageWithURLString(URLString, nullptr);
}

void ZRSnapshotView::setImageWithURLString(const std::string& URLString,
                                           std::shared_ptr<const pf::UIImage> placeholder) {
    setImageWithURLString(URLString, std::move(placeholder), MCWebCacheManager::kDefaultOptions);
}

void ZRSnapshotView::setImageWithURLString(const std::string& URLString,
                                           std::shared_ptr<const pf::UIImage> placeholder, int options) {
    // Noted before the move below empties the pointer.
    const bool hasPlaceholder = placeholder != nullptr;
    mImageView->setImage(std::move(placeholder));
    if (!hasPlaceholder && mPlayButton) {
        mPlayButton->setHidden(true);
    }
    if (URLString.empty()) {
        // A picture asked for earlier must not replace this one later.
        cancelCurrentImageLoad();
        // Cancelling does not touch the spinner, so it is stopped here.
        if (mActivityIndicatorView) {
            mActivityIndicatorView->stopAnimating();
        }
        return;
    }
    // One forwarder is made at the first load and reused. shared_from_this() needs the view to be
    // held by a shared_ptr already.
    if (!mLoad) {
        mLoad = std::make_shared<WebImageForwarder<ZRSnapshotView>>(
            std::static_pointer_cast<ZRSnapshotView>(shared_from_this()));
    }
    auto keep = mLoad;
    // Set before the call, so that an answer given during it can clear the flag without being
    // overwritten afterwards.
    mLoading = true;
    const bool ready = MCWebCacheManager::sharedManager()->loadImageWithURLString(URLString, keep, options);
    // A true result means there is nothing to wait for, so the spinner is not started.
    if (ready) {
        mLoading = false;
    } else if (mActivityIndicatorView) {
        mActivityIndicatorView->startAnimating();
    }
}

void ZRSnapshotView::cancelCurrentImageLoad() {
    if (mLoading) {
        // Once cleared, further calls do nothing until the next load.
        mLoading = false;
        MCWebCacheManager::sharedManager()->cancelForImageDelegate(mLoad);
    }
}

void ZRSnapshotView::willMoveToSuperview(pf::UIView* newSuperview) {
    pf::UIView::willMoveToSuperview(newSuperview);
    if (!newSuperview) {
        cancelCurrentImageLoad();
    }
}

void ZRSnapshotView::webImageManagerDidFinishWithImage(MCWebImageManager&,
                                                       const std::shared_ptr<const pf::UIImage>& image) {
    mLoading = false;
    mImageView->setImage(image);
    if (mActivityIndicatorView) {
        mActivityIndicatorView->stopAnimating();
    }
    if (mPlayButton) {
        mPlayButton->setHidden(false);
    }
}

void ZRSnapshotView::webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>&) {
    mLoading = false;
    if (mActivityIndicatorView) {
        mActivityIndicatorView->stopAnimating();
    }
    // A placeholder stays in the picture view, but the button is hidden even over it.
    if (mPlayButton) {
        mPlayButton->setHidden(true);
    }
}
