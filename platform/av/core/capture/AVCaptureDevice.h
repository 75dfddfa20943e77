/*
 * Declares the capture device and the small value types for its modes, position and permission
 * state. Identity and hardware flags are set in the constructor and read without a lock, while the
 * adjustable settings sit behind mMutex and are copied out by their getters. Devices are passed
 * around as shared pointers, so holders of the same device see each other's changes, including the
 * configuration flag.
 */
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pf {

class Error;

enum AVCaptureDevicePosition {
    AVCaptureDevicePositionUnspecified = 0,
    AVCaptureDevicePositionBack = 1,
    AVCaptureDevicePositionFront = 2
};
enum AVCaptureTorchMode { AVCaptureTorchModeOff = 0, AVCaptureTorchModeOn = 1, AVCaptureTorchModeAuto = 2 };
enum AVCaptureFocusMode {
    AVCaptureFocusModeLocked = 0,
    AVCaptureFocusModeAutoFocus = 1,
    AVCaptureFocusModeContinuousAutoFocus = 2
};
enum AVCaptureExposureMode {
    AVCaptureExposureModeLocked = 0,
    AVCaptureExposureModeAutoExpose = 1,
    AVCaptureExposureModeContinuousAutoExposure = 2
};
// AVCaptureDeviceInput refuses a device whose status is Restricted or Denied; NotDetermined passes
// just as Authorized does.
enum AVAuthorizationStatus {
    AVAuthorizationStatusNotDetermined = 0,
    AVAuthorizationStatusRestricted = 1,
    AVAuthorizationStatusDenied = 2,
    AVAuthorizationStatusAuthorized = 3
};

// Both points of interest of a new device start at (0.5, 0.5) until a setter changes them.
// Equality compares the doubles exactly.
struct CapturePoint {
    double x = 0.5;
    double y = 0.5;
    bool operator==(const CapturePoint&) const = default;
};

// A simulated camera or microphone (the registry in sim/ makes them): the back camera has a torch and focus and
// exposure points; the front one has neither. Settings need the configuration lock.
class AVCaptureDevice {
public:
    static std::vector<std::shared_ptr<AVCaptureDevice>> devices();
    static std::vector<std::shared_ptr<AVCaptureDevice>> devicesWithMediaType(const std::string& mediaType);
    static std::shared_ptr<AVCaptureDevice> defaultDeviceWithMediaType(const std::string& mediaType);
    static AVAuthorizationStatus authorizationStatusForMediaType(const std::string& mediaType);
    // Answers on a background queue with the registry's answer; the status is then decided.
    static void requestAccessForMediaType(const std::string& mediaType, std::function<void(bool granted)> handler);

    // The two flags decide which modes the setters will accept later, and hasFocus covers exposure
    // too. Nothing changes them after construction.
    AVCaptureDevice(std::string uniqueID, std::string mediaType, AVCaptureDevicePosition position, bool hasTorch,
                    bool hasFocus);

    const std::string& uniqueID() const { return mUniqueID; }
    // The unique id doubles as the display name.
    const std::string& localizedName() const { return mUniqueID; }
    // Exact string match against the one media type a device has.
    bool hasMediaType(const std::string& mediaType) const { return mMediaType == mediaType; }
    const std::string& mediaType() const { return mMediaType; }
    AVCaptureDevicePosition position() const { return mPosition; }
    bool isConnected() const { return true; }

    // Returns true in every case and leaves error untouched.
    bool lockForConfiguration(std::shared_ptr<Error>* error = nullptr);
    void unlockForConfiguration();

    bool hasTorch() const { return mHasTorch; }
    bool isTorchAvailable() const { return mHasTorch; }
    bool isTorchModeSupported(AVCaptureTorchMode mode) const;
    AVCaptureTorchMode torchMode() const;
    // Ignored without the lock or on a device without a torch.
    void setTorchMode(AVCaptureTorchMode mode);

    bool isFocusPointOfInterestSupported() const { return mHasFocus; }
    bool isFocusModeSupported(AVCaptureFocusMode mode) const;
    CapturePoint focusPointOfInterest() const;
    void setFocusPointOfInterest(CapturePoint point);
    AVCaptureFocusMode focusMode() const;
    void setFocusMode(AVCaptureFocusMode mode);
    // Shares the focus flag: a device with a focus point has an exposure point as well.
    bool isExposurePointOfInterestSupported() const { return mHasFocus; }
    bool isExposureModeSupported(AVCaptureExposureMode mode) const;
    CapturePoint exposurePointOfInterest() const;
    void setExposurePointOfInterest(CapturePoint point);
    AVCaptureExposureMode exposureMode() const;
    void setExposureMode(AVCaptureExposureMode mode);
    bool isSubjectAreaChangeMonitoringEnabled() const;
    void setSubjectAreaChangeMonitoringEnabled(bool enabled);

private:
    bool lockedLocked() const { return mLocked; }
    std::string mUniqueID;
    std::string mMediaType;
    AVCaptureDevicePosition mPosition;
    bool mHasTorch;
    bool mHasFocus;
    // Guards the fields below it; mutable so that the const getters can lock it. It is separate
    // from the configuration lock, which is just the mLocked flag.
    mutable std::mutex mMutex;
    bool mLocked = false;
    AVCaptureTorchMode mTorch = AVCaptureTorchModeOff;
    CapturePoint mFocusPoint;
    CapturePoint mExposurePoint;
    // Both starting modes are ones that a device without focus hardware also supports, so a new
    // device begins in a state its own checks accept.
    AVCaptureFocusMode mFocusMode = AVCaptureFocusModeContinuousAutoFocus;
    AVCaptureExposureMode mExposureMode = AVCaptureExposureModeContinuousAutoExposure;
    bool mSubjectAreaMonitoring = false;
};

} // namespace pf
