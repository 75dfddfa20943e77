/*
 * Runs capture sessions against the simulated devices and checks what reaches a delegate. A Rig
 * wires one camera and the microphone to a Recorder, which decodes the number painted into each
 * frame, so lost, repeated or mirrored frames show up as wrong codes. Manual mode produces samples
 * through emit() and drain(); real-time mode runs on a driven clock and the main queue. The
 * remaining tests cover camera controls, access answers, and failing, absent or refused devices.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/capture/AVCaptureSession.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/core/sim/SimulatedDevices.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RunLoopDriver.h"

namespace pf {
namespace {

// What one delivered sample looked like. For audio, width holds the number of sample frames, while
// height stays 0 and code stays -1.
struct Received {
    std::string type;
    CMTime pts;
    int code = -1;
    bool mirrored = false;
    size_t width = 0, height = 0;
    bool onQueue = false;
};

// Serves as delegate for both outputs, telling them apart by media type. The queue must be set
// before samples arrive, since each delivery dereferences it.
class Recorder : public AVCaptureVideoDataOutputSampleBufferDelegate {
public:
    std::shared_ptr<DispatchQueue> queue;
    std::mutex mutex;
    std::vector<Received> samples;
    int dropped = 0;
    std::function<void(const Received&)> onFrame;

    void captureOutputDidOutputSampleBufferFromConnection(const std::shared_ptr<AVCaptureOutput>& output,
                                                          const CMSampleBufferRef& sample,
                                                          const std::shared_ptr<AVCaptureConnection>&) override {
        Received r;
        r.type = output->mediaType();
        r.pts = sample->presentationTimeStamp();
        // Recorded at delivery, because only code running inside the callback can tell which queue
        // it is on.
        r.onQueue = queue->isCurrent();
        if (auto image = sample->imageBuffer()) {
            auto reading = FrameCode::read(*image);
            r.code = reading.number;
            r.mirrored = reading.mirrored;
            r.width = image->width();
            r.height = image->height();
        } else {
            r.width = static_cast<size_t>(sample->numSamples());
        }
        {
            // The lock is released before onFrame runs, so a slow handler does not hold up a
            // thread that needs the mutex to read the samples or count a drop.
            std::lock_guard<std::mutex> lock(mutex);
            samples.push_back(r);
        }
        if (onFrame && r.type == AVMediaTypeVideo) {
            onFrame(r);
        }
    }
    void captureOutputDidDropSampleBufferFromConnection(const std::shared_ptr<AVCaptureOutput>&,
                                                        const CMSampleBufferRef&,
                                                        const std::shared_ptr<AVCaptureConnection>&) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++dropped;
    }
};

struct Rig {
    std::shared_ptr<AVCaptureSession> session = AVCaptureSession::create();
    std::shared_ptr<AVCaptureVideoDataOutput> video = AVCaptureVideoDataOutput::create();
    std::shared_ptr<AVCaptureAudioDataOutput> audio = AVCaptureAudioDataOutput::create();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    // Builds a session that is configured but not started. The delegate queue is also given to the
    // recorder, so it can check that deliveries happen there.
    Rig(AVCaptureDevicePosition position, std::shared_ptr<DispatchQueue> queue) {
        recorder->queue = queue;
        std::shared_ptr<AVCaptureDevice> camera;
        // The camera stays null if no listed device has the wanted position, so the registry must
        // still list it when the Rig is made.
        for (auto& device : AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)) {
            if (device->position() == position) {
                camera = device;
            }
        }
        session->beginConfiguration();
        session->addInput(AVCaptureDeviceInput::deviceInputWithDevice(camera));
        session->addInput(
            AVCaptureDeviceInput::deviceInputWithDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio)));
        session->addOutput(video);
        session->addOutput(audio);
        EXPECT_TRUE(session->outputs().empty()); // applied at the commit
        session->commitConfiguration();
        // Delegates and orientation are set after the commit, once the outputs belong to the
        // session; the connection below is dereferenced at once, so it has to exist by then.
        video->setSampleBufferDelegate(recorder, queue);
        audio->setSampleBufferDelegate(recorder, queue);
        video->connectionWithMediaType(AVMediaTypeVideo)->setVideoOrientation(AVCaptureVideoOrientationPortrait);
    }
};

// The registry outlives each test, so it is reset on both sides: before, to start from known
// devices, and after, so that no mode, refusal or answer leaks into the next test.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { SimulatedDevices::shared().reset(); }
    void TearDown() override { SimulatedDevices::shared().reset(); }
};

TEST_F(CaptureTest, ManualModeDeliversPortraitFramesInOrderOnTheDelegatesQueue) {
    SimulatedDevices::shared().setMode(SimulatedDevices::Mode::Manual);
    // A base of about 123.46 s makes timestamps that wrongly start at zero fail the check on frame
    // times.
    SimulatedDevices::shared().setHostTimeBase(CMTimeMake(123456789000LL, 1000000000));
    auto queue = DispatchQueue::createSerial("capture");
    for (auto position : {AVCaptureDevicePositionBack, AVCaptureDevicePositionFront}) {
        SCOPED_TRACE(position);
        Rig rig(position, queue);
        rig.session->startRunning();
        EXPECT_TRUE(rig.session->isRunning());
        SimulatedDevices::shared().emit(5, 4);
        // Delivery happens on the capture queue, so without this wait the session could be stopped
        // while samples are still queued.
        SimulatedDevices::shared().drain();
        rig.session->stopRunning();
        SimulatedDevices::shared().emit(3, 3); // nothing once stopped
        SimulatedDevices::shared().drain();
        std::lock_guard<std::mutex> lock(rig.recorder->mutex);
        // Five frames plus four buffers; the emit after the stop must add nothing. A wrong count
        // ends the test here.
        ASSERT_EQ(rig.recorder->samples.size(), 9u);
        int frames = 0;
        for (size_t i = 0; i < rig.recorder->samples.size(); ++i) {
            const auto& s = rig.recorder->samples[i];
            EXPECT_TRUE(s.onQueue);
            if (i > 0) {
                // Equal times are allowed, because frame 0 and buffer 0 both fall on the base
                // time.
                EXPECT_GE(CMTimeCompare(s.pts, rig.recorder->samples[i - 1].pts), 0);
            }
            if (s.type == AVMediaTypeVideo) {
                EXPECT_EQ(s.width, 480u);
                EXPECT_EQ(s.height, 640u);
                // Codes start at 0 again for the second camera, since each pass builds a new
                // session.
                EXPECT_EQ(s.code, frames);
                EXPECT_EQ(s.mirrored, position == AVCaptureDevicePositionFront);
                // Frame 3, for example, must be stamped exactly 3/30 s after the base, with no
                // rounding error tolerated.
                EXPECT_EQ(
                    CMTimeCompare(s.pts, CMTimeAdd(CMTimeMake(123456789000LL, 1000000000), CMTimeMake(frames, 30))), 0);
                ++frames;
            } else {
                EXPECT_EQ(s.width, 1024u); // frames per audio buffer
            }
        }
        EXPECT_EQ(frames, 5);
    }
}

TEST_F(CaptureTest, RealTimeModeDropsOnlyLateFrames) {
    RunLoopDriver driver;
    Rig rig(AVCaptureDevicePositionBack, DispatchQueue::main());
    // The handler of frame 2 is slow: a frame period passes while it runs, so frame 3 comes late and is dropped.
    rig.recorder->onFrame = [&](const Received& r) {
        if (r.code == 2) {
            driver.clock().advance(1.0 / 30);
            // The handler occupies the main queue while it spins, so the count can only rise from
            // another thread. Leaving earlier might free the queue before frame 3 is made, and
            // then nothing would be late.
            while (rig.session->framesMade() < 4) { // frames 0 to 3
                std::this_thread::yield();
            }
        }
    };
    rig.session->startRunning();
    // The extra millisecond puts the clock just past the tenth frame period, so a frame due on
    // that boundary does not depend on floating-point rounding.
    driver.advance(10.0 / 30 + 0.001);
    rig.session->stopRunning();
    // Lets deliveries still queued at the stop finish before the samples are read.
    driver.waitUntilIdle();
    std::vector<int> codes;
    for (const auto& s : rig.recorder->samples) {
        if (s.type == AVMediaTypeVideo) {
            codes.push_back(s.code);
        }
    }
    // The list of codes is attached to later failures, which shows at once which frame was missing
    // or repeated.
    std::string seen;
    for (int c : codes) {
        seen += std::to_string(c) + " ";
    }
    SCOPED_TRACE(seen);
    EXPECT_EQ(rig.recorder->dropped, 1);
    EXPECT_EQ(rig.session->droppedFrames(), 1);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 3), 0);
    for (size_t i = 1; i < codes.size(); ++i) {
        // Strictly rising codes rule out repeats and reordering but permit gaps; the gap at 3 is
        // checked separately above.
        EXPECT_GT(codes[i], codes[i - 1]);
    }
    // A lower bound, so the test does not depend on exactly how many frames fit before the stop.
    EXPECT_GE(codes.size(), 9u);
}

TEST_F(CaptureTest, TorchAndFocusOnTheBackCameraOnlyUnderTheLock) {
    auto cameras = AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);
    ASSERT_EQ(cameras.size(), 2u);
    for (const auto& camera : cameras) {
        bool back = camera->position() == AVCaptureDevicePositionBack;
        SCOPED_TRACE(back ? "back" : "front");
        EXPECT_EQ(camera->hasTorch(), back);
        EXPECT_EQ(camera->isFocusPointOfInterestSupported(), back);
        EXPECT_EQ(camera->isExposurePointOfInterestSupported(), back);
        camera->setTorchMode(AVCaptureTorchModeOn); // without the lock: ignored
        // Holds for the back camera as well: having a torch is not enough without the
        // configuration lock.
        EXPECT_EQ(camera->torchMode(), AVCaptureTorchModeOff);
        ASSERT_TRUE(camera->lockForConfiguration());
        camera->setTorchMode(AVCaptureTorchModeOn);
        camera->setFocusPointOfInterest(CapturePoint{0.25, 0.75});
        camera->setExposurePointOfInterest(CapturePoint{0.1, 0.2});
        camera->unlockForConfiguration();
        // Settings made under the lock remain after it is released. The front camera lacks these
        // features, so the same calls leave it with the torch off and default points.
        EXPECT_EQ(camera->torchMode(), back ? AVCaptureTorchModeOn : AVCaptureTorchModeOff);
        EXPECT_EQ(camera->focusPointOfInterest(), back ? (CapturePoint{0.25, 0.75}) : CapturePoint{});
        EXPECT_EQ(camera->exposurePointOfInterest(), back ? (CapturePoint{0.1, 0.2}) : CapturePoint{});
    }
}

TEST_F(CaptureTest, AccessAnswersAndFailingInputs) {
    auto& registry = SimulatedDevices::shared();
    registry.setAccessAnswer(AVMediaTypeAudio, false);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo), AVAuthorizationStatusNotDetermined);
    // Video has no configured answer and is therefore granted, while audio uses the refusal set
    // above. The loop also leaves both statuses decided, which the input checks below depend on.
    for (auto [type, expected] : {std::pair{AVMediaTypeVideo, true}, std::pair{AVMediaTypeAudio, false}}) {
        std::promise<bool> answer;
        AVCaptureDevice::requestAccessForMediaType(type, [&](bool granted) { answer.set_value(granted); });
        // Waiting on the future blocks until the callback has answered, so the status is read only
        // after the request is settled.
        EXPECT_EQ(answer.get_future().get(), expected);
        EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(type),
                  expected ? AVAuthorizationStatusAuthorized : AVAuthorizationStatusDenied);
    }
    std::shared_ptr<Error> error;
    // The microphone works, but audio access was denied in the loop, so no input is made and the
    // error is filled in.
    EXPECT_EQ(AVCaptureDeviceInput::deviceInputWithDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio),
                                                          &error),
              nullptr);
    EXPECT_TRUE(error);
    registry.setInputFailure(SimulatedDevices::kBackCameraID, true);
    // Video access was granted, so this null result comes from the configured failure and not from
    // authorization.
    EXPECT_EQ(
        AVCaptureDeviceInput::deviceInputWithDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo)),
        nullptr);
    // Index 1 is the front camera, the second device reset() lists; its own ID has no failure set.
    EXPECT_NE(AVCaptureDeviceInput::deviceInputWithDevice(AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)[1]),
              nullptr);
}

TEST_F(CaptureTest, AbsentDevicesAreNotListedAndRefusedInputsAreNotAdded) {
    auto& registry = SimulatedDevices::shared();
    // Queries the list afresh on every call, so each use sees the registry as it is at that
    // moment.
    auto ids = [] {
        std::vector<std::string> out;
        for (const auto& device : AVCaptureDevice::devices()) {
            out.push_back(device->uniqueID());
        }
        return out;
    };
    registry.setDevicePresent(SimulatedDevices::kFrontCameraID, false);
    registry.setDevicePresent(SimulatedDevices::kMicrophoneID, false);
    EXPECT_EQ(ids(), std::vector<std::string>{SimulatedDevices::kBackCameraID});
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio), nullptr);
    registry.setDevicePresent(SimulatedDevices::kMicrophoneID, true);
    // The returning microphone takes its old place, because absence only filters the list and
    // never reorders it.
    EXPECT_EQ(ids(), (std::vector<std::string>{SimulatedDevices::kBackCameraID, SimulatedDevices::kMicrophoneID}));

    // A refused input is made, but no session takes it, inside a configuration or outside.
    registry.setInputRefused(SimulatedDevices::kBackCameraID, true);
    auto session = AVCaptureSession::create();
    auto input =
        AVCaptureDeviceInput::deviceInputWithDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo));
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(session->canAddInput(input));
    session->beginConfiguration();
    // Adding inside a configuration is deferred, so the refusal has to be seen in the inputs after
    // the commit.
    session->addInput(input);
    session->commitConfiguration();
    EXPECT_TRUE(session->inputs().empty());
    registry.setInputRefused(SimulatedDevices::kBackCameraID, false);
    // The same input object is now accepted, so the refusal is looked up at each question and not
    // fixed when the input was made.
    EXPECT_TRUE(session->canAddInput(input));
    // reset() brings every device back and accepts every input.
    registry.setDevicePresent(SimulatedDevices::kBackCameraID, false);
    registry.setInputRefused(SimulatedDevices::kMicrophoneID, true);
    registry.reset();
    EXPECT_EQ(ids().size(), 3u);
    // The session was created before the reset, yet it accepts an input made from one of the new
    // device objects.
    EXPECT_TRUE(session->canAddInput(
        AVCaptureDeviceInput::deviceInputWithDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio))));
}

} // namespace
} // namespace pf
