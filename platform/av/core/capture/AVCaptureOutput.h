#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/av/core/CMSampleBuffer.h"

namespace pf {

class AVCaptureOutput;
class AVCaptureSession;
class DispatchQueue;
class Dictionary;

enum AVCaptureVideoOrientation {
    AVCaptureVideoOrientationPortrait = 1,
    AVCaptureVideoOrientationPortraitUpsideDown = 2,
    AVCaptureVideoOrientationLandscapeRight = 3,
    AVCaptureVideoOrientationLandscapeLeft = 4,
};

// The link from an input to an output: orientation and mirroring applied to the frames.
class AVCaptureConnection {
public:
    explicit AVCaptureConnection(std::string mediaType) : mMediaType(std::move(mediaType)) {}
    const std::string& mediaType() const { return mMediaType; }
    bool isEnabled() const { return mEnabled.load(); }
    void setEnabled(bool enabled) { mEnabled.store(enabled); }
    bool isVideoOrientationSupported() const { return mMediaType == "vide"; }
    AVCaptureVideoOrientation videoOrientation() const { return mOrientation.load(); }
    void setVideoOrientation(AVCaptureVideoOrientation orientation) { mOrientation.store(orientation); }
    bool isVideoMirroringSupported() const { return mMediaType == "vide"; }
    // Honoured when automatic adjustment is off; otherwise the front camera mirrors.
    bool isVideoMirrored() const { return mMirrored.load(); }
    void setVideoMirrored(bool mirrored) { mMirrored.store(mirrored); }
    bool automaticallyAdjustsVideoMirroring() const { return mAutoMirror.load(); }
    void setAutomaticallyAdjustsVideoMirroring(bool value) { mAutoMirror.store(value); }

private:
    std::string mMediaType;
    std::atomic<bool> mEnabled{true};
    std::atomic<AVCaptureVideoOrientation> mOrientation{AVCaptureVideoOrientationLandscapeRight};
    std::atomic<bool> mMirrored{false};
    std::atomic<bool> mAutoMirror{true};
};

// Receives the samples of a data output, on the output's queue. Video and audio outputs share the protocol.
class AVCaptureVideoDataOutputSampleBufferDelegate {
public:
    virtual ~AVCaptureVideoDataOutputSampleBufferDelegate() = default;
    virtual void captureOutputDidOutputSampleBufferFromConnection(const std::shared_ptr<AVCaptureOutput>&,
                                                                  const CMSampleBufferRef&,
                                                                  const std::shared_ptr<AVCaptureConnection>&) {}
    virtual void captureOutputDidDropSampleBufferFromConnection(const std::shared_ptr<AVCaptureOutput>&,
                                                                const CMSampleBufferRef&,
                                                                const std::shared_ptr<AVCaptureConnection>&) {}
};
using AVCaptureAudioDataOutputSampleBufferDelegate = AVCaptureVideoDataOutputSampleBufferDelegate;

// A data output: delivers each sample to its delegate (held weakly) on the delegate's serial queue.
class AVCaptureOutput : public std::enable_shared_from_this<AVCaptureOutput> {
public:
    virtual ~AVCaptureOutput() = default;
    virtual std::string mediaType() const = 0;
    void setSampleBufferDelegate(std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate,
                                 std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> sampleBufferDelegate() const;
    std::shared_ptr<DispatchQueue> sampleBufferCallbackQueue() const;
    std::shared_ptr<AVCaptureConnection> connectionWithMediaType(const std::string& mediaType) const;
    const std::shared_ptr<AVCaptureConnection>& connection() const { return mConnection; }

    // The session's side: posts a sample to the delegate's queue. With `dropWhenBusy`, a sample is dropped (and
    // reported as dropped) while the previous one is still queued. False when dropped or nobody listens.
    bool deliver(const CMSampleBufferRef& sample, bool dropWhenBusy);
    // Samples posted and not yet handled.
    int pending() const { return mPending.load(); }

protected:
    explicit AVCaptureOutput(const std::string& mediaType)
        : mConnection(std::make_shared<AVCaptureConnection>(mediaType)) {}

private:
    mutable std::mutex mMutex;
    std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> mDelegate;
    std::shared_ptr<DispatchQueue> mQueue;
    std::shared_ptr<AVCaptureConnection> mConnection;
    std::atomic<int> mPending{0};
};

class AVCaptureVideoDataOutput : public AVCaptureOutput {
public:
    static std::shared_ptr<AVCaptureVideoDataOutput> create() {
        return std::shared_ptr<AVCaptureVideoDataOutput>(new AVCaptureVideoDataOutput());
    }
    std::string mediaType() const override { return "vide"; }
    // Only 32BGRA is delivered; the dictionary is recorded.
    void setVideoSettings(std::shared_ptr<Dictionary> settings) { mSettings = std::move(settings); }
    const std::shared_ptr<Dictionary>& videoSettings() const { return mSettings; }
    bool alwaysDiscardsLateVideoFrames() const { return mDiscardLate.load(); }
    void setAlwaysDiscardsLateVideoFrames(bool value) { mDiscardLate.store(value); }

private:
    AVCaptureVideoDataOutput() : AVCaptureOutput("vide") {}
    std::shared_ptr<Dictionary> mSettings;
    std::atomic<bool> mDiscardLate{true};
};

class AVCaptureAudioDataOutput : public AVCaptureOutput {
public:
    static std::shared_ptr<AVCaptureAudioDataOutput> create() {
        return std::shared_ptr<AVCaptureAudioDataOutput>(new AVCaptureAudioDataOutput());
    }
    std::string mediaType() const override { return "soun"; }

private:
    AVCaptureAudioDataOutput() : AVCaptureOutput("soun") {}
};

} // namespace pf
