/*
 * Produces still pictures from an asset's first video track. The image call wraps the pixel-buffer
 * call, which gets a frame from a cursor, turns it by the track's preferred transform when asked
 * to, and shrinks it to the maximum size. The cursor and its track are set up by the first request
 * and kept in the generator for later ones, so calls on one generator have to come one at a time.
 */
#include "platform/av/core/AVAssetImageGenerator.h"

#include <algorithm>
#include <cmath>

#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AVVideoComposition.h"
#include "platform/foundation/Error.h"

namespace pf {
namespace {

// Returns null so that a caller can report and leave in one statement; a caller that passes no
// error pointer just gets the null.
CVPixelBufferRef fail(std::shared_ptr<Error>* error, long code, const std::string& reason) {
    if (error != nullptr) {
        *error = Error::createWithDescription(AVFoundationErrorDomain, code, reason);
    }
    return nullptr;
}

} // namespace

std::shared_ptr<AVAssetImageGenerator>
AVAssetImageGenerator::assetImageGeneratorWithAsset(std::shared_ptr<AVAsset> asset) {
    if (!asset) {
        return nullptr;
    }
    auto generator = std::shared_ptr<AVAssetImageGenerator>(new AVAssetImageGenerator());
    generator->mAsset = std::move(asset);
    return generator;
}

CGImageRef AVAssetImageGenerator::copyCGImageAtTime(CMTime requestedTime, CMTime* actualTime,
                                                    std::shared_ptr<Error>* error) {
    CVPixelBufferRef buffer = copyPixelBufferAtTime(requestedTime, actualTime, error);
    if (!buffer) {
        return nullptr;
    }
    // Video frames are opaque: the bytes are already the image's (B, G, R, 255).
    return CGImage::create(static_cast<int>(buffer->width()), static_cast<int>(buffer->height()), buffer->baseAddress(),
                           static_cast<int>(buffer->bytesPerRow()), false);
}

CVPixelBufferRef AVAssetImageGenerator::copyPixelBufferAtTime(CMTime requestedTime, CMTime* actualTime,
                                                              std::shared_ptr<Error>* error) {
    // A setup that fails leaves the cursor empty, so the next call tries again.
    if (!mCursor) {
        auto tracks = mAsset->tracksWithMediaType(AVMediaTypeVideo);
        auto backend = MediaBackend::shared();
        if (tracks.empty() || !backend) {
            return fail(error, AVErrorInvalidSourceMedia, "Cannot Open");
        }
        mTrack = tracks.front();
        mCursor = std::make_unique<VideoTrackCursor>(mTrack, backend);
    }
    if (!CMTIME_IS_NUMERIC(requestedTime)) {
        return fail(error, AVErrorUnknown, "The requested time is invalid.");
    }
    CMTime shown = kCMTimeInvalid;
    CVPixelBufferRef frame = mCursor->frameAt(requestedTime, &shown);
    if (!frame) {
        return fail(error, mCursor->failed() ? AVErrorDecodeFailed : AVErrorNoDataCaptured,
                    "Cannot Decode: no frame at the requested time.");
    }
    CGAffineTransform transform = mAppliesTransform ? mTrack->preferredTransform() : CGAffineTransform{};
    double w = frame->width(), h = frame->height();
    // The turned picture's size.
    double tw = std::fabs(transform.a * w) + std::fabs(transform.c * h);
    // With a 1920x1080 frame and a quarter turn (a 0, b 1, c -1, d 0), tw is 1080 and th is 1920.
    double th = std::fabs(transform.b * w) + std::fabs(transform.d * h);
    // Starting at 1 means a frame is never enlarged. A maximum of 0 sets no limit on that side,
    // and the smaller ratio wins to keep the proportions: the turned 1080x1920 within 640x640
    // gives 1/3, so 360x640.
    double scale = 1;
    if (mMaximumSize.width > 0) {
        scale = std::min(scale, mMaximumSize.width / tw);
    }
    if (mMaximumSize.height > 0) {
        scale = std::min(scale, mMaximumSize.height / th);
    }
    size_t outW = std::max<size_t>(1, static_cast<size_t>(std::lround(tw * scale)));
    size_t outH = std::max<size_t>(1, static_cast<size_t>(std::lround(th * scale)));
    if (actualTime != nullptr) {
        *actualTime = shown;
    }
    // With nothing to turn or resize, the cursor's frame is handed back without rendering.
    if (CGAffineTransformIsIdentity(transform) && outW == frame->width() && outH == frame->height()) {
        return frame;
    }
    CVPixelBufferRef out;
    if (CVPixelBufferCreate(nullptr, outW, outH, kCVPixelFormatType_32BGRA, nullptr, &out) != kCVReturnSuccess) {
        return fail(error, AVErrorOutOfMemory, "Cannot make the picture.");
    }
    // Turn (placing the picture at the origin), then scale.
    double xs[4] = {0, transform.a * w, transform.c * h, transform.a * w + transform.c * h};
    double ys[4] = {0, transform.b * w, transform.d * h, transform.b * w + transform.d * h};
    CGAffineTransform place = transform;
    place.tx = -*std::min_element(xs, xs + 4);
    place.ty = -*std::min_element(ys, ys + 4);
    // Uses the rounded output size instead of scale, so the picture fills the buffer exactly to
    // its edges.
    CGAffineTransform full = CGAffineTransformConcat(
        place, CGAffineTransformMakeScale(static_cast<double>(outW) / tw, static_cast<double>(outH) / th));
    renderTransformed(*frame, full, *out);
    return out;
}

} // namespace pf
