#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/av/core/capture/AVCaptureDevice.h"
#include "platform/av/core/capture/AVCaptureOutput.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {
class AVCaptureDeviceInput;
class AVCaptureSession;
class AVCaptureVideoDataOutput;
class AVCaptureAudioDataOutput;
class DispatchQueue;
class Error;
} // namespace pf

class ZRMovieWriter;
class ZRVideoCamera;

// Told on the main thread how a join ended.
class ZRVideoCameraDelegate {
public:
    virtual ~ZRVideoCameraDelegate() = default;
    // The joined movie is ready at the path.
    virtual void videoCameraDidFinishAtPath(const std::shared_ptr<ZRVideoCamera>& camera, const std::string& path) = 0;
    // The join failed (the error is always null).
    virtual void videoCameraDidFailWithError(const std::shared_ptr<ZRVideoCamera>& camera,
                                             const std::shared_ptr<pf::Error>& error) = 0;
};

// The camera and microphone while the camera screen is up: a capture session feeding a live preview and, on
// request, writing clips (one per press of the record button) into the clip directory as 0.mp4, 1.mp4, ...; the
// last clip can be deleted, and finishRecording joins the clips into one movie, hands it to the delegate and files
// it in the photo album named after the app. Also switches cameras, the torch and the focus point.
//
// Every operation is called on the main thread, where the last reference must also be dropped (the tear-down waits
// for the capture queue). Samples and all clip work run on the serial capture queue "com.kemmo.capture".
class ZRVideoCamera : public pf::AVCaptureVideoDataOutputSampleBufferDelegate,
                      public std::enable_shared_from_this<ZRVideoCamera> {
public:
    static constexpr const char* kCaptureQueueLabel = "com.kemmo.capture";
    static constexpr const char* kClipDirectoryName = "clips";
    static constexpr const char* kJoinedMovieName = "BBqYw5JiQfem5IVmaj0T1A.mp4";

    // _cameraStatus values: the low byte decides whether a sample is written; 0x100 marks a pending start (at the
    // next video sample), 0x200 a pending pause (the next sample is written and closes the clip).
    static constexpr int32_t kStatusIdle = 0;
    static constexpr int32_t kStatusCapturing = 1;
    static constexpr int32_t kStatusRecording = 2;
    static constexpr int32_t kStatusStartPending = 0x101;
    static constexpr int32_t kStatusPausePending = 0x202;

    // The camera directory: "camera" below the caches directory.
    static std::string cacheDirectory();

    // The camera at the position (1 back, 2 front), with the microphone when audio is granted; the camera directory
    // is emptied and the clip directory made on the capture queue. Null when no camera has the position or its
    // input cannot be made. Without a usable microphone the camera records without sound, as when audio is not
    // granted.
    static std::shared_ptr<ZRVideoCamera> initWithCameraPosition(pf::AVCaptureDevicePosition position,
                                                                 bool audioGranted);
    ~ZRVideoCamera() override;
    ZRVideoCamera(const ZRVideoCamera&) = delete;
    ZRVideoCamera& operator=(const ZRVideoCamera&) = delete;

    const std::shared_ptr<pf::AVCaptureSession>& captureSession() const { return mCaptureSession; }
    // Whether the camera records sound (audio granted and a microphone input added).
    bool recordsAudio() const { return mAudioOutput != nullptr; }

    void startCapturing();
    void stopCapturing();
    void prepareToRecord();
    void startRecording();
    void pauseRecording();
    void deleteBackward();
    void finishRecording();
    void cancelRecording();

    // True when the camera was switched to the position.
    bool setCameraPosition(pf::AVCaptureDevicePosition position);
    pf::AVCaptureDevicePosition cameraPosition() const;
    bool hasTorch() const;
    pf::AVCaptureTorchMode torchMode() const;
    void setTorchMode(pf::AVCaptureTorchMode mode);
    bool isFocusPointOfInterestSupported() const;
    // A point of the preview's unit square (x to the right, y down); false when points of interest are unsupported.
    bool setFocusPoint(pf::CGPoint point);

    std::shared_ptr<ZRVideoCameraDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRVideoCameraDelegate>& delegate) { mDelegate = delegate; }

    // The status under the mutex (for the screen and tests).
    int32_t cameraStatus() const;
    // The capture queue's counters; read them on the capture queue (or after it has drained).
    int32_t recordingIndex() const { return mRecordingIndex; }
    int32_t numberOfClips() const { return mNumberOfClips; }
    const std::string& recordDirectory() const { return mRecordDirectory; }
    const std::shared_ptr<ZRMovieWriter>& movieWriter() const { return mMovieWriter; }
    const std::shared_ptr<pf::DispatchQueue>& captureQueue() const { return mCaptureQueue; }
    // Clip n's file and the joined movie's.
    std::string clipPath(int32_t n) const;
    std::string joinedMoviePath() const;

    void captureOutputDidOutputSampleBufferFromConnection(const std::shared_ptr<pf::AVCaptureOutput>& captureOutput,
                                                          const pf::CMSampleBufferRef& sampleBuffer,
                                                          const std::shared_ptr<pf::AVCaptureConnection>& connection) override;

    // The join, on the capture queue.
    void mergeAllClips();
    void updateVideoConnectionForPosition(pf::AVCaptureDevicePosition position);

private:
    class SampleRelay;
    ZRVideoCamera() = default;
    bool setUp(pf::AVCaptureDevicePosition position, bool audioGranted);
    // Closes the open clip writer (waiting for its file) and lets it go.
    void closeMovieWriter();

    std::shared_ptr<pf::AVCaptureSession> mCaptureSession;
    std::shared_ptr<pf::AVCaptureDevice> mVideoDevice;
    std::shared_ptr<pf::AVCaptureDeviceInput> mVideoInput;
    std::shared_ptr<pf::AVCaptureDeviceInput> mAudioInput;
    std::shared_ptr<pf::AVCaptureVideoDataOutput> mVideoOutput;
    std::shared_ptr<pf::AVCaptureAudioDataOutput> mAudioOutput;
    std::shared_ptr<pf::AVCaptureConnection> mVideoConnection;
    std::shared_ptr<pf::DispatchQueue> mCaptureQueue;
    // Delivers the outputs' samples to the camera while it lives (the outputs hold it weakly).
    std::shared_ptr<SampleRelay> mSampleRelay;

    mutable std::mutex mStatusMutex;
    int32_t mCameraStatus = kStatusIdle; // under mStatusMutex

    // Capture queue only.
    std::shared_ptr<ZRMovieWriter> mMovieWriter;
    int32_t mRecordingIndex = -1;
    int32_t mNumberOfClips = 0;
    // Whether the clip at mRecordingIndex has been given a sample.
    bool mClipBegun = false;
    std::string mRecordDirectory;

    std::weak_ptr<ZRVideoCameraDelegate> mDelegate;
};
