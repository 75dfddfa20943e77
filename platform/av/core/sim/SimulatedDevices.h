#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/av/core/CMTime.h"
#include "platform/av/core/capture/AVCaptureDevice.h"

namespace pf {

class AVCaptureSession;

// The registry of simulated capture devices: a back camera (torch, focus and exposure points), a front camera and a
// microphone; authorization answers; devices made to fail; manual or real-time capture. Tests drive it.
class SimulatedDevices {
public:
    static constexpr const char* kBackCameraID = "com.apple.avfoundation.avcapturedevice.built-in_video:0";
    static constexpr const char* kFrontCameraID = "com.apple.avfoundation.avcapturedevice.built-in_video:1";
    static constexpr const char* kMicrophoneID = "com.apple.avfoundation.avcapturedevice.built-in_audio:0";

    enum class Mode { RealTime, Manual };

    static SimulatedDevices& shared();
    // Fresh devices, every access not determined and granted when asked, real-time mode, a 1 kHz tone.
    void reset();

    std::vector<std::shared_ptr<AVCaptureDevice>> devices() const;
    AVAuthorizationStatus authorizationStatus(const std::string& mediaType) const;
    void setAuthorizationStatus(const std::string& mediaType, AVAuthorizationStatus status);
    // What a request for access answers (and the status it leaves).
    void setAccessAnswer(const std::string& mediaType, bool granted);
    bool answerAccessRequest(const std::string& mediaType);
    void setInputFailure(const std::string& uniqueID, bool fails);
    bool inputFails(const std::string& uniqueID) const;
    // An absent device is not listed (devices(), the default device), as on a machine without it.
    void setDevicePresent(const std::string& uniqueID, bool present);
    // A refused input can be made, but no session accepts it (canAddInput answers false).
    void setInputRefused(const std::string& uniqueID, bool refused);
    bool inputRefused(const std::string& uniqueID) const;

    Mode mode() const;
    void setMode(Mode mode);
    double tone() const;
    void setTone(double hz);
    // Host-clock time of the first sample (timescale 1e9), so writers' rebasing to zero is exercised.
    CMTime hostTimeBase() const;
    void setHostTimeBase(CMTime base);

    // Manual mode: every running session makes `videoFrames` frames and `audioBuffers` buffers, posted in time
    // order. drain() waits until every delegate queue other than the main queue has handled them.
    void emit(int videoFrames, int audioBuffers);
    void drain();

    void sessionStarted(const std::shared_ptr<AVCaptureSession>& session);
    void sessionStopped(const AVCaptureSession* session);

private:
    SimulatedDevices();
    std::vector<std::shared_ptr<AVCaptureSession>> runningSessions() const;

    mutable std::mutex mMutex;
    std::vector<std::shared_ptr<AVCaptureDevice>> mDevices;
    std::map<std::string, AVAuthorizationStatus> mStatus;
    std::map<std::string, bool> mAnswers;
    std::map<std::string, bool> mFailures;
    std::set<std::string> mAbsent;
    std::set<std::string> mRefused;
    Mode mMode = Mode::RealTime;
    double mTone = 1000;
    CMTime mBase = kCMTimeZero;
    std::vector<std::weak_ptr<AVCaptureSession>> mRunning;
};

} // namespace pf
