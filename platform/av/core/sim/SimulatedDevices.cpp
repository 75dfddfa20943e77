/*
 * Holds the process-wide state behind simulated capture: which devices exist, how access requests
 * are answered, which inputs fail or are refused, and which sessions are running. Settings are
 * guarded by one mutex and looked up when asked for, so a change affects later questions only.
 * Sessions register when they start and leave when they stop; in between, emit() drives them by
 * hand and drain() waits for their delegate queues. Calls into sessions and queues are made with
 * the mutex released.
 */
#include "platform/av/core/sim/SimulatedDevices.h"

#include "platform/av/core/AVAudioSession.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/capture/AVCaptureSession.h"
#include "platform/base/DispatchQueue.h"

namespace pf {

SimulatedDevices& SimulatedDevices::shared() {
    // Allocated once and never deleted, so code that runs during static destruction can still use
    // the registry.
    static SimulatedDevices* registry = new SimulatedDevices();
    return *registry;
}

SimulatedDevices::SimulatedDevices() {
    reset();
}

// Builds new device objects, so a device pointer obtained earlier no longer belongs to the list.
// Sessions still running are forgotten, and emit() and drain() don't reach them afterwards.
void SimulatedDevices::reset() {
    std::lock_guard<std::mutex> lock(mMutex);
    mDevices = {
        std::make_shared<AVCaptureDevice>(kBackCameraID, AVMediaTypeVideo, AVCaptureDevicePositionBack, true, true),
        std::make_shared<AVCaptureDevice>(kFrontCameraID, AVMediaTypeVideo, AVCaptureDevicePositionFront, false, false),
        std::make_shared<AVCaptureDevice>(kMicrophoneID, AVMediaTypeAudio, AVCaptureDevicePositionUnspecified, false,
                                          false)};
    mStatus.clear();
    mAnswers.clear();
    mFailures.clear();
    mAbsent.clear();
    mRefused.clear();
    mMode = Mode::RealTime;
    mTone = 1000;
    mBase = kCMTimeZero;
    mRunning.clear();
}

std::vector<std::shared_ptr<AVCaptureDevice>> SimulatedDevices::devices() const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::shared_ptr<AVCaptureDevice>> present;
    for (const auto& device : mDevices) {
        if (!mAbsent.contains(device->uniqueID())) {
            present.push_back(device);
        }
    }
    return present;
}

AVAuthorizationStatus SimulatedDevices::authorizationStatus(const std::string& mediaType) const {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mStatus.find(mediaType);
    // A missing entry means nobody has been asked yet, which is why reset() only has to clear the
    // map.
    return it == mStatus.end() ? AVAuthorizationStatusNotDetermined : it->second;
}

void SimulatedDevices::setAuthorizationStatus(const std::string& mediaType, AVAuthorizationStatus status) {
    std::lock_guard<std::mutex> lock(mMutex);
    mStatus[mediaType] = status;
}

void SimulatedDevices::setAccessAnswer(const std::string& mediaType, bool granted) {
    std::lock_guard<std::mutex> lock(mMutex);
    mAnswers[mediaType] = granted;
}

// The first request settles the status, and later requests repeat it even if setAccessAnswer() has
// changed the answer since. Setting the status back to not determined lets the stored answer count
// again.
bool SimulatedDevices::answerAccessRequest(const std::string& mediaType) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto status = mStatus.find(mediaType);
    if (status != mStatus.end() && status->second != AVAuthorizationStatusNotDetermined) {
        return status->second == AVAuthorizationStatusAuthorized; // decided once
    }
    auto it = mAnswers.find(mediaType);
    // With no answer configured, access is granted.
    bool granted = it == mAnswers.end() || it->second;
    mStatus[mediaType] = granted ? AVAuthorizationStatusAuthorized : AVAuthorizationStatusDenied;
    return granted;
}

void SimulatedDevices::setInputFailure(const std::string& uniqueID, bool fails) {
    std::lock_guard<std::mutex> lock(mMutex);
    mFailures[uniqueID] = fails;
}

// The failure is keyed by device ID, so one camera can fail while the other still works.
bool SimulatedDevices::inputFails(const std::string& uniqueID) const {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mFailures.find(uniqueID);
    return it != mFailures.end() && it->second;
}

void SimulatedDevices::setDevicePresent(const std::string& uniqueID, bool present) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (present) {
        mAbsent.erase(uniqueID);
    } else {
        mAbsent.insert(uniqueID);
    }
}

void SimulatedDevices::setInputRefused(const std::string& uniqueID, bool refused) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (refused) {
        mRefused.insert(uniqueID);
    } else {
        mRefused.erase(uniqueID);
    }
}

bool SimulatedDevices::inputRefused(const std::string& uniqueID) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRefused.contains(uniqueID);
}

SimulatedDevices::Mode SimulatedDevices::mode() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMode;
}

void SimulatedDevices::setMode(Mode mode) {
    std::lock_guard<std::mutex> lock(mMutex);
    mMode = mode;
}

double SimulatedDevices::tone() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTone;
}

void SimulatedDevices::setTone(double hz) {
    std::lock_guard<std::mutex> lock(mMutex);
    mTone = hz;
}

CMTime SimulatedDevices::hostTimeBase() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mBase;
}

void SimulatedDevices::setHostTimeBase(CMTime base) {
    std::lock_guard<std::mutex> lock(mMutex);
    mBase = base;
}

// Turns the weak entries into strong references under the lock and returns them, so the sessions
// stay alive while the caller works through the list. Callers then hold no lock, and a session may
// call back into the registry without blocking on the mutex, which is not recursive.
std::vector<std::shared_ptr<AVCaptureSession>> SimulatedDevices::runningSessions() const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::shared_ptr<AVCaptureSession>> out;
    for (const auto& weak : mRunning) {
        if (auto session = weak.lock()) {
            out.push_back(session);
        }
    }
    return out;
}

void SimulatedDevices::emit(int videoFrames, int audioBuffers) {
    const double rate = AVAudioSession::sharedInstance().sampleRate();
    for (const auto& session : runningSessions()) {
        // Interleaved by time: frame k at k/30, buffer j at 1024 j / rate.
        int v = 0, a = 0;
        while (v < videoFrames || a < audioBuffers) {
            // A kind that has reached its count gets a time later than any real one, so the other
            // kind fills the remaining turns.
            double videoTime = v < videoFrames ? session->nextVideoTime() : 1e300;
            double audioTime = a < audioBuffers ? session->nextAudioTime(rate) : 1e300;
            // A tie goes to video. From a fresh start at 44100, emit(5, 4) gives frame 0, buffers
            // 0 and 1, frame 1, buffer 2, frame 2, buffer 3, then frames 3 and 4.
            if (videoTime <= audioTime) {
                session->emitVideoFrame();
                ++v;
            } else {
                session->emitAudioBuffer();
                ++a;
            }
        }
    }
}

void SimulatedDevices::drain() {
    for (const auto& session : runningSessions()) {
        for (const auto& output : session->outputs()) {
            auto queue = output->sampleBufferCallbackQueue();
            // Waiting on the queue that is running this call would never end, so the current queue
            // is skipped, as are the main queue and outputs without a queue.
            if (queue && queue != DispatchQueue::main() && !queue->isCurrent()) {
                // The empty block runs after the work already queued on a serial queue, so its
                // return means earlier samples have been handled.
                queue->sync([] {});
            }
        }
    }
}

// The entry is weak, so being listed as running does not keep a session alive.
void SimulatedDevices::sessionStarted(const std::shared_ptr<AVCaptureSession>& session) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRunning.push_back(session);
}

void SimulatedDevices::sessionStopped(const AVCaptureSession* session) {
    std::lock_guard<std::mutex> lock(mMutex);
    std::erase_if(mRunning, [&](const auto& weak) {
        auto s = weak.lock();
        // Expired entries go too. That also covers a session reporting its stop during
        // destruction, when its weak entry can no longer be locked.
        return !s || s.get() == session;
    });
}

} // namespace pf
