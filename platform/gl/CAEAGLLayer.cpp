/*
 * Keeps the frame a GL context last presented and offers it as the layer's contents.
 * presentFrame() stores the raw frame, a UIImage made from it and the count under one lock, so a
 * reader on another thread never meets a half-changed set. Until an image is stored, contents()
 * falls back to the base class.
 */
#include "platform/gl/CAEAGLLayer.h"

#include "platform/foundation/Dictionary.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/MainThreadCheck.h"

namespace pf {

std::shared_ptr<CAEAGLLayer> CAEAGLLayer::layer() {
    return std::shared_ptr<CAEAGLLayer>(new CAEAGLLayer());
}

std::shared_ptr<Dictionary> CAEAGLLayer::drawableProperties() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDrawableProperties;
}

void CAEAGLLayer::setDrawableProperties(std::shared_ptr<Dictionary> properties) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDrawableProperties = std::move(properties);
}

CGImageRef CAEAGLLayer::presentedFrame() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFrame;
}

uint64_t CAEAGLLayer::presentCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPresentCount;
}

void CAEAGLLayer::presentFrame(CGImageRef frame) {
    // The image is built before the lock is taken, so readers wait just for the pointer swaps. A
    // null frame clears the image yet still counts as a present.
    auto image = frame ? UIImage::imageWithCGImage(frame, contentsScale()) : nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFrame = std::move(frame);
        mFrameImage = std::move(image);
        ++mPresentCount;
    }
    // A window showing the layer presents the new frame.
    UIKitNoteNewFrame();
}

std::shared_ptr<const UIImage> CAEAGLLayer::contents() const {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mFrameImage) {
            return mFrameImage;
        }
    }
    return CALayer::contents();
}

} // namespace pf
