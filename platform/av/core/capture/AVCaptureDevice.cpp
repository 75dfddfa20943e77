/*
 * Models a capture device as a set of settings behind a mutex, with discovery and permission
 * questions passed to the shared SimulatedDevices registry. A setter takes effect when the
 * configuration flag is on and the device supports the value; otherwise it returns silently and
 * the old value stays. So a caller locks, sets and unlocks, and reads the value back to learn
 * whether it was taken.
 */
#include "platform/av/core/capture/AVCaptureDevice.h"

#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/sim/SimulatedDevices.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Error.h"

namespace pf {

std::vector<std::shared_ptr<AVCaptureDevice>> AVCaptureDevice::devices() {
    return SimulatedDevices::shared().devices();
}

std::vector<std::shared_ptr<AVCaptureDevice>> AVCaptureDevice::devicesWithMediaType(const std::string& mediaType) {
    std::vector<std::shared_ptr<AVCaptureDevice>> out;
    for (auto& device : devices()) {
        if (device->hasMediaType(mediaType)) {
            out.push_back(device);
        }
    }
    return out;
}

// Takes the first match in the registry's order, so that order decides the default camera; null
// when no device has the type.
std::shared_ptr<AVCaptureDevice> AVCaptureDevice::defaultDeviceWithMediaType(const std::string& mediaType) {
    auto all = devicesWithMediaType(mediaType);
    return all.empty() ? nullptr : all.front();
}

AVAuthorizationStatus AVCaptureDevice::authorizationStatusForMediaType(const std::string& mediaType) {
    return SimulatedDevices::shared().authorizationStatus(mediaType);
}

void AVCaptureDevice::requestAccessForMediaType(const std::string& mediaType,
                                                std::function<void(bool granted)> handler) {
    // The answer is fetched before this returns, with or without a handler. Just the handler call
    // moves to the global queue, so it can run while the caller carries on.
    bool granted = SimulatedDevices::shared().answerAccessRequest(mediaType);
    if (handler) {
        DispatchQueue::global()->async([handler, granted] { handler(granted); });
    }
}

AVCaptureDevice::AVCaptureDevice(std::string uniqueID, std::string mediaType, AVCaptureDevicePosition position,
                                 bool hasTorch, bool hasFocus)
    : mUniqueID(std::move(uniqueID)), mMediaType(std::move(mediaType)), mPosition(position), mHasTorch(hasTorch),
      mHasFocus(hasFocus) {}

bool AVCaptureDevice::lockForConfiguration(std::shared_ptr<Error>*) {
    std::lock_guard<std::mutex> lock(mMutex);
    // A flag, not a count: a second lock also succeeds, and a single unlock then ends both. mMutex
    // is held for the assignment alone, not until unlockForConfiguration.
    mLocked = true;
    return true;
}

void AVCaptureDevice::unlockForConfiguration() {
    std::lock_guard<std::mutex> lock(mMutex);
    mLocked = false;
}

// Off is accepted even without a torch. This takes no lock because setTorchMode calls it while
// holding mMutex, which is not recursive; mHasTorch is fixed at construction.
bool AVCaptureDevice::isTorchModeSupported(AVCaptureTorchMode mode) const {
    return mode == AVCaptureTorchModeOff || mHasTorch;
}

AVCaptureTorchMode AVCaptureDevice::torchMode() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTorch;
}

void AVCaptureDevice::setTorchMode(AVCaptureTorchMode mode) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mLocked && isTorchModeSupported(mode)) {
        mTorch = mode;
    }
}

// Without focus hardware, Locked and ContinuousAutoFocus still pass and AutoFocus is refused. It
// must stay free of locking, since setFocusMode calls it under mMutex.
bool AVCaptureDevice::isFocusModeSupported(AVCaptureFocusMode mode) const {
    return mHasFocus || mode == AVCaptureFocusModeLocked || mode == AVCaptureFocusModeContinuousAutoFocus;
}

CapturePoint AVCaptureDevice::focusPointOfInterest() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFocusPoint;
}

void AVCaptureDevice::setFocusPointOfInterest(CapturePoint point) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Setting the point leaves the focus mode as it was; the two are changed separately.
    if (mLocked && mHasFocus) {
        mFocusPoint = point;
    }
}

AVCaptureFocusMode AVCaptureDevice::focusMode() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFocusMode;
}

void AVCaptureDevice::setFocusMode(AVCaptureFocusMode mode) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mLocked && isFocusModeSupported(mode)) {
        mFocusMode = mode;
    }
}

// Exposure support hangs on the focus flag. A device without it accepts ContinuousAutoExposure
// alone, so Locked is refused here although isFocusModeSupported allows its counterpart.
bool AVCaptureDevice::isExposureModeSupported(AVCaptureExposureMode mode) const {
    return mHasFocus || mode == AVCaptureExposureModeContinuousAutoExposure;
}

CapturePoint AVCaptureDevice::exposurePointOfInterest() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mExposurePoint;
}

void AVCaptureDevice::setExposurePointOfInterest(CapturePoint point) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mLocked && mHasFocus) {
        mExposurePoint = point;
    }
}

AVCaptureExposureMode AVCaptureDevice::exposureMode() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mExposureMode;
}

void AVCaptureDevice::setExposureMode(AVCaptureExposureMode mode) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mLocked && isExposureModeSupported(mode)) {
        mExposureMode = mode;
    }
}

bool AVCaptureDevice::isSubjectAreaChangeMonitoringEnabled() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSubjectAreaMonitoring;
}

void AVCaptureDevice::setSubjectAreaChangeMonitoringEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(mMutex);
    // No hardware check: under the configuration lock, a device of either kind accepts this.
    if (mLocked) {
        mSubjectAreaMonitoring = enabled;
    }
}

} // namespace pf
