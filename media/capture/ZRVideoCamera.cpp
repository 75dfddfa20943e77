/*
 * Records camera and microphone samples into short movie clips and joins them into one movie.
 * Main-thread calls change a status under a mutex and queue clip work; the sample handler on the
 * serial capture queue acts on that status. The writer, the counters and the clip files belong to
 * that queue, so the order of its blocks matters. A recording goes through startCapturing,
 * prepareToRecord, startRecording and pauseRecording, the last three once per clip, then
 * finishRecording. The join's end is told to the delegate, and a completed movie is saved to the
 * photo library.
 */
#include "media/capture/ZRVideoCamera.h"

#include "app/globals/ZRGlobals.h"
#include "media/capture/ALAssetsLibrary+CustomPhotoAlbum.h"
#include "media/capture/ZRMovieWriter.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetExportSession.h"
#include "platform/av/core/AVComposition.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/capture/AVCaptureSession.h"
#include "platform/av/core/library/ALAssetsLibrary.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"

using namespace pf;

namespace {

// Each writer that prepareToRecord opens gets this size, so the join, which copies without
// re-encoding, meets clips of one size.
const CGSize kClipSize{480, 480};
// One frame at 30 frames a second: shorter clips are left out of the join.
const CMTime kShortestClip = CMTimeMake(33333333, 1000000000);

// A null output counts as not video, so the sample handler sends its sample down the audio path.
bool isVideoOutput(const std::shared_ptr<AVCaptureOutput>& output) {
    return output && output->mediaType() == AVMediaTypeVideo;
}

// Falls back to an empty string when the bundle has no localized info or no name in it.
std::string appDisplayName() {
    auto info = Bundle::main()->localizedInfoDictionary();
    auto name = info ? as<String>(info->objectForKey(std::string_view("CFBundleName"))) : nullptr;
    return name ? name->utf8() : std::string();
}

// Saves a joined movie into the app's album, and into Saved Photos as well when filing it in the album failed.
void saveJoinedMovie(const std::string& path) {
    auto library = ALAssetsLibrary::create();
    // The extra layer lets every copy of the completion share one library reference, so the reset
    // inside it empties them all at once.
    auto holder = std::make_shared<std::shared_ptr<ALAssetsLibrary>>(library);
    ALAssetsLibrary_CustomPhotoAlbum::saveVideoAtPath(
        library, path, appDisplayName(), [holder, path](const std::shared_ptr<Error>& error) {
            holder->reset(); // the library made for this save goes with its completion
            if (!error) {
                return;
            }
            DispatchQueue::main()->async([path] {
                auto fallback = ALAssetsLibrary::create();
                auto url = URL::fileURLWithPath(path);
                // The album is asked first; a movie it cannot take is left at its path.
                if (fallback->videoAtPathIsCompatibleWithSavedPhotosAlbum(url)) {
                    fallback->writeVideoAtPathToSavedPhotosAlbum(
                        url, [fallback](const std::shared_ptr<URL>&, const std::shared_ptr<Error>&) mutable {
                            // The capture keeps the library alive until the write ends; the lambda
                            // is mutable so that it can let go of it here.
                            fallback.reset();
                        });
                }
            });
        });
}

// Tells the delegate how a join ended, on the main thread: the camera is reached only there, where its last
// reference may go.
void tellJoinEnded(const std::weak_ptr<ZRVideoCamera>& weakCamera, bool completed, const std::string& path) {
    DispatchQueue::main()->async([weakCamera, completed, path] {
        auto camera = weakCamera.lock();
        auto delegate = camera ? camera->delegate() : nullptr;
        // With the camera gone or no delegate set, the outcome is dropped.
        if (!delegate) {
            return;
        }
        if (completed) {
            delegate->videoCameraDidFinishAtPath(camera, path);
        } else {
            delegate->videoCameraDidFailWithError(camera, nullptr);
        }
    });
}

} // namespace

// Passes the outputs' samples to the camera. Only the capture queue touches it; the tear-down detaches it there, so
// a sample still queued behind the tear-down meets no camera.
class ZRVideoCamera::SampleRelay : public AVCaptureVideoDataOutputSampleBufferDelegate {
public:
    explicit SampleRelay(ZRVideoCamera* camera) : mCamera(camera) {}
    void detach() { mCamera = nullptr; }
    void captureOutputDidOutputSampleBufferFromConnection(const std::shared_ptr<AVCaptureOutput>& output,
                                                          const CMSampleBufferRef& sample,
                                                          const std::shared_ptr<AVCaptureConnection>& connection) override {
        // This check and detach both run on the capture queue, so the camera cannot be detached
        // between the check and the call.
        if (mCamera != nullptr) {
            mCamera->captureOutputDidOutputSampleBufferFromConnection(output, sample, connection);
        }
    }

private:
    // A plain pointer, since the camera owns the relay and an owning pointer back would keep both
    // alive for good. Null once detached.
    ZRVideoCamera* mCamera;
};

std::string ZRVideoCamera::cacheDirectory() {
    return FileUtil::join(gCachesPath, "camera");
}

// Clip 2 lies at "camera/clips/2.mp4" below the caches directory.
std::string ZRVideoCamera::clipPath(int32_t n) const {
    return FileUtil::join(cacheDirectory(), kClipDirectoryName) + "/" + std::to_string(n) + ".mp4";
}

// The movie lies beside the clips, so it goes with them when the next camera's setUp empties the
// camera directory.
std::string ZRVideoCamera::joinedMoviePath() const {
    return FileUtil::join(FileUtil::join(cacheDirectory(), kClipDirectoryName), kJoinedMovieName);
}

std::shared_ptr<ZRVideoCamera> ZRVideoCamera::initWithCameraPosition(AVCaptureDevicePosition position,
                                                                     bool audioGranted) {
    // The constructor is private, which rules out make_shared. When setUp fails, the half-made
    // camera is torn down at once, so the destructor has to cope with members that are still null.
    auto camera = std::shared_ptr<ZRVideoCamera>(new ZRVideoCamera());
    if (!camera->setUp(position, audioGranted)) {
        return nullptr;
    }
    return camera;
}

bool ZRVideoCamera::setUp(AVCaptureDevicePosition position, bool audioGranted) {
    mCaptureQueue = DispatchQueue::createSerial(kCaptureQueueLabel);
    for (const auto& device : AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)) {
        if (device->position() == position) {
            mVideoDevice = device;
            break;
        }
    }
    mVideoInput = AVCaptureDeviceInput::deviceInputWithDevice(mVideoDevice);
    if (!mVideoInput) {
        return false; // no camera at that position, or it cannot be used: no camera object
    }
    // Made before the outputs, which are given it as their delegate below.
    mSampleRelay = std::make_shared<SampleRelay>(this);

    mCaptureSession = AVCaptureSession::create();
    mCaptureSession->beginConfiguration();
    mCaptureSession->setSessionPreset(AVCaptureSessionPreset640x480);
    mVideoOutput = AVCaptureVideoDataOutput::create();
    // Frames that come while the queue is busy, for instance closing a clip, are dropped instead
    // of piling up.
    mVideoOutput->setAlwaysDiscardsLateVideoFrames(true);
    mVideoOutput->setVideoSettings(
        dict({{kCVPixelBufferPixelFormatTypeKey, num(static_cast<unsigned>(kCVPixelFormatType_32BGRA))}}));
    // Both outputs deliver on the one serial queue, so video samples, audio samples and clip work
    // never overlap.
    mVideoOutput->setSampleBufferDelegate(mSampleRelay, mCaptureQueue);
    if (mCaptureSession->canAddInput(mVideoInput)) {
        mCaptureSession->addInput(mVideoInput);
    }
    mCaptureSession->addOutput(mVideoOutput);
    if (audioGranted) {
        auto input =
            AVCaptureDeviceInput::deviceInputWithDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio));
        // The audio output is made only once its input is in the session; recordsAudio relies on
        // that, and so does the join when it decides whether clips must have sound.
        if (input && mCaptureSession->canAddInput(input)) {
            mAudioInput = input;
            mCaptureSession->addInput(mAudioInput);
            mAudioOutput = AVCaptureAudioDataOutput::create();
            mAudioOutput->setSampleBufferDelegate(mSampleRelay, mCaptureQueue);
            mCaptureSession->addOutput(mAudioOutput);
        }
    }
    // Has to follow the adding of input and output: the connection between them exists only then.
    updateVideoConnectionForPosition(position);
    mCaptureSession->commitConfiguration();

    // Queued from setUp, so it runs ahead of any prepareToRecord block and the first writer finds
    // its directory. Clips left by an earlier camera go here.
    mCaptureQueue->async([this] {
        mRecordingIndex = -1;
        std::string directory = cacheDirectory();
        if (FileUtil::exists(directory)) {
            FileUtil::remove(directory);
        }
        mRecordDirectory = FileUtil::join(directory, kClipDirectoryName);
        FileUtil::createDirectories(mRecordDirectory);
    });
    return true;
}

// Stops the flow from its source: first the session, then the outputs' delegates, and last the
// capture queue is drained. Members are checked for null because setUp may have ended early.
ZRVideoCamera::~ZRVideoCamera() {
    if (mCaptureSession) {
        if (mCaptureSession->isRunning()) {
            mCaptureSession->stopRunning();
        }
        mCaptureSession->beginConfiguration();
        for (const auto& input : {mVideoInput, mAudioInput}) {
            if (input) {
                mCaptureSession->removeInput(input);
            }
        }
        if (mVideoOutput) {
            mCaptureSession->removeOutput(mVideoOutput);
        }
        if (mAudioOutput) {
            mCaptureSession->removeOutput(mAudioOutput);
        }
        mCaptureSession->commitConfiguration();
    }
    if (mVideoOutput) {
        mVideoOutput->setSampleBufferDelegate({}, nullptr);
    }
    if (mAudioOutput) {
        mAudioOutput->setSampleBufferDelegate({}, nullptr);
    }
    mVideoInput.reset();
    mAudioInput.reset();
    mVideoOutput.reset();
    mAudioOutput.reset();
    mVideoConnection.reset();
    mVideoDevice.reset();
    mCaptureSession.reset();
    // The queued blocks hold a bare this, so the camera may not go before they have run. Dropping
    // the last reference on the capture queue itself would make this sync wait for itself.
    if (mCaptureQueue) {
        // Whatever the queue still holds runs first (a clip being closed ends); then nothing reaches this camera.
        mCaptureQueue->sync([this] {
            if (mSampleRelay) {
                mSampleRelay->detach();
            }
            // Cleared on the queue because the blocks before this one still use the writer and the
            // directory.
            mRecordDirectory.clear();
            mMovieWriter.reset();
        });
        mCaptureQueue.reset();
    }
}

// A snapshot: the capture queue may move the status on as soon as the lock is released.
int32_t ZRVideoCamera::cameraStatus() const {
    std::lock_guard<std::mutex> lock(mStatusMutex);
    return mCameraStatus;
}

void ZRVideoCamera::startCapturing() {
    {
        std::lock_guard<std::mutex> lock(mStatusMutex);
        // Only an idle camera changes state, so a call in the middle of a recording does not lose
        // it.
        if (mCameraStatus == kStatusIdle) {
            mCameraStatus = kStatusCapturing;
        }
    }
    if (!mCaptureSession->isRunning()) {
        mCaptureSession->startRunning();
    }
}

// Drops any state, pending ones included, so samples that still arrive are not written. A writer
// left open is not closed here; finishRecording queues that close itself.
void ZRVideoCamera::stopCapturing() {
    {
        std::lock_guard<std::mutex> lock(mStatusMutex);
        mCameraStatus = kStatusIdle;
    }
    if (mCaptureSession->isRunning()) {
        mCaptureSession->stopRunning();
    }
}

void ZRVideoCamera::prepareToRecord() {
    // A clip paused but not yet closed by its last sample is closed here, before the next one opens: otherwise
    // the start that follows would find the pause still pending and the new clip would be lost.
    bool closePausedClip = false;
    {
        std::lock_guard<std::mutex> lock(mStatusMutex);
        if (mCameraStatus == kStatusPausePending) {
            mCameraStatus = kStatusCapturing;
            closePausedClip = true;
        }
    }
    // If the last sample got there first, the status is no longer pending and the flag stays
    // false; the sample handler then closes the clip in its own turn on the queue, ahead of this
    // block.
    mCaptureQueue->async([this, closePausedClip] {
        if (closePausedClip) {
            closeMovieWriter();
        }
        // An open writer is a clip already prepared or being recorded; a second call leaves it
        // alone.
        if (mMovieWriter) {
            return;
        }
        // True while the clip at mRecordingIndex has not been counted by pauseRecording, for
        // example index 2 with two clips.
        if (mRecordingIndex >= mNumberOfClips) {
            // The uncounted clip already holds samples, so opening its number again would lose
            // them.
            if (mClipBegun) {
                return;
            }
            // The clip prepared last never got a sample before its writer was closed (by a join): it opens again
            // under its number.
            std::string clip = clipPath(mRecordingIndex);
            if (FileUtil::exists(clip)) {
                FileUtil::remove(clip);
            }
            mMovieWriter = ZRMovieWriter::initWithMoviePath(clip, kClipSize);
            return;
        }
        // With clips 0 and 1 counted, the index goes from 1 to 2 and the writer opens 2.mp4. For
        // the first clip it goes from -1 to 0.
        ++mRecordingIndex;
        mClipBegun = false;
        mMovieWriter = ZRMovieWriter::initWithMoviePath(clipPath(mRecordingIndex), kClipSize);
    });
}

// Only asks for the start: the sample handler makes it happen at the next video sample. It has no
// effect unless the camera is in the plain capturing state, so startCapturing comes first, and
// prepareToRecord must have opened a writer for the samples to land in.
void ZRVideoCamera::startRecording() {
    std::lock_guard<std::mutex> lock(mStatusMutex);
    if (mCameraStatus == kStatusCapturing) {
        mCameraStatus = kStatusStartPending;
    }
}

// Works in two halves: the status tells the sample handler to close the clip after one more
// sample, while the queued block counts the clip.
void ZRVideoCamera::pauseRecording() {
    {
        std::lock_guard<std::mutex> lock(mStatusMutex);
        if (mCameraStatus == kStatusRecording) {
            mCameraStatus = kStatusPausePending;
        }
    }
    mCaptureQueue->async([this] {
        // A clip prepared but never started (a touch too short to record) is no clip: counting it would make a
        // later delete drop it instead of the last recorded one.
        if (mRecordingIndex >= mNumberOfClips && !mClipBegun) {
            return;
        }
        // Set from the index, not incremented, so pausing twice counts a clip once: index 2 gives
        // 3 both times.
        mNumberOfClips = mRecordingIndex + 1;
    });
}

// Pauses first so that a clip still being recorded is counted and becomes the one dropped. With
// 0.mp4 done and 1.mp4 recording, the count goes from 1 to 2 and back to 1, the index to 0, and
// 1.mp4 is removed; the next prepareToRecord uses number 1 again.
void ZRVideoCamera::deleteBackward() {
    pauseRecording();
    mCaptureQueue->async([this] {
        if (mNumberOfClips <= 0) {
            return;
        }
        --mNumberOfClips;
        mRecordingIndex = mNumberOfClips - 1;
        if (mMovieWriter) {
            // Cleared with the cancel: a sample ending a pending pause must not reach a cancelled writer.
            mMovieWriter->cancelWriting();
            mMovieWriter.reset();
        }
        // The count is already lowered, so it is now the number of the dropped clip.
        std::string clip = clipPath(mNumberOfClips);
        if (FileUtil::exists(clip)) {
            FileUtil::remove(clip);
        }
    });
}

// Returns before the join is done; the delegate hears the result. The join covers the clips
// counted by pauseRecording, so a pause has to come before this call.
void ZRVideoCamera::finishRecording() {
    mCaptureQueue->async([this] {
        closeMovieWriter();
        mergeAllClips();
    });
    stopCapturing();
}

// Neither joins nor removes the clips; the next camera's setUp empties their directory.
void ZRVideoCamera::cancelRecording() {
    stopCapturing();
}

// Runs on the capture queue. Without a writer it does nothing, so callers need not check; letting
// the writer go is what allows prepareToRecord to open the next one.
void ZRVideoCamera::closeMovieWriter() {
    if (mMovieWriter) {
        mMovieWriter->finishWriting();
        mMovieWriter.reset();
    }
}

// Moves a pending status on and decides, by the status from before that move, whether this sample
// is written. The sample that starts a recording is therefore not part of the clip, while the one
// that ends it is.
void ZRVideoCamera::captureOutputDidOutputSampleBufferFromConnection(const std::shared_ptr<AVCaptureOutput>& output,
                                                                     const CMSampleBufferRef& sampleBuffer,
                                                                     const std::shared_ptr<AVCaptureConnection>&) {
    const bool video = isVideoOutput(output);
    int32_t status;
    {
        std::lock_guard<std::mutex> lock(mStatusMutex);
        status = mCameraStatus;
        if (status & 0x100) {
            // Sound does not end a pending start, so a clip does not begin until video is flowing.
            if (video) {
                mCameraStatus = kStatusRecording;
            }
        } else if (status & 0x200) {
            mCameraStatus = kStatusCapturing;
        }
    }
    // Keeps the low byte and ignores its lowest bit: 0, 1 and 0x101 give 0 and are not written, 2
    // and 0x202 give 2 and are. The writer may be missing, for instance after deleteBackward.
    if (((status & 0xFF) & ~1) >= 2 && CMSampleBufferDataIsReady(sampleBuffer) && mMovieWriter) {
        mClipBegun = true;
        if (video) {
            mMovieWriter->processVideoSampleBuffer(sampleBuffer);
        } else {
            mMovieWriter->processAudioSampleBuffer(sampleBuffer);
        }
    }
    // Comes after the write so the last sample gets in, and outside the mutex, since closing waits
    // for the file and would hold up main-thread calls that need the status.
    if (status & 0x200) {
        closeMovieWriter();
    }
}

// Lays the counted clips end to end in a composition and exports it. A clip that cannot be used is
// skipped and the others close up, so one bad file does not stop the join.
void ZRVideoCamera::mergeAllClips() {
    // A camera without a microphone writes clips without sound: it joins their video alone.
    const bool withAudio = recordsAudio();
    auto composition = AVMutableComposition::composition();
    auto videoTrack = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, kCMPersistentTrackID_Invalid);
    auto audioTrack =
        withAudio ? composition->addMutableTrackWithMediaType(AVMediaTypeAudio, kCMPersistentTrackID_Invalid) : nullptr;
    // Each clip starts where the summed durations end, so estimated durations would leave gaps or
    // overlaps.
    auto options = dict({{AVURLAssetPreferPreciseDurationAndTimingKey, boolean(true)}});
    CMTime cursor = kCMTimeZero;
    bool transformSet = false;
    for (int32_t n = 0; n < mNumberOfClips; ++n) {
        std::string clip = clipPath(n);
        if (!FileUtil::exists(clip)) {
            continue;
        }
        auto asset = AVURLAsset::URLAssetWithURL(URL::fileURLWithPath(clip), options);
        if (!asset) {
            continue;
        }
        auto videos = asset->tracksWithMediaType(AVMediaTypeVideo);
        auto audios = asset->tracksWithMediaType(AVMediaTypeAudio);
        // When sound is recorded, a clip needs both tracks, otherwise sound and picture would
        // drift apart from here on.
        if (videos.empty() || (withAudio && audios.empty())) {
            continue;
        }
        CMTime duration = asset->duration();
        // A clip of 0.02 s is left out; one of exactly 1/30 s stays, as the limit is rounded down.
        if (!CMTIME_IS_VALID(duration) || CMTimeCompare(duration, kShortestClip) < 0) {
            continue;
        }
        // The composition has one video track and so one transform: that of the first usable clip
        // holds for the whole movie.
        if (!transformSet) {
            videoTrack->setPreferredTransform(videos[0]->preferredTransform());
            transformSet = true;
        }
        CMTimeRange range = CMTimeRangeMake(kCMTimeZero, duration);
        if (!videoTrack->insertTimeRange(range, videos[0], cursor)) {
            continue;
        }
        if (withAudio && !audioTrack->insertTimeRange(range, audios[0], cursor)) {
            continue;
        }
        // Clips of 2 s, 0.02 s and 3 s start at 0, are skipped, and start at 2; the movie ends at
        // 5 s.
        cursor = CMTimeAdd(cursor, duration);
    }

    std::string path = joinedMoviePath();
    // Passthrough copies the encoded samples as they are, which is quick and loses no quality.
    auto session = AVAssetExportSession::exportSessionWithAsset(composition, AVAssetExportPresetPassthrough);
    if (!session) {
        tellJoinEnded(weak_from_this(), false, path);
        return;
    }
    session->setOutputURL(URL::fileURLWithPath(path));
    session->setOutputFileType(AVFileTypeMPEG4);
    // The session holds the completion handler, so a strong reference in it would keep the session
    // alive in a cycle. The camera and its queue are held weakly so that an export does not delay
    // the tear-down.
    std::weak_ptr<AVAssetExportSession> weakSession = session;
    std::weak_ptr<ZRVideoCamera> weakSelf = weak_from_this();
    std::weak_ptr<DispatchQueue> weakQueue = mCaptureQueue;
    session->exportAsynchronouslyWithCompletionHandler([weakSession, weakSelf, weakQueue, path] {
        auto finished = weakSession.lock();
        // A session that is gone counts as not completed.
        bool completed = finished && finished->status() == AVAssetExportSessionStatus::Completed;
        auto queue = weakQueue.lock();
        if (!queue) {
            return; // the camera went
        }
        auto goOn = [weakSelf, completed, path] {
            tellJoinEnded(weakSelf, completed, path);
            if (completed) {
                saveJoinedMovie(path);
            }
        };
        // The outcome is handled on the capture queue; when the handler already runs there, no
        // further block is needed.
        if (queue->isCurrent()) {
            goOn();
        } else {
            queue->async(goOn);
        }
    });
}

// Fetches the connection afresh, because a change of input replaces it, and the new one starts
// without the orientation and mirroring set here.
void ZRVideoCamera::updateVideoConnectionForPosition(AVCaptureDevicePosition position) {
    mVideoConnection = mVideoOutput->connectionWithMediaType(AVMediaTypeVideo);
    if (!mVideoConnection) {
        return;
    }
    if (mVideoConnection->isVideoOrientationSupported()) {
        mVideoConnection->setVideoOrientation(AVCaptureVideoOrientationPortrait);
    }
    if (mVideoConnection->isVideoMirroringSupported()) {
        // Automatic mirroring has to be off before mirroring can be set by hand. The front
        // camera's picture is mirrored, the back one's is not.
        mVideoConnection->setAutomaticallyAdjustsVideoMirroring(false);
        mVideoConnection->setVideoMirrored(position == AVCaptureDevicePositionFront);
    }
}

bool ZRVideoCamera::setCameraPosition(AVCaptureDevicePosition position) {
    // Already there: false means that nothing was switched, not that something failed.
    if (mVideoDevice && mVideoDevice->position() == position) {
        return false;
    }
    std::shared_ptr<AVCaptureDevice> device;
    for (const auto& candidate : AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)) {
        if (candidate->position() == position) {
            device = candidate;
            break;
        }
    }
    if (!device) {
        return false;
    }
    // Device and input are both found before the session is touched, so up to here a failure
    // leaves the running camera as it was.
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(device);
    if (!input) {
        return false;
    }
    bool switched = false;
    mCaptureSession->beginConfiguration();
    // The old input has to leave first, since the session would refuse a second camera beside it.
    mCaptureSession->removeInput(mVideoInput);
    if (mCaptureSession->canAddInput(input)) {
        mCaptureSession->addInput(input);
        mVideoDevice = device;
        mVideoInput = input;
        switched = true;
    } else {
        // The new camera was refused, so the old one goes back in and capturing carries on with
        // it.
        mCaptureSession->addInput(mVideoInput);
    }
    // Needed in both cases: removing the input also ended its connection, even when the same input
    // returns.
    updateVideoConnectionForPosition(switched ? position : mVideoDevice->position());
    mCaptureSession->commitConfiguration();
    return switched;
}

AVCaptureDevicePosition ZRVideoCamera::cameraPosition() const {
    return mVideoDevice ? mVideoDevice->position() : AVCaptureDevicePositionUnspecified;
}

bool ZRVideoCamera::hasTorch() const {
    return mVideoDevice && mVideoDevice->hasTorch();
}

AVCaptureTorchMode ZRVideoCamera::torchMode() const {
    return mVideoInput ? mVideoInput->device()->torchMode() : AVCaptureTorchModeOff;
}

void ZRVideoCamera::setTorchMode(AVCaptureTorchMode mode) {
    if (!mVideoDevice) {
        return;
    }
    mCaptureSession->beginConfiguration();
    // Device settings may be changed only under this lock; if it is not granted, the torch stays
    // as it is.
    if (mVideoDevice->lockForConfiguration()) {
        mVideoDevice->setTorchMode(mode);
        mVideoDevice->unlockForConfiguration();
    }
    mCaptureSession->commitConfiguration();
}

bool ZRVideoCamera::isFocusPointOfInterestSupported() const {
    return mVideoDevice && mVideoDevice->isFocusPointOfInterestSupported();
}

// True when at least one of focus and exposure was set going at the point; false also when the
// device cannot be locked.
bool ZRVideoCamera::setFocusPoint(CGPoint point) {
    if (!isFocusPointOfInterestSupported()) {
        return false;
    }
    bool result = false;
    if (mVideoDevice->lockForConfiguration()) {
        // The sensor's frame is landscape: the preview's (x, y) is the sensor's (y, 1 - x).
        CapturePoint sensor{point.y, 1.0 - point.x};
        // A tap at (0.25, 0.1) becomes (0.1, 0.75). The points are set before the modes because
        // setting a point alone starts no focusing or metering; the mode set afterwards does.
        mVideoDevice->setFocusPointOfInterest(sensor);
        mVideoDevice->setExposurePointOfInterest(sensor);
        if (mVideoDevice->isFocusModeSupported(AVCaptureFocusModeAutoFocus)) {
            mVideoDevice->setFocusMode(AVCaptureFocusModeAutoFocus);
            result = true;
        }
        if (mVideoDevice->isExposureModeSupported(AVCaptureExposureModeAutoExpose)) {
            mVideoDevice->setExposureMode(AVCaptureExposureModeAutoExpose);
            result = true;
        }
        mVideoDevice->unlockForConfiguration();
    }
    return result;
}
