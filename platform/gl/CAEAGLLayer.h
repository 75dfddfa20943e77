#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/kit/CALayer.h"

namespace pf {

class Dictionary;

// Keys and values of a layer's drawable properties.
inline constexpr const char* kEAGLDrawablePropertyRetainedBacking = "kEAGLDrawablePropertyRetainedBacking";
inline constexpr const char* kEAGLDrawablePropertyColorFormat = "kEAGLDrawablePropertyColorFormat";
inline constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
inline constexpr const char* kEAGLColorFormatRGB565 = "EAGLColorFormat565";

// The layer an EAGL context renders to: its drawable properties are recorded, and the frame last presented into it
// (EAGLContext::presentRenderbuffer) is what it shows. Presenting may happen on the GL thread while the main thread
// renders the view tree.
class CAEAGLLayer : public CALayer {
public:
    static std::shared_ptr<CAEAGLLayer> layer();

    std::shared_ptr<Dictionary> drawableProperties() const;
    void setDrawableProperties(std::shared_ptr<Dictionary> properties);

    // The last presented frame (top row first, bytes B, G, R, A), nullptr before the first present.
    CGImageRef presentedFrame() const;
    // How many frames were presented.
    uint64_t presentCount() const;
    // Called by the context at each present.
    void presentFrame(CGImageRef frame);

    // The presented frame at the layer's contents scale, else the contents set on the layer.
    std::shared_ptr<const UIImage> contents() const override;

    const char* className() const override { return "CAEAGLLayer"; }

protected:
    CAEAGLLayer() = default;

private:
    mutable std::mutex mMutex;
    std::shared_ptr<Dictionary> mDrawableProperties;
    CGImageRef mFrame;
    std::shared_ptr<const UIImage> mFrameImage;
    uint64_t mPresentCount = 0;
};

} // namespace pf
