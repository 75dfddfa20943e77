#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "CaptureTestKit.h"
#include "app/globals/ZRGlobals.h"
#include "media/capture/ZRMovieWriter.h"
#include "media/capture/ZRVideoCamera.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVAssetTrack.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/capture/AVCaptureSession.h"
#include "platform/av/core/library/PhotoLibraryStore.h"
#include "platform/av/core/sim/SimulatedDevices.h"
#include "platform/av/testing/AudioAnalysis.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/HoldingBackend.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/av/testing/PhotoLibraryFixture.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Thread.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/RunLoopDriver.h"

using namespace pf;
using namespace capture_test;

namespace {

constexpr int kRate = 44100;

class DelegateRecorder : public ZRVideoCameraDelegate {
public:
    std::vector<std::string> paths;
    int failures = 0;
    bool onMainThread = true;
    bool errorGiven = false;

    void videoCameraDidFinishAtPath(const std::shared_ptr<ZRVideoCamera>&, const std::string& path) override {
        onMainThread = onMainThread && Thread::isMainThread();
        paths.push_back(path);
    }
    void videoCameraDidFailWithError(const std::shared_ptr<ZRVideoCamera>&,
                                     const std::shared_ptr<Error>& error) override {
        onMainThread = onMainThread && Thread::isMainThread();
        errorGiven = errorGiven || error != nullptr;
        ++failures;
    }
    int ends() const { return static_cast<int>(paths.size()) + failures; }
};

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerFFmpegBackend();
        gCachesPath = home.caches();
        SimulatedDevices::shared().reset();
        SimulatedDevices::shared().setMode(SimulatedDevices::Mode::Manual);
    }
    void TearDown() override {
        camera.reset();
        SimulatedDevices::shared().reset();
        MediaBackend::setShared(nullptr);
    }

    std::shared_ptr<ZRVideoCamera> make(AVCaptureDevicePosition position = AVCaptureDevicePositionBack,
                                        bool audio = true) {
        auto made = ZRVideoCamera::initWithCameraPosition(position, audio);
        if (made) {
            made->setDelegate(recorder);
            made->captureQueue()->sync([] {});
        }
        return made;
    }

    // Every posted sample and every block queued so far has been handled on the capture queue.
    void settle() {
        SimulatedDevices::shared().drain();
        camera->captureQueue()->sync([] {});
    }

    // Camera frames, with the microphone's buffers keeping up with them, a few at a time with the clip's encoder
    // keeping up too, as at the camera's pace (a real-time writer drops what comes while it is behind).
    void emitFrames(int frames) {
        constexpr int kBatch = 4;
        for (int done = 0; done < frames; done += kBatch) {
            int batch = std::min(kBatch, frames - done);
            mVideoSent += batch;
            long audioDue = static_cast<long>(static_cast<int64_t>(mVideoSent) * kRate / (30 * 1024));
            SimulatedDevices::shared().emit(batch, static_cast<int>(audioDue - mAudioSent));
            mAudioSent = audioDue;
            SimulatedDevices::shared().drain();
            waitForEncoder();
        }
    }

    void waitForEncoder() {
        std::shared_ptr<ZRMovieWriter> writer;
        camera->captureQueue()->sync([&] { writer = camera->movieWriter(); });
        if (!writer) {
            return;
        }
        for (const auto& input : writer->assetWriter()->inputs()) {
            while (writer->assetWriter()->backlogOf(*input) > 0) {
                std::this_thread::yield();
            }
        }
    }

    // Steps of the camera screen, separated by spaces: C start capturing, P prepare, S start, Z pause, D delete,
    // vN N frames (with their sound), fN N frames alone, aN N microphone buffers alone. Samples are handled before the next step, as
    // the screen's pace allows. Then waits for the capture queue.
    void run(const std::string& steps) {
        std::istringstream in(steps);
        std::string step;
        while (in >> step) {
            switch (step[0]) {
            case 'C':
                camera->startCapturing();
                mVideoSent = 0;
                mAudioSent = 0;
                break;
            case 'P':
                camera->prepareToRecord();
                break;
            case 'S':
                camera->startRecording();
                break;
            case 'Z':
                camera->pauseRecording();
                break;
            case 'D':
                camera->deleteBackward();
                break;
            case 'v':
                emitFrames(std::stoi(step.substr(1)));
                break;
            case 'f':
                SimulatedDevices::shared().emit(std::stoi(step.substr(1)), 0);
                mVideoSent += std::stoi(step.substr(1));
                SimulatedDevices::shared().drain();
                break;
            case 'a':
                SimulatedDevices::shared().emit(0, std::stoi(step.substr(1)));
                mAudioSent += std::stoi(step.substr(1));
                SimulatedDevices::shared().drain();
                break;
            default:
                ADD_FAILURE() << "unknown step " << step;
            }
        }
        settle();
    }

    // Records a clip of `frames` frames: the first frame emitted ends the pending start unwritten, the last one
    // closes the clip.
    void recordClip(int frames) {
        run("P S v" + std::to_string(frames) + " Z f1");
    }

    // Finishes and waits for the delegate.
    void finish() {
        int before = recorder->ends();
        camera->finishRecording();
        ASSERT_TRUE(driver.runMainUntil([&] { return recorder->ends() > before; }, 0));
    }

    TempHome home;
    RunLoopDriver driver;
    std::shared_ptr<DelegateRecorder> recorder = std::make_shared<DelegateRecorder>();
    std::shared_ptr<ZRVideoCamera> camera;
    int mVideoSent = 0;
    long mAudioSent = 0;
};

std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int k = first; k <= last; ++k) {
        out.push_back(k);
    }
    return out;
}

TEST_F(CameraTest, RecordingSequencesInManualCapture) {
    struct Case {
        const char* name;
        const char* steps;
        int32_t status;
        int32_t recordingIndex;
        int32_t clips;
        std::map<int, std::vector<int>> files; // clip number → frame codes; an empty list: no file
    };
    const Case cases[] = {
        // Frame 0 ends the pending start unwritten; frame 10 ends the pending pause and is the clip's last.
        {"two clips in order", "C P S v10 Z f1 P S v5 Z f1", 1, 1, 2, {{0, range(1, 10)}, {1, range(12, 16)}, {2, {}}}},
        {"sound ends a pause: the frames before it are the clip", "C P S v4 Z a1 v2", 1, 0, 1, {{0, range(1, 3)}}},
        {"sound does not end a pending start", "C P S a2 v3 Z f1", 1, 0, 1, {{0, range(1, 3)}}},
        {"start while idle changes nothing", "S v2", 0, -1, 0, {{0, {}}}},
        // A prepared clip that never got a sample (a touch too short to record) is not counted by a pause.
        {"pause outside recording keeps the status, counts no unstarted clip", "C P Z", 1, 0, 0, {{0, {}}}},
        {"a pause before the prepared clip started leaves it for the next start", "C P S v3 Z f1 P Z P S v3 Z f1", 1,
         1, 2, {{0, range(1, 3)}, {1, range(5, 7)}, {2, {}}}},
        {"a touch too short to record, then delete, drops the recorded clip", "C P S v3 Z f1 P D", 1, -1, 0,
         {{0, {}}, {1, {}}}},
        {"prepare twice opens one writer", "C P P S v3 Z f1", 1, 0, 1, {{0, range(1, 3)}, {1, {}}}},
        {"delete drops the last clip", "C P S v3 Z f1 P S v3 Z f1 D", 1, 0, 1, {{0, range(1, 3)}, {1, {}}}},
        {"the next clip reuses the deleted number", "C P S v3 Z f1 P S v3 Z f1 D P S v3 Z f1", 1, 1, 2,
         {{0, range(1, 3)}, {1, range(9, 11)}}},
        {"delete with no clip changes nothing", "C D", 1, -1, 0, {{0, {}}}},
        // Deleting right after a pause: the sample that ends the pause meets no writer.
        {"delete while a pause is pending", "C P S v3 Z D v2 P S v3 Z f1", 1, 0, 1, {{0, range(6, 8)}, {1, {}}}},
        // A clip started before the paused one was closed: the prepare closes it, and the new clip is recorded.
        {"a clip prepared before the paused one closed", "C P S v3 Z P S v3 Z f1", 1, 1, 2,
         {{0, range(1, 2)}, {1, range(4, 6)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera = make();
        ASSERT_TRUE(camera);
        run(c.steps);
        EXPECT_EQ(camera->cameraStatus(), c.status);
        int32_t index = 0, clips = 0;
        camera->captureQueue()->sync([&] {
            index = camera->recordingIndex();
            clips = camera->numberOfClips();
        });
        EXPECT_EQ(index, c.recordingIndex);
        EXPECT_EQ(clips, c.clips);
        for (const auto& [n, codes] : c.files) {
            if (codes.empty()) {
                EXPECT_FALSE(FileUtil::exists(camera->clipPath(n))) << n;
            } else {
                EXPECT_EQ(decodeAll(camera->clipPath(n)).codes, codes) << n;
            }
        }
        camera.reset();
    }
}

TEST_F(CameraTest, AClipReadsBackSquarePortraitAndMirroredOnlyFromTheFrontCamera) {
    SimulatedDevices::shared().setHostTimeBase(CMTimeMake(5000000000000LL, 1000000000));
    for (auto position : {AVCaptureDevicePositionBack, AVCaptureDevicePositionFront}) {
        SCOPED_TRACE(position);
        camera = make(position);
        ASSERT_TRUE(camera);
        run("C");
        recordClip(30);
        std::string clip = camera->clipPath(0);
        expectClipFormat(clip);
        Decoded d = decodeAll(clip);
        ASSERT_EQ(d.codes, range(1, 30));
        EXPECT_EQ(CMTimeCompare(d.times.front(), kCMTimeZero), 0); // the first sample is a frame, at zero
        EXPECT_GE(CMTimeCompare(d.firstAudioTime, kCMTimeZero), 0);
        for (size_t k = 0; k < d.codes.size(); ++k) {
            EXPECT_TRUE(d.cropOk[k]) << k; // the crop keeps the bands: portrait frames, centred
            EXPECT_EQ(d.mirrored[k], position == AVCaptureDevicePositionFront) << k;
        }
        camera.reset();
    }
}

// Fills the clip directory of a camera that counted `clips` clips, for the join.
struct JoinClips {
    static void shortClip(const std::string& path, int code) {
        // One frame and 10 ms of sound: the clip lasts until its sound ends, less than a frame.
        auto writer = ZRMovieWriter::initWithMoviePath(path, CGSize{480, 480});
        ASSERT_TRUE(writer->processVideoSampleBuffer(cameraFrame(code)));
        MicrophoneSignal mic(kRate, 700);
        auto pcm = mic.samples(0, 441);
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(pcm.data()),
                                   reinterpret_cast<uint8_t*>(pcm.data()) + pcm.size() * 2);
        ASSERT_TRUE(writer->processAudioSampleBuffer(
            CMSampleBuffer::createForAudio(makeLinearPCMFormat(kRate, 1, false, 16), std::move(bytes), kCMTimeZero)));
        ASSERT_TRUE(writer->finishWriting());
    }
};

TEST_F(CameraTest, TheJoinRunsTheUsableClipsBackToBackAndFilesTheMovieInTheAppsAlbumOnce) {
    PhotoLibraryFixture library(home.file("photos"));
    InfoKey appName("CFBundleName", "Zozirov");
    camera = make();
    ASSERT_TRUE(camera);
    run("C");
    for (int n = 0; n < 6; ++n) {
        recordClip(2);
    }
    for (int n = 0; n < 6; ++n) {
        FileUtil::remove(camera->clipPath(n));
    }
    // 1.0 s; shorter than a frame; no sound; 2.0 s; empty; corrupt.
    ASSERT_TRUE(MediaFixtures::writeCameraClip(camera->clipPath(0), {.frames = 30, .tone = 500}));
    JoinClips::shortClip(camera->clipPath(1), 500);
    ASSERT_TRUE(MediaFixtures::writeCameraClip(camera->clipPath(2), {.frames = 30, .firstNumber = 600, .audio = false}));
    ASSERT_TRUE(MediaFixtures::writeCameraClip(camera->clipPath(3), {.frames = 60, .tone = 1500, .firstNumber = 30}));
    ASSERT_TRUE(FileUtil::writeFileAtomically(camera->clipPath(4), ""));
    ASSERT_TRUE(FileUtil::writeFileAtomically(camera->clipPath(5), std::string(4096, 'x')));

    finish();
    ASSERT_EQ(recorder->paths, std::vector<std::string>{camera->joinedMoviePath()});
    EXPECT_TRUE(recorder->onMainThread);
    EXPECT_EQ(camera->cameraStatus(), ZRVideoCamera::kStatusIdle);
    Decoded d = decodeAll(camera->joinedMoviePath());
    EXPECT_EQ(d.codes, range(0, 89)); // frame codes running on, no gap
    auto asset = AVURLAsset::assetWithPath(camera->joinedMoviePath());
    EXPECT_NEAR(CMTimeGetSeconds(asset->duration()), 3.0, 1.0 / 30);
    // Each clip's sound starts with its first frame: its tone, and the burst the microphone makes at that frame.
    for (long start : {0L, static_cast<long>(kRate)}) {
        EXPECT_NEAR(AudioAnalysis::locateBurst(d.audio, start, 1500, MicrophoneSignal::kBurstFrequency,
                                               MicrophoneSignal::kBurstSamples, kRate),
                    start, 64);
    }
    EXPECT_EQ(AudioAnalysis::strongest(d.audio, 2048, 4096, {500, 1500}, kRate), 500);
    EXPECT_EQ(AudioAnalysis::strongest(d.audio, kRate + 2048, 4096, {500, 1500}, kRate), 1500);

    // The movie is filed in the album named after the app, which the first save made.
    auto albumAssets = [] {
        for (const auto& album : PhotoLibraryStore::load().albums) {
            if (album.name == "Zozirov") {
                return static_cast<int>(album.assetIDs.size());
            }
        }
        return -1;
    };
    ASSERT_TRUE(driver.runMainUntil([&] { return albumAssets() == 1; }, 0));

    // A second recording (the effects screen removed the joined movie) adds to the same album.
    FileUtil::remove(camera->joinedMoviePath());
    run("C");
    recordClip(30);
    finish();
    ASSERT_EQ(recorder->paths.size(), 2u);
    ASSERT_TRUE(driver.runMainUntil([&] { return albumAssets() == 2; }, 0));
    int named = 0;
    for (const auto& album : PhotoLibraryStore::load().albums) {
        named += album.name == "Zozirov";
    }
    EXPECT_EQ(named, 1);
}

TEST_F(CameraTest, TheFirstUsedClipsTransformIsKept) {
    camera = make();
    ASSERT_TRUE(camera);
    run("C");
    for (int n = 0; n < 3; ++n) {
        recordClip(2);
    }
    for (int n = 0; n < 3; ++n) {
        FileUtil::remove(camera->clipPath(n));
    }
    JoinClips::shortClip(camera->clipPath(0), 0); // left out, so its transform is not taken
    // A clip turned a quarter (a stream copy carries the display matrix).
    std::string upright = home.tmp() + "/upright.mp4";
    ASSERT_TRUE(MediaFixtures::encodeWithTool(upright, 15, 480, 480, 1000, "-c:v libx264 -pix_fmt yuv420p -c:a aac"));
    ASSERT_TRUE(FFprobe::ffmpeg("-i " + FFprobe::quote(upright) + " -c copy -metadata:s:v:0 rotate=90 " +
                                FFprobe::quote(camera->clipPath(1))));
    ASSERT_TRUE(MediaFixtures::writeCameraClip(camera->clipPath(2), {.frames = 15}));
    auto rotated = AVURLAsset::assetWithPath(camera->clipPath(1))->tracksWithMediaType(AVMediaTypeVideo).at(0);
    ASSERT_FALSE(CGAffineTransformIsIdentity(rotated->preferredTransform()));
    finish();
    ASSERT_EQ(recorder->paths.size(), 1u);
    auto joined = AVURLAsset::assetWithPath(camera->joinedMoviePath())->tracksWithMediaType(AVMediaTypeVideo).at(0);
    EXPECT_TRUE(CGAffineTransformEqualToTransform(joined->preferredTransform(), rotated->preferredTransform()));
}

TEST_F(CameraTest, ACameraWithoutSoundJoinsVideoAloneOneWithSoundLeavesSilentClipsOut) {
    for (bool audio : {false, true}) {
        SCOPED_TRACE(audio);
        camera = make(AVCaptureDevicePositionBack, audio);
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->recordsAudio(), audio);
        run("C");
        recordClip(10);
        recordClip(10);
        if (audio) {
            FileUtil::remove(camera->clipPath(1));
            ASSERT_TRUE(MediaFixtures::writeCameraClip(camera->clipPath(1), {.frames = 10, .audio = false}));
        }
        finish();
        ASSERT_EQ(recorder->paths.size(), 1u);
        Decoded d = decodeAll(camera->joinedMoviePath());
        if (audio) {
            EXPECT_EQ(d.codes, range(1, 10));
            EXPECT_FALSE(d.audio.empty());
        } else {
            EXPECT_EQ(d.codes, [] {
                auto codes = range(1, 10);
                auto more = range(12, 21);
                codes.insert(codes.end(), more.begin(), more.end());
                return codes;
            }());
            EXPECT_TRUE(AVURLAsset::assetWithPath(camera->joinedMoviePath())
                            ->tracksWithMediaType(AVMediaTypeAudio)
                            .empty());
        }
        camera.reset();
        recorder->paths.clear();
    }
}

// A clip prepared by a touch too short to record and closed unstarted by the join opens again under its number:
// the camera screen records on after coming back from the join.
TEST_F(CameraTest, AClipClosedUnstartedByTheJoinOpensAgainUnderItsNumber) {
    camera = make();
    ASSERT_TRUE(camera);
    run("C");
    recordClip(3);
    run("P");
    finish();
    ASSERT_EQ(recorder->paths.size(), 1u);
    run("Z C");
    recordClip(3);
    int32_t clips = 0;
    camera->captureQueue()->sync([&] { clips = camera->numberOfClips(); });
    EXPECT_EQ(clips, 2);
    EXPECT_EQ(decodeAll(camera->clipPath(1)).codes.size(), 3u);
}

TEST_F(CameraTest, AFailedJoinTellsTheDelegateWithNoError) {
    camera = make();
    ASSERT_TRUE(camera);
    run("C");
    recordClip(5);
    // The joined movie's file is in the way: the export fails.
    ASSERT_TRUE(FileUtil::writeFileAtomically(camera->joinedMoviePath(), "old"));
    finish();
    EXPECT_TRUE(recorder->paths.empty());
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_FALSE(recorder->errorGiven);
    EXPECT_TRUE(recorder->onMainThread);
}

TEST_F(CameraTest, AnAppNamedLikeSavedPhotosFilesNothingInAnAlbum) {
    PhotoLibraryFixture library(home.file("photos"));
    InfoKey appName("CFBundleName", PhotoLibraryStore::kSavedPhotosName);
    camera = make();
    ASSERT_TRUE(camera);
    run("C");
    recordClip(5);
    finish();
    ASSERT_EQ(recorder->paths.size(), 1u);
    // The movie reaches the library (Saved Photos) once; no album is made for it and no second save follows.
    ASSERT_TRUE(driver.runMainUntil([] { return PhotoLibraryStore::load().assets.size() == 1; }, 0));
    driver.waitUntilIdle();
    auto index = PhotoLibraryStore::load();
    EXPECT_EQ(index.assets.size(), 1u);
    for (const auto& album : index.albums) {
        EXPECT_EQ(album.type, PhotoLibraryStore::kTypeSavedPhotos) << album.name;
    }
}

TEST_F(CameraTest, AMovieTheAlbumDoesNotTakeIsSavedToSavedPhotosAsWell) {
    using Call = ALAssetsLibrary::Call;
    struct Case {
        const char* name;
        std::optional<Call> failing;
        bool albumExists;
        bool denied;
        size_t assets; // in the library at the end, all in Saved Photos
    };
    const Case cases[] = {
        {"album creation fails", Call::AlbumCreation, false, false, 2},
        {"asset look-up fails", Call::AssetLookup, true, false, 2},
        {"album enumeration fails", Call::GroupEnumeration, false, false, 2},
        // The first write is refused: nothing reaches the library and no second save is tried.
        {"library denied", std::nullopt, false, true, 0},
    };
    InfoKey appName("CFBundleName", "Zozirov");
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoLibraryFixture library(home.file("photos" + std::to_string(row++)));
        if (c.albumExists) {
            library.addAlbum("Zozirov");
        }
        if (c.failing) {
            library.setFailing(*c.failing, true);
        }
        library.setDenied(c.denied);
        camera = make();
        ASSERT_TRUE(camera);
        run("C");
        recordClip(10);
        finish();
        ASSERT_EQ(recorder->paths, std::vector<std::string>{camera->joinedMoviePath()});
        // The save runs on after the delegate was told.
        camera->captureQueue()->sync([] {});
        ASSERT_TRUE(driver.runMainUntil([&] { return PhotoLibraryStore::load().assets.size() == c.assets; }, 0));
        driver.waitUntilIdle();
        auto index = PhotoLibraryStore::load();
        EXPECT_EQ(index.assets.size(), c.assets);
        for (const auto& album : index.albums) {
            if (album.type == PhotoLibraryStore::kTypeSavedPhotos) {
                EXPECT_EQ(album.assetIDs.size(), c.assets);
            } else {
                EXPECT_TRUE(album.assetIDs.empty()) << album.name;
            }
        }
        camera.reset();
        recorder->paths.clear();
    }
}

TEST_F(CameraTest, CameraControls) {
    auto& devices = SimulatedDevices::shared();
    struct Case {
        const char* name;
        AVCaptureDevicePosition from;
        AVCaptureDevicePosition to;
        std::function<void()> arrange;
        bool switched;
    };
    const Case cases[] = {
        {"to the current position", AVCaptureDevicePositionBack, AVCaptureDevicePositionBack, [] {}, false},
        {"to a missing device", AVCaptureDevicePositionBack, AVCaptureDevicePositionFront,
         [&] { devices.setDevicePresent(SimulatedDevices::kFrontCameraID, false); }, false},
        {"with an input not made", AVCaptureDevicePositionBack, AVCaptureDevicePositionFront,
         [&] { devices.setInputFailure(SimulatedDevices::kFrontCameraID, true); }, false},
        {"with an input refused", AVCaptureDevicePositionFront, AVCaptureDevicePositionBack,
         [&] { devices.setInputRefused(SimulatedDevices::kBackCameraID, true); }, false},
        {"back to front", AVCaptureDevicePositionBack, AVCaptureDevicePositionFront, [] {}, true},
        {"front to back", AVCaptureDevicePositionFront, AVCaptureDevicePositionBack, [] {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devices.reset();
        devices.setMode(SimulatedDevices::Mode::Manual);
        camera = make(c.from);
        ASSERT_TRUE(camera);
        c.arrange();
        run("C");
        EXPECT_EQ(camera->setCameraPosition(c.to), c.switched);
        auto now = c.switched ? c.to : c.from;
        EXPECT_EQ(camera->cameraPosition(), now);
        ASSERT_EQ(camera->captureSession()->inputs().size(), 2u);
        run("v1");
        EXPECT_EQ(camera->captureSession()->lastFrameFromFront(), now == AVCaptureDevicePositionFront);
        // Frames are mirrored exactly from the front camera.
        run("P S v3 Z v1");
        Decoded d = decodeAll(camera->clipPath(0));
        ASSERT_FALSE(d.codes.empty());
        EXPECT_EQ(d.mirrored.front(), now == AVCaptureDevicePositionFront);
        EXPECT_TRUE(d.cropOk.front());

        // Torch and focus on the back camera only.
        bool back = now == AVCaptureDevicePositionBack;
        EXPECT_EQ(camera->hasTorch(), back);
        camera->setTorchMode(AVCaptureTorchModeOn);
        EXPECT_EQ(camera->torchMode(), back ? AVCaptureTorchModeOn : AVCaptureTorchModeOff);
        EXPECT_EQ(camera->isFocusPointOfInterestSupported(), back);
        EXPECT_EQ(camera->setFocusPoint(CGPoint{0.2f, 0.6f}), back);
        auto device = camera->captureSession()->inputs()[0]->device();
        for (const auto& input : camera->captureSession()->inputs()) {
            if (input->device()->hasMediaType(AVMediaTypeVideo)) {
                device = input->device();
            }
        }
        if (back) {
            EXPECT_NEAR(device->focusPointOfInterest().x, 0.6, 1e-6); // (y, 1 - x)
            EXPECT_NEAR(device->focusPointOfInterest().y, 0.8, 1e-6);
            EXPECT_EQ(device->exposurePointOfInterest(), device->focusPointOfInterest());
            EXPECT_EQ(device->focusMode(), AVCaptureFocusModeAutoFocus);
            EXPECT_EQ(device->exposureMode(), AVCaptureExposureModeAutoExpose);
        }
        camera.reset();
    }
}

TEST_F(CameraTest, NoCameraMakesNoCameraObjectNoMicrophoneRecordsWithoutSound) {
    auto& devices = SimulatedDevices::shared();
    devices.setDevicePresent(SimulatedDevices::kFrontCameraID, false);
    EXPECT_FALSE(make(AVCaptureDevicePositionFront));
    devices.setInputFailure(SimulatedDevices::kBackCameraID, true);
    EXPECT_FALSE(make(AVCaptureDevicePositionBack));
    devices.reset();
    devices.setMode(SimulatedDevices::Mode::Manual);
    for (auto arrange : {std::function<void()>([&] { devices.setDevicePresent(SimulatedDevices::kMicrophoneID, false); }),
                         std::function<void()>([&] { devices.setInputRefused(SimulatedDevices::kMicrophoneID, true); })}) {
        arrange();
        camera = make(AVCaptureDevicePositionBack, true);
        ASSERT_TRUE(camera);
        EXPECT_FALSE(camera->recordsAudio());
        run("C");
        recordClip(5);
        finish();
        ASSERT_FALSE(recorder->paths.empty());
        EXPECT_EQ(decodeAll(camera->joinedMoviePath()).codes, range(1, 5));
        camera.reset();
        recorder->paths.clear();
        devices.reset();
        devices.setMode(SimulatedDevices::Mode::Manual);
    }
}

TEST_F(CameraTest, DroppingTheCameraWhileTheCaptureQueueClosesAClipEndsWithoutDeadlock) {
    auto backend = HoldingBackend::install();
    camera = make();
    ASSERT_TRUE(camera);
    run("C P S v4 Z");
    std::string clip = camera->clipPath(0);
    backend->hold(clip);
    // The closing frame is handled on the capture queue, where the clip's finish is held.
    SimulatedDevices::shared().emit(1, 0);
    backend->waitUntilHeld(clip);
    // Two more frames wait on the capture queue behind the held close.
    SimulatedDevices::shared().emit(2, 0);
    auto session = camera->captureSession();
    std::thread releaser([&] {
        // Released from another thread once the main thread is tearing the camera down.
        while (session->isRunning()) {
            std::this_thread::yield();
        }
        backend->release(clip);
    });
    camera.reset();
    releaser.join();
    EXPECT_FALSE(session->isRunning());
    // The waiting frames were not written (the clip was closed), and nothing reaches the camera any more: its
    // outputs were taken from the session, and a sample still delivered meets no camera.
    EXPECT_TRUE(session->outputs().empty());
    EXPECT_EQ(decodeAll(clip).codes, range(1, 4));
    EXPECT_EQ(backend->muxerPaths(), std::vector<std::string>{clip});
}

} // namespace
