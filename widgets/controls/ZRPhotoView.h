#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {
class Error;
}
class MCWebImageManager;
class MCWebImageManagerDelegate;

// A picture shown full screen over everything (a window above the status bar): it grows from the small image view
// that was tapped, letterboxed on black, while the full picture loads through the web image cache, and shrinks back
// into the image view at the next touch. At most one viewer is open in the process; it lives until it has shrunk
// back. Main thread only.
class ZRPhotoView : public pf::UIWindow {
public:
    static constexpr double kAnimationDuration = 0.25;

    // Opens the viewer from the image view, its picture as the placeholder. Nothing while a viewer is open or
    // closing, without an address, or without an image view.
    static void showPhotoWithURLString(const std::string& URLString, pf::UIImageView* imageView);
    // The viewer open now (also while it shrinks back); null when closed.
    static std::shared_ptr<ZRPhotoView> openViewer();

    ~ZRPhotoView() override;
    // Covers the whole screen; the picture starts at `frame` (window coordinates) with the corner radius.
    bool initWithFrame(pf::CGRect frame, pf::CGFloat cornerRadius, const std::string& URLString,
                       std::shared_ptr<const pf::UIImage> placeholder);
    // Only the initializer above makes a viewer: this one fails.
    bool initWithFrame(pf::CGRect frame) override;

    // Shows the window and grows the picture to the screen.
    void show();
    // Shrinks the picture back, then closes.
    void dismiss();
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;

    // The cache's answers.
    void webImageManagerDidFinishWithImage(MCWebImageManager&, const std::shared_ptr<const pf::UIImage>& image);
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>& error);

    pf::UIImageView* imageView() const { return mImageView.get(); }
    pf::UIActivityIndicatorView* activityIndicatorView() const { return mActivityIndicatorView.get(); }
    pf::CGRect originalFrame() const { return mOriginalFrame; }
    pf::CGFloat originalCornerRadius() const { return mOriginalCornerRadius; }
    bool isClosing() const { return mClosing; }

    const char* className() const override { return "ZRPhotoView"; }

private:
    void cancelLoad();

    std::shared_ptr<pf::UIImageView> mImageView;
    pf::CGRect mOriginalFrame;
    pf::CGFloat mOriginalCornerRadius = 0;
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
    std::shared_ptr<MCWebImageManagerDelegate> mLoad;
    bool mLoading = false;
    bool mClosing = false;
};
