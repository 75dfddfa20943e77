/*
 * Produces simulated camera frames and microphone buffers and delivers them to the session's
 * outputs. Between beginConfiguration and commitConfiguration, edits go to a copy in mPending
 * while the frames keep following mConfig. startRunning resets the counters, tells the device
 * registry and, in real-time mode, starts two timers on the session's own run-loop thread, which
 * call emitVideoFrame and emitAudioBuffer. Each emission claims the next number under mMutex,
 * builds a timestamped sample from it and posts it through deliver. mMutex is not recursive, so a
 * method that needs another locking method calls it before locking.
 */
#include "platform/av/core/capture/AVCaptureSession.h"

#include <algorithm>

#include "platform/av/core/AVAudioSession.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AVVideoComposition.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/core/sim/MicrophoneSignal.h"
#include "platform/av/core/sim/SimulatedDevices.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Error.h"

namespace pf {
namespace {

// Sets both the video timer's period and the timestamps: frame 45 is stamped 45 / 30 = 1.5 s after
// the host time base.
constexpr int kFps = 30;
// Sample frames in one audio buffer; at 48000 Hz a buffer lasts 1024 / 48000, about 21.3 ms.
constexpr int kAudioFrames = 1024;

// The portrait picture turned to a landscape orientation.
CVPixelBufferRef turned(const CVPixelBufferRef& portrait, AVCaptureVideoOrientation orientation) {
    CVPixelBufferRef out;
    CVPixelBufferCreate(nullptr, portrait->height(), portrait->width(), kCVPixelFormatType_32BGRA, nullptr, &out);
    auto w = static_cast<CGFloat>(portrait->width()), h = static_cast<CGFloat>(portrait->height());
    // For a 480x640 portrait the output is 640x480. The first matrix maps (x, y) to (y, 480 - x),
    // the second to (640 - y, x); the offsets w and h bring the turned picture back into positive
    // coordinates.
    CGAffineTransform t = orientation == AVCaptureVideoOrientationLandscapeRight
                              ? CGAffineTransform{0, -1, 1, 0, 0, w}  // a quarter turn left
                              : CGAffineTransform{0, 1, -1, 0, h, 0}; // a quarter turn right
    renderTransformed(*portrait, t, *out);
    return out;
}

} // namespace

std::shared_ptr<AVCaptureDeviceInput>
AVCaptureDeviceInput::deviceInputWithDevice(std::shared_ptr<AVCaptureDevice> device, std::shared_ptr<Error>* error) {
    auto& registry = SimulatedDevices::shared();
    // A null device is not counted as denied, so it gets the general error -11814 below. A status
    // of NotDetermined does not block the input.
    bool denied = device && (registry.authorizationStatus(device->mediaType()) == AVAuthorizationStatusDenied ||
                             registry.authorizationStatus(device->mediaType()) == AVAuthorizationStatusRestricted);
    if (!device || denied || registry.inputFails(device->uniqueID())) {
        if (error != nullptr) {
            *error = Error::createWithDescription(AVFoundationErrorDomain, denied ? -11852 : -11814,
                                                  denied ? "Cannot use the device" : "Cannot Record");
        }
        return nullptr;
    }
    auto input = std::shared_ptr<AVCaptureDeviceInput>(new AVCaptureDeviceInput());
    input->mDevice = std::move(device);
    return input;
}

std::shared_ptr<AVCaptureSession> AVCaptureSession::create() {
    return std::shared_ptr<AVCaptureSession>(new AVCaptureSession());
}

// Ends the timers first, then the thread that runs them, and last tells the registry.
AVCaptureSession::~AVCaptureSession() {
    if (mVideoTimer) {
        mVideoTimer->invalidate();
    }
    if (mAudioTimer) {
        mAudioTimer->invalidate();
    }
    if (mThread) {
        mThread->cancel();
        // A timer callback holds a temporary strong reference, which may be the last one, so this
        // destructor can run on the session's own thread; a thread cannot join itself.
        if (Thread::current() != mThread) {
            mThread->join();
        }
    }
    // Passes the raw pointer because shared_from_this no longer works during destruction.
    SimulatedDevices::shared().sessionStopped(this);
}

// The caller must hold mMutex, and the reference is good only while it does. Outside a
// begin/commit pair this is the live configuration, so an edit applies at once.
AVCaptureSession::Config& AVCaptureSession::editable() {
    return mPending ? *mPending : mConfig;
}

void AVCaptureSession::beginConfiguration() {
    std::lock_guard<std::mutex> lock(mMutex);
    // Only the outermost begin takes the copy; a nested one must not, or the edits made so far
    // would be lost.
    if (mConfigDepth++ == 0) {
        mPending = std::make_unique<Config>(mConfig);
    }
}

void AVCaptureSession::commitConfiguration() {
    std::lock_guard<std::mutex> lock(mMutex);
    // A commit without a matching begin is ignored, which keeps the depth from going negative and
    // mPending from being read while null.
    if (mConfigDepth == 0) {
        return;
    }
    // After begin, begin, commit the depth is 1 and the edits are still held back; the second
    // commit publishes them all in one move under the mutex.
    if (--mConfigDepth == 0) {
        mConfig = std::move(*mPending);
        mPending.reset();
    }
}

std::string AVCaptureSession::sessionPreset() const {
    std::lock_guard<std::mutex> lock(mMutex);
    // Shows the uncommitted preset during a configuration, whereas inputs() and outputs() report
    // the committed lists.
    return mPending ? mPending->preset : mConfig.preset;
}

// The preset is only checked and stored here; emitVideoFrame draws at the FrameCode size whichever
// one is set.
bool AVCaptureSession::canSetSessionPreset(const std::string& preset) const {
    return preset == AVCaptureSessionPresetHigh || preset == AVCaptureSessionPresetMedium ||
           preset == AVCaptureSessionPreset640x480;
}

void AVCaptureSession::setSessionPreset(const std::string& preset) {
    if (!canSetSessionPreset(preset)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    editable().preset = preset;
}

bool AVCaptureSession::canAddInput(const std::shared_ptr<AVCaptureDeviceInput>& input) const {
    if (!input || SimulatedDevices::shared().inputRefused(input->device()->uniqueID())) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Checked against the pending copy when there is one, so a camera can be swapped inside one
    // configuration: remove the back one, then add the front one.
    const Config& config = mPending ? *mPending : mConfig;
    // One input per media type.
    return std::none_of(config.inputs.begin(), config.inputs.end(), [&](const auto& other) {
        return other == input || other->device()->mediaType() == input->device()->mediaType();
    });
}

void AVCaptureSession::addInput(const std::shared_ptr<AVCaptureDeviceInput>& input) {
    // Must come before the lock below, since canAddInput takes mMutex itself. An input that does
    // not fit is ignored without a report.
    if (!canAddInput(input)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    editable().inputs.push_back(input);
}

void AVCaptureSession::removeInput(const std::shared_ptr<AVCaptureDeviceInput>& input) {
    std::lock_guard<std::mutex> lock(mMutex);
    std::erase(editable().inputs, input);
}

std::vector<std::shared_ptr<AVCaptureDeviceInput>> AVCaptureSession::inputs() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mConfig.inputs;
}

bool AVCaptureSession::canAddOutput(const std::shared_ptr<AVCaptureOutput>& output) const {
    if (!output) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    const Config& config = mPending ? *mPending : mConfig;
    // Only the same object is refused; unlike inputs, several outputs of one media type can be
    // attached, and each gets its own sample.
    return std::find(config.outputs.begin(), config.outputs.end(), output) == config.outputs.end();
}

void AVCaptureSession::addOutput(const std::shared_ptr<AVCaptureOutput>& output) {
    if (!canAddOutput(output)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    editable().outputs.push_back(output);
}

void AVCaptureSession::removeOutput(const std::shared_ptr<AVCaptureOutput>& output) {
    std::lock_guard<std::mutex> lock(mMutex);
    std::erase(editable().outputs, output);
}

std::vector<std::shared_ptr<AVCaptureOutput>> AVCaptureSession::outputs() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mConfig.outputs;
}

std::shared_ptr<AVCaptureDevice> AVCaptureSession::deviceOfType(const std::string& type) const {
    std::lock_guard<std::mutex> lock(mMutex);
    // Looks at the committed inputs alone, so a camera added in an open configuration makes no
    // frames until the commit. Null makes the emit methods return without using up a number.
    for (const auto& input : mConfig.inputs) {
        if (input->device()->mediaType() == type) {
            return input->device();
        }
    }
    return nullptr;
}

void AVCaptureSession::startRunning() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mRunning) {
            return;
        }
        mRunning = true;
        // Every start numbers its frames and buffers from 0 again; mDropped is not reset and keeps
        // adding up.
        mNextFrame = 0;
        mNextAudio = 0;
        mStartTime = Clock::currentTime();
    }
    SimulatedDevices::shared().sessionStarted(shared_from_this());
    // In another mode no timers are made, and samples appear only when something calls the emit
    // methods.
    if (SimulatedDevices::shared().mode() == SimulatedDevices::Mode::RealTime) {
        scheduleTimers();
    }
}

void AVCaptureSession::scheduleTimers() {
    // The thread outlives stopRunning and is reused by the next start; the destructor ends it.
    if (!mThread) {
        mThread = Thread::createRunLoopThread();
        mThread->setName("AVCaptureSession");
        mThread->start();
    }
    // The session owns the timers and the timers own these callbacks, so a strong capture would
    // form a cycle and keep the session alive.
    std::weak_ptr<AVCaptureSession> weakSelf = shared_from_this();
    const double videoPeriod = 1.0 / kFps;
    const double audioPeriod = kAudioFrames / AVAudioSession::sharedInstance().sampleRate();
    // The first shot comes one period after the start, not at once.
    auto video = Timer::create(mStartTime + videoPeriod, videoPeriod, true, [weakSelf](Timer&) {
        if (auto self = weakSelf.lock()) {
            self->emitVideoFrame();
        }
    });
    auto audio = Timer::create(mStartTime + audioPeriod, audioPeriod, true, [weakSelf](Timer&) {
        if (auto self = weakSelf.lock()) {
            self->emitAudioBuffer();
        }
    });
    {
        // Stored before they are added to the loop, so stopRunning can find them as soon as they
        // may fire.
        std::lock_guard<std::mutex> lock(mMutex);
        mVideoTimer = video;
        mAudioTimer = audio;
    }
    auto loop = mThread->runLoop();
    loop->addTimer(video, kRunLoopCommonModes);
    loop->addTimer(audio, kRunLoopCommonModes);
}

void AVCaptureSession::stopRunning() {
    std::shared_ptr<Timer> video, audio;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mRunning) {
            return;
        }
        mRunning = false;
        // Moved out under the lock and invalidated after it, so a callback waiting for mMutex is
        // not held up by the invalidation. An emission already past its mRunning check can still
        // deliver its sample.
        video = std::move(mVideoTimer);
        audio = std::move(mAudioTimer);
    }
    if (video) {
        video->invalidate();
    }
    if (audio) {
        audio->invalidate();
    }
    SimulatedDevices::shared().sessionStopped(this);
}

bool AVCaptureSession::isRunning() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

int AVCaptureSession::droppedFrames() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDropped;
}

double AVCaptureSession::nextVideoTime() const {
    std::lock_guard<std::mutex> lock(mMutex);
    // Seconds since the start, without the host time base: with 45 frames made, the next is due at
    // 1.5.
    return static_cast<double>(mNextFrame) / kFps;
}

double AVCaptureSession::nextAudioTime(double rate) const {
    std::lock_guard<std::mutex> lock(mMutex);
    // The same for audio at the given rate: after 3 buffers at 48000 Hz, 3072 / 48000 = 0.064 s.
    return static_cast<double>(mNextAudio * kAudioFrames) / rate;
}

void AVCaptureSession::emitVideoFrame() {
    auto device = deviceOfType(AVMediaTypeVideo);
    int64_t k;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mRunning || !device) {
            return;
        }
        // Claimed under the lock together with the running check, so no two calls share a number
        // within one run.
        k = mNextFrame++;
    }
    auto& registry = SimulatedDevices::shared();
    bool realTime = registry.mode() == SimulatedDevices::Mode::RealTime;
    CMTime pts = CMTimeAdd(registry.hostTimeBase(), CMTimeMake(k, kFps));
    bool front = device->position() == AVCaptureDevicePositionFront;
    for (const auto& output : outputs()) {
        if (output->mediaType() != AVMediaTypeVideo) {
            continue;
        }
        auto connection = output->connection();
        // With automatic mirroring on, the camera's position decides and the connection's own
        // mirrored flag is ignored.
        bool mirrored = connection->automaticallyAdjustsVideoMirroring() ? front : connection->isVideoMirrored();
        // Drawn afresh for each output, because mirroring and orientation belong to its connection
        // and samples may still be queued elsewhere.
        CVPixelBufferRef picture;
        CVPixelBufferCreate(nullptr, FrameCode::kWidth, FrameCode::kHeight, kCVPixelFormatType_32BGRA, nullptr,
                            &picture);
        FrameCode::draw(*picture, static_cast<int>(k), front ? FrameCode::kFrontGrey : FrameCode::kBackGrey, mirrored);
        auto orientation = connection->videoOrientation();
        // A new connection starts as LandscapeRight, so by default the picture is turned and its
        // width and height change places.
        if (orientation == AVCaptureVideoOrientationLandscapeLeft ||
            orientation == AVCaptureVideoOrientationLandscapeRight) {
            picture = turned(picture, orientation);
        }
        auto sample = CMSampleBuffer::createForImageBuffer(picture, pts, CMTimeMake(1, kFps));
        auto* videoOutput = dynamic_cast<AVCaptureVideoDataOutput*>(output.get());
        // Late frames are discarded in real-time mode only; otherwise each frame is queued however
        // slow the delegate is.
        bool dropLate = realTime && videoOutput != nullptr && videoOutput->alwaysDiscardsLateVideoFrames();
        // deliver also returns false when there is no delegate, so the last test keeps unheard
        // frames out of the dropped count.
        if (!output->deliver(sample, dropLate) && dropLate && output->sampleBufferDelegate()) {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mDropped;
        }
    }
    // The count goes up last, so code that waits for it finds the camera flag and frame number
    // already stored. A frame counts even if no output took it.
    mLastFrameFront.store(front);
    mLastFrame.store(k);
    mFramesMade.fetch_add(1);
}

void AVCaptureSession::emitAudioBuffer() {
    auto device = deviceOfType(AVMediaTypeAudio);
    int64_t j;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mRunning || !device) {
            return;
        }
        j = mNextAudio++;
    }
    auto& registry = SimulatedDevices::shared();
    int rate = static_cast<int>(AVAudioSession::sharedInstance().sampleRate());
    // Built anew for each buffer, so continuity rests on the position passed to samples: buffer 2
    // starts at sample 2048, right where buffer 1 ended.
    MicrophoneSignal mic(rate, registry.tone());
    auto pcm = mic.samples(j * kAudioFrames, kAudioFrames);
    // Copies the 16-bit samples as raw bytes, two per sample, to match the mono 16-bit format
    // given below.
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(pcm.data()),
                               reinterpret_cast<uint8_t*>(pcm.data()) + pcm.size() * sizeof(int16_t));
    CMTime pts = CMTimeAdd(registry.hostTimeBase(), CMTimeMake(j * kAudioFrames, rate));
    auto sample = CMSampleBuffer::createForAudio(makeLinearPCMFormat(rate, 1, false, 16), std::move(bytes), pts);
    for (const auto& output : outputs()) {
        if (output->mediaType() == AVMediaTypeAudio) {
            // Audio is not dropped for a busy delegate; buffers queue up instead, since a lost one
            // would leave a gap in the sound.
            output->deliver(sample, false);
        }
    }
}

} // namespace pf
