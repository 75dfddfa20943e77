/*
 * Draws a capture session's latest frame on demand. Nothing is pushed to the layer: contents()
 * asks the session for its last frame number and camera, and draws the matching synthetic picture
 * only when something differs from the one it kept. The mutex guards the session pointer and that
 * kept picture, and the setters request a redraw after changing state.
 */
#include "platform/av/ui/AVCaptureVideoPreviewLayer.h"

#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/av/core/capture/AVCaptureOutput.h"
#include "platform/av/core/capture/AVCaptureSession.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {

AVCaptureVideoPreviewLayer::AVCaptureVideoPreviewLayer()
    : mConnection(std::make_shared<AVCaptureConnection>(AVMediaTypeVideo)) {
    setContentsGravity(contentsGravityForVideoGravity(mVideoGravity));
}

std::shared_ptr<AVCaptureVideoPreviewLayer> AVCaptureVideoPreviewLayer::layer() {
    // Uses new because the constructor is protected, which std::make_shared could not call.
    return std::shared_ptr<AVCaptureVideoPreviewLayer>(new AVCaptureVideoPreviewLayer());
}

std::shared_ptr<AVCaptureVideoPreviewLayer>
AVCaptureVideoPreviewLayer::layerWithSession(std::shared_ptr<AVCaptureSession> session) {
    auto layer = AVCaptureVideoPreviewLayer::layer();
    layer->setSession(std::move(session));
    return layer;
}

std::shared_ptr<AVCaptureSession> AVCaptureVideoPreviewLayer::session() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSession;
}

void AVCaptureVideoPreviewLayer::setSession(std::shared_ptr<AVCaptureSession> session) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSession = std::move(session);
        // Frame numbers of two sessions can coincide, so the kept picture is dropped; otherwise
        // frame 5 of the old session could stand in for frame 5 of the new one.
        mShown = nullptr;
        mShownFrame = -1;
    }
    // Called after the lock is released, since contents() takes the same non-recursive mutex.
    setNeedsDisplay();
}

void AVCaptureVideoPreviewLayer::setVideoGravity(const std::string& gravity) {
    mVideoGravity = gravity;
    setContentsGravity(contentsGravityForVideoGravity(gravity));
    setNeedsDisplay();
}

std::shared_ptr<const UIImage> AVCaptureVideoPreviewLayer::contents() const {
    // session() locks the mutex itself, so it has to be called before the lock below. The local
    // pointer also keeps the session alive if another thread replaces it meanwhile.
    auto s = session();
    int64_t frame = s ? s->lastFrameNumber() : -1;
    if (frame < 0) {
        return CALayer::contents();
    }
    bool front = s->lastFrameFromFront();
    // In automatic mode the camera alone decides: front is mirrored, back is not, whatever the
    // connection's own flag says. In manual mode that flag applies to both cameras.
    bool mirrored = mConnection->automaticallyAdjustsVideoMirroring() ? front : mConnection->isVideoMirrored();
    std::lock_guard<std::mutex> lock(mMutex);
    // Asking again for frame 12 with the same camera and mirroring returns the same image object;
    // a change in any of the three draws it anew.
    if (!mShown || frame != mShownFrame || mirrored != mShownMirrored || front != mShownFront) {
        CVPixelBufferRef picture;
        CVPixelBufferCreate(nullptr, FrameCode::kWidth, FrameCode::kHeight, kCVPixelFormatType_32BGRA, nullptr,
                            &picture);
        if (!picture) {
            return CALayer::contents();
        }
        FrameCode::draw(*picture, static_cast<int>(frame), front ? FrameCode::kFrontGrey : FrameCode::kBackGrey,
                        mirrored);
        mShown = UIImage::imageWithCGImage(CGImage::create(static_cast<int>(picture->width()),
                                                           static_cast<int>(picture->height()), picture->baseAddress(),
                                                           static_cast<int>(picture->bytesPerRow()), false));
        mShownFrame = frame;
        mShownMirrored = mirrored;
        mShownFront = front;
    }
    return mShown;
}

} // namespace pf
