#pragma once
#include <memory>
#include <vector>

#include "platform/av/core/CMTimeRange.h"
#include "platform/av/core/MediaBackend.h"

namespace pf {

class AVAssetTrack;

// How one track is placed on the render canvas: an affine transform (track pixels → render pixels) and an
// opacity, each from a time on.
class AVVideoCompositionLayerInstruction {
public:
    virtual ~AVVideoCompositionLayerInstruction() = default;
    int32_t trackID() const { return mTrackID; }
    // The transform in force at a time (the latest setting at or before it; identity before any).
    CGAffineTransform transformAtTime(CMTime time) const;
    float opacityAtTime(CMTime time) const;

protected:
    int32_t mTrackID = 0;
    std::vector<std::pair<CMTime, CGAffineTransform>> mTransforms;
    std::vector<std::pair<CMTime, float>> mOpacities;
};

class AVMutableVideoCompositionLayerInstruction : public AVVideoCompositionLayerInstruction {
public:
    static std::shared_ptr<AVMutableVideoCompositionLayerInstruction>
    videoCompositionLayerInstructionWithAssetTrack(const std::shared_ptr<AVAssetTrack>& track);
    void setTransform(const CGAffineTransform& transform, CMTime atTime);
    void setOpacity(float opacity, CMTime atTime);
};

class AVVideoCompositionInstruction {
public:
    virtual ~AVVideoCompositionInstruction() = default;
    CMTimeRange timeRange() const { return mTimeRange; }
    // Front to back.
    const std::vector<std::shared_ptr<AVVideoCompositionLayerInstruction>>& layerInstructions() const {
        return mLayers;
    }
    // BGRA of the canvas behind the layers (black by default).
    uint32_t backgroundColor() const { return mBackground; }

protected:
    CMTimeRange mTimeRange = kCMTimeRangeInvalid;
    std::vector<std::shared_ptr<AVVideoCompositionLayerInstruction>> mLayers;
    uint32_t mBackground = 0xff000000;
};

class AVMutableVideoCompositionInstruction : public AVVideoCompositionInstruction {
public:
    static std::shared_ptr<AVMutableVideoCompositionInstruction> videoCompositionInstruction() {
        return std::make_shared<AVMutableVideoCompositionInstruction>();
    }
    void setTimeRange(CMTimeRange range) { mTimeRange = range; }
    void setLayerInstructions(std::vector<std::shared_ptr<AVVideoCompositionLayerInstruction>> layers) {
        mLayers = std::move(layers);
    }
    void setBackgroundColor(uint32_t bgra) { mBackground = bgra; }
};

// Rendering frames of a composition: canvas size, frame rate and the instructions over time.
class AVVideoComposition {
public:
    virtual ~AVVideoComposition() = default;
    CGSize renderSize() const { return mRenderSize; }
    CMTime frameDuration() const { return mFrameDuration; }
    float renderScale() const { return 1.0f; }
    const std::vector<std::shared_ptr<AVVideoCompositionInstruction>>& instructions() const { return mInstructions; }
    // The instruction covering a time, or null.
    std::shared_ptr<AVVideoCompositionInstruction> instructionAtTime(CMTime time) const;

protected:
    CGSize mRenderSize;
    CMTime mFrameDuration = CMTimeMake(1, 30);
    std::vector<std::shared_ptr<AVVideoCompositionInstruction>> mInstructions;
};

class AVMutableVideoComposition : public AVVideoComposition {
public:
    static std::shared_ptr<AVMutableVideoComposition> videoComposition() {
        return std::make_shared<AVMutableVideoComposition>();
    }
    void setRenderSize(CGSize size) { mRenderSize = size; }
    void setFrameDuration(CMTime duration) { mFrameDuration = duration; }
    void setInstructions(std::vector<std::shared_ptr<AVVideoCompositionInstruction>> instructions) {
        mInstructions = std::move(instructions);
    }
};

// Renders a BGRA source picture onto a BGRA canvas through a transform (source pixel → canvas pixel), bilinear.
void renderTransformed(const CVPixelBuffer& source, const CGAffineTransform& transform, CVPixelBuffer& canvas,
                       float opacity = 1.0f);
// The same for one 8-bit plane (a picture's luma or chroma), opaque: canvas pixels the source does not reach keep
// their value.
void renderPlaneTransformed(const uint8_t* source, size_t sourceStride, int sourceWidth, int sourceHeight,
                            const CGAffineTransform& transform, uint8_t* canvas, size_t canvasStride, int canvasWidth,
                            int canvasHeight);

} // namespace pf
