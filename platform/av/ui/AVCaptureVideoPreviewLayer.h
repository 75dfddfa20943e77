#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/av/ui/AVPlayerLayer.h"
#include "platform/ui/kit/CALayer.h"

namespace pf {

class AVCaptureConnection;
class AVCaptureSession;

// The layer that shows what a capture session's camera sees: its contents are the latest frame the session made
// (portrait, mirrored for the front camera while the connection adjusts mirroring itself, else as it says), placed
// by the video gravity. Nothing before the first frame or without a session.
class AVCaptureVideoPreviewLayer : public CALayer {
public:
    static std::shared_ptr<AVCaptureVideoPreviewLayer> layer();
    static std::shared_ptr<AVCaptureVideoPreviewLayer> layerWithSession(std::shared_ptr<AVCaptureSession> session);

    std::shared_ptr<AVCaptureSession> session() const;
    void setSession(std::shared_ptr<AVCaptureSession> session);
    const std::string& videoGravity() const { return mVideoGravity; }
    void setVideoGravity(const std::string& gravity);
    // The link from the session's camera to this layer.
    const std::shared_ptr<AVCaptureConnection>& connection() const { return mConnection; }

    std::shared_ptr<const UIImage> contents() const override;
    const char* className() const override { return "AVCaptureVideoPreviewLayer"; }

protected:
    AVCaptureVideoPreviewLayer();

private:
    mutable std::mutex mMutex;
    std::shared_ptr<AVCaptureSession> mSession;
    std::shared_ptr<AVCaptureConnection> mConnection;
    std::string mVideoGravity = AVLayerVideoGravityResizeAspect;
    // The picture last given and what it showed.
    mutable std::shared_ptr<const UIImage> mShown;
    mutable int64_t mShownFrame = -1;
    mutable bool mShownMirrored = false;
    mutable bool mShownFront = false;
};

} // namespace pf
