#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/av/core/capture/AVCaptureDevice.h"
#include "platform/av/core/capture/AVCaptureOutput.h"

namespace pf {

class Thread;
class Timer;

inline constexpr const char* AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr const char* AVCaptureSessionPresetMedium = "AVCaptureSessionPresetMedium";
inline constexpr const char* AVCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";

// An input from a capture device.
class AVCaptureDeviceInput {
public:
    // Null (and an error) when access is denied or the registry makes the device fail.
    static std::shared_ptr<AVCaptureDeviceInput> deviceInputWithDevice(std::shared_ptr<AVCaptureDevice> device,
                                                                       std::shared_ptr<Error>* error = nullptr);
    const std::shared_ptr<AVCaptureDevice>& device() const { return mDevice; }

private:
    AVCaptureDeviceInput() = default;
    std::shared_ptr<AVCaptureDevice> mDevice;
};

// Runs the simulated devices into the data outputs. Changes between begin/commitConfiguration are applied at the
// commit; start and stop are synchronous. Frames are 640 × 480 from the sensor, turned to the connection's
// orientation (portrait: 480 × 640), then mirrored when the connection asks (the front camera, by default).
// Under the registry's manual mode, samples come only when a test emits them; in real-time mode, Clock timers make
// 30 frames a second and 1024-frame audio buffers, and a frame drops while the previous one is still queued.
class AVCaptureSession : public std::enable_shared_from_this<AVCaptureSession> {
public:
    static std::shared_ptr<AVCaptureSession> create();
    ~AVCaptureSession();

    void beginConfiguration();
    void commitConfiguration();
    std::string sessionPreset() const;
    void setSessionPreset(const std::string& preset);
    bool canSetSessionPreset(const std::string& preset) const;

    bool canAddInput(const std::shared_ptr<AVCaptureDeviceInput>& input) const;
    void addInput(const std::shared_ptr<AVCaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<AVCaptureDeviceInput>& input);
    std::vector<std::shared_ptr<AVCaptureDeviceInput>> inputs() const;
    bool canAddOutput(const std::shared_ptr<AVCaptureOutput>& output) const;
    void addOutput(const std::shared_ptr<AVCaptureOutput>& output);
    void removeOutput(const std::shared_ptr<AVCaptureOutput>& output);
    std::vector<std::shared_ptr<AVCaptureOutput>> outputs() const;

    void startRunning();
    void stopRunning();
    bool isRunning() const;

    // The registry's side (manual mode and the real-time timers).
    void emitVideoFrame();
    void emitAudioBuffer();
    // Seconds of the next frame and of the next audio buffer, from the first.
    double nextVideoTime() const;
    double nextAudioTime(double rate) const;
    // Frames dropped so far (real-time mode), and frames made (delivered or dropped).
    int droppedFrames() const;
    int64_t framesMade() const { return mFramesMade.load(); }
    // The number of the last frame the camera made and whether the front camera made it (what a preview shows);
    // -1 before the first frame.
    int64_t lastFrameNumber() const { return mLastFrame.load(); }
    bool lastFrameFromFront() const { return mLastFrameFront.load(); }

private:
    AVCaptureSession() = default;
    struct Config {
        std::string preset = AVCaptureSessionPresetHigh;
        std::vector<std::shared_ptr<AVCaptureDeviceInput>> inputs;
        std::vector<std::shared_ptr<AVCaptureOutput>> outputs;
    };
    Config& editable();
    std::shared_ptr<AVCaptureDevice> deviceOfType(const std::string& type) const;
    void scheduleTimers();

    mutable std::mutex mMutex;
    Config mConfig;
    std::unique_ptr<Config> mPending; // between begin and commit
    int mConfigDepth = 0;
    bool mRunning = false;
    int64_t mNextFrame = 0;
    int64_t mNextAudio = 0;
    int mDropped = 0;
    std::atomic<int64_t> mFramesMade{0};
    std::atomic<int64_t> mLastFrame{-1};
    std::atomic<bool> mLastFrameFront{false};
    double mStartTime = 0;
    std::shared_ptr<Thread> mThread;
    std::shared_ptr<Timer> mVideoTimer;
    std::shared_ptr<Timer> mAudioTimer;
};

} // namespace pf
