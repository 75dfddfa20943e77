// Media encoding beside the ffmpeg tool doing the same work in the same run (same x264 preset and thread count):
// B2 capture encode (450 camera frames with noise bands and their tone through the clip writer's settings), Join
// (150 clips of 0.1 s joined by passthrough export) and Import (a turned 10 s 720p clip to a 480 square at medium
// quality). The tool's start-up time (`ffmpeg -version`) is taken off its times. Run it on all cores and under
// `taskset -c 0,1`. B2 then also runs in real time (30 fps by the wall clock, 15 s) and reports drops and the
// 99th percentile of append times. The camera's join is timed from finishRecording to the delegate's call, over 150
// clips of 0.1 s it recorded in manual capture, beside the tool's concat of the same clips; B2's real-time run also
// goes through the camera (15 s on the system clock) and reports drops and per-sample handling times.
// B1 renders a 15 s 480 x 480 graph of the effects step (recorded movie with sound, filter picture by a cover blend,
// light clip by an add blend, word clip cut by its matte and laid on by a normal blend, the 30-frame ending series,
// music mixed in), built by the effects screen's own build function, through the movie director and writer, beside the tool running the same inputs through an
// overlay, blend and amix graph with the same encoder settings; it also times x264 alone on the recorded movie, and
// runs the graph's real-time preview for one loop on the system clock, reporting the frames dropped.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZREffectChain.h"
#include "bench/BenchMain.h"
#include "bench/FFmpegToolTiming.h"
#include "media/capture/ZRVideoCamera.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageMovie.h"
#include "media/gl/GLXImageMovieDirector.h"
#include "media/gl/GLXImageMovieWriter.h"
#include "media/gl/GLXImagePictureSeries.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/ImageCodec.h"
#include "platform/av/core/AVAssetExportSession.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVComposition.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AVVideoComposition.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/core/capture/AVCaptureSession.h"
#include "platform/av/core/library/PhotoLibraryStore.h"
#include "platform/av/core/sim/MicrophoneSignal.h"
#include "platform/av/core/sim/SimulatedDevices.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/net/URL.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 450;
constexpr int kBank = 30;
constexpr int kClips = 150;

struct Results {
    double toolStart = 0;
    double b2Ours = 0, b2Tool = 0, b2Rate = 0;
    double joinOurs = 0, joinTool = 0;
    double cameraJoin = 0, cameraJoinTool = 0;
    int cameraRtDrops = -1, cameraRtFrames = 0, cameraRtWritten = 0;
    double cameraRtP50 = 0, cameraRtP99 = 0, cameraRtMax = 0;
    double importOurs = 0, importTool = 0;
    int rtDrops = -1;
    double rtP50 = 0, rtP90 = 0, rtP99 = 0, rtMax = 0;
    double b1Ours = 0, b1Tool = 0, b1X264 = 0;
    int b1PreviewShown = 0, b1PreviewDue = 0;
} gResults;

std::string dir() {
    static std::string d = [] {
        char tmpl[] = "/tmp/bench_media_XXXXXX";
        std::string path = ::mkdtemp(tmpl);
        pf::Paths::setHome(path);
        return path;
    }();
    return d;
}

std::string at(const std::string& name) {
    return dir() + "/" + name;
}

double seconds(Clock::time_point a, Clock::time_point b) {
    return benchSeconds(a, b);
}

// Whole runs of the ffmpeg tool, in seconds.
double runTool(const std::string& arguments) {
    return runFFmpegTool(arguments);
}

// Camera frames with noise bands (so x264 spends the rate), made before timing: a bank cycled through.
std::vector<pf::CVPixelBufferRef>& bank() {
    static std::vector<pf::CVPixelBufferRef> frames = [] {
        std::vector<pf::CVPixelBufferRef> out;
        uint64_t state = 0x9e3779b97f4a7c15ull;
        for (int k = 0; k < kBank; ++k) {
            pf::CVPixelBufferRef b;
            pf::CVPixelBufferCreate(nullptr, 480, 640, pf::kCVPixelFormatType_32BGRA, nullptr, &b);
            pf::FrameCode::draw(*b, k);
            for (int y = 96; y < 544; ++y) {
                if ((y / 32) % 2 == 0 || (y >= 304 && y < 320)) {
                    continue; // noise in every other band, the code row kept
                }
                uint8_t* row = b->baseAddress() + static_cast<size_t>(y) * b->bytesPerRow();
                for (int x = 0; x < 480 * 4; ++x) {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    row[x] = (x % 4 == 3) ? 255 : static_cast<uint8_t>(state);
                }
            }
            out.push_back(b);
        }
        return out;
    }();
    return frames;
}

std::vector<int16_t>& tone() {
    static std::vector<int16_t> t = pf::MicrophoneSignal(44100).samples(0, kFrames * 44100 / 30);
    return t;
}

void writeToolInputs() {
    std::ofstream v(at("f.bgra"), std::ios::binary);
    for (int k = 0; k < kFrames; ++k) {
        const auto& b = bank()[k % kBank];
        v.write(reinterpret_cast<const char*>(b->baseAddress()), static_cast<std::streamsize>(b->dataSize()));
    }
    std::ofstream a(at("t.s16"), std::ios::binary);
    a.write(reinterpret_cast<const char*>(tone().data()), static_cast<std::streamsize>(tone().size() * 2));
}

// Our clip writer run: frames and tone appended as fast as the inputs take them, or paced by the wall clock.
double writeCapture(const std::string& path, bool realTime, int* drops, std::vector<double>* appendTimesOut) {
    auto writer = pf::AVAssetWriter::assetWriterWithPath(path, pf::AVFileTypeMPEG4);
    auto video = pf::AVAssetWriterInput::assetWriterInputWithMediaType(pf::AVMediaTypeVideo,
                                                                       pf::MediaFixtures::cameraVideoSettings());
    auto audio = pf::AVAssetWriterInput::assetWriterInputWithMediaType(pf::AVMediaTypeAudio,
                                                                       pf::MediaFixtures::cameraAudioSettings());
    video->setExpectsMediaDataInRealTime(realTime);
    audio->setExpectsMediaDataInRealTime(realTime);
    writer->addInput(video);
    writer->addInput(audio);
    auto t0 = Clock::now();
    writer->startWriting();
    writer->startSessionAtSourceTime(pf::kCMTimeZero);
    std::vector<double> appendTimes;
    int dropped = 0;
    int64_t sample = 0;
    const int64_t total = static_cast<int64_t>(tone().size());
    auto ready = [&](pf::AVAssetWriterInput& input) {
        if (realTime) {
            return input.isReadyForMoreMediaData();
        }
        while (!input.isReadyForMoreMediaData()) {
            std::this_thread::yield();
        }
        return true;
    };
    for (int k = 0; k < kFrames; ++k) {
        pf::CMTime frameTime = pf::CMTimeMake(k, 30);
        if (realTime) {
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(k * 1000000LL / 30));
        }
        while (sample < total && pf::CMTimeCompare(pf::CMTimeMake(sample, 44100), frameTime) <= 0) {
            int n = static_cast<int>(std::min<int64_t>(1024, total - sample));
            std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(tone().data() + sample),
                                       reinterpret_cast<const uint8_t*>(tone().data() + sample + n));
            auto buffer = pf::CMSampleBuffer::createForAudio(pf::makeLinearPCMFormat(44100, 1, false, 16),
                                                             std::move(bytes), pf::CMTimeMake(sample, 44100));
            if (ready(*audio)) {
                audio->appendSampleBuffer(buffer);
            }
            sample += n;
        }
        auto frame = pf::CMSampleBuffer::createForImageBuffer(bank()[k % kBank], frameTime, pf::CMTimeMake(1, 30));
        if (!ready(*video)) {
            ++dropped;
            continue;
        }
        auto a0 = Clock::now();
        video->appendSampleBuffer(frame);
        appendTimes.push_back(seconds(a0, Clock::now()));
    }
    video->markAsFinished();
    audio->markAsFinished();
    writer->finishWriting();
    double elapsed = seconds(t0, Clock::now());
    if (drops != nullptr) {
        *drops = dropped;
    }
    if (appendTimesOut != nullptr) {
        std::sort(appendTimes.begin(), appendTimes.end());
        *appendTimesOut = std::move(appendTimes);
    }
    return elapsed;
}

void B2Ours(benchmark::State& state) {
    for (auto _ : state) {
        pf::FileUtil::remove(at("ours.mp4"));
        double t = writeCapture(at("ours.mp4"), false, nullptr, nullptr);
        state.SetIterationTime(t);
        gResults.b2Ours = gResults.b2Ours == 0 ? t : std::min(gResults.b2Ours, t);
    }
    auto probe = pf::FFprobe::probe(at("ours.mp4"));
    if (probe) {
        gResults.b2Rate = std::atof((*probe)["streams.stream.0.bit_rate"].c_str());
    }
}

void B2Tool(benchmark::State& state) {
    std::string n = std::to_string(benchCpuCount());
    for (auto _ : state) {
        double t = runTool("-f rawvideo -pix_fmt bgra -s 480x640 -r 30 -i " + at("f.bgra") +
                           " -f s16le -ar 44100 -ac 1 -i " + at("t.s16") +
                           " -vf crop=480:480 -pix_fmt yuv420p -c:v libx264 -preset veryfast -profile:v baseline "
                           "-level 4.1 -b:v 8388608 -g 30 -threads " +
                           n + " -c:a aac -b:a 131072 -shortest " + at("tool.mp4")) -
                   gResults.toolStart;
        state.SetIterationTime(t);
        gResults.b2Tool = gResults.b2Tool == 0 ? t : std::min(gResults.b2Tool, t);
    }
}

void B2RealTime(benchmark::State& state) {
    for (auto _ : state) {
        pf::FileUtil::remove(at("rt.mp4"));
        std::vector<double> appends;
        double t = writeCapture(at("rt.mp4"), true, &gResults.rtDrops, &appends);
        state.SetIterationTime(t);
        if (!appends.empty()) {
            gResults.rtP50 = appends[appends.size() / 2];
            gResults.rtP90 = appends[appends.size() * 90 / 100];
            gResults.rtP99 = appends[appends.size() * 99 / 100];
            gResults.rtMax = appends.back();
        }
    }
}

void makeClips() {
    for (int i = 0; i < kClips; ++i) {
        std::string path = at("clip" + std::to_string(i) + ".mp4");
        if (pf::FileUtil::exists(path)) {
            continue;
        }
        pf::MediaFixtures::Clip clip;
        clip.frames = 3;
        clip.firstNumber = 3 * i;
        pf::MediaFixtures::writeCameraClip(path, clip);
    }
    std::ofstream list(at("list.txt"));
    for (int i = 0; i < kClips; ++i) {
        list << "file '" << at("clip" + std::to_string(i) + ".mp4") << "'\n";
    }
}

double exportAndWait(const std::shared_ptr<pf::AVAssetExportSession>& session, const std::string& path) {
    pf::FileUtil::remove(path);
    session->setOutputURL(pf::URL::create("file://" + path));
    session->setOutputFileType(pf::AVFileTypeMPEG4);
    std::promise<void> done;
    session->exportAsynchronouslyWithCompletionHandler([&] { done.set_value(); });
    done.get_future().wait();
    if (session->status() != pf::AVAssetExportSessionStatus::Completed) {
        std::fprintf(stderr, "export failed\n");
    }
    return 0;
}

void JoinOurs(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto composition = pf::AVMutableComposition::composition();
        pf::CMTime cursor = pf::kCMTimeZero;
        for (int i = 0; i < kClips; ++i) {
            auto asset = pf::AVURLAsset::assetWithPath(at("clip" + std::to_string(i) + ".mp4"));
            composition->insertTimeRange(pf::CMTimeRangeMake(pf::kCMTimeZero, asset->duration()), asset, cursor);
            cursor = pf::CMTimeAdd(cursor, asset->duration());
        }
        exportAndWait(pf::AVAssetExportSession::exportSessionWithAsset(composition, pf::AVAssetExportPresetPassthrough),
                      at("joined.mp4"));
        double t = seconds(t0, Clock::now());
        state.SetIterationTime(t);
        gResults.joinOurs = gResults.joinOurs == 0 ? t : std::min(gResults.joinOurs, t);
    }
}

void JoinTool(benchmark::State& state) {
    for (auto _ : state) {
        double t = runTool("-f concat -safe 0 -i " + at("list.txt") + " -c copy " + at("joined_tool.mp4")) -
                   gResults.toolStart;
        state.SetIterationTime(t);
        gResults.joinTool = gResults.joinTool == 0 ? t : std::min(gResults.joinTool, t);
    }
}

// The camera of the join benchmark: 150 clips of 0.1 s (three frames each and their sound) recorded in manual
// capture, as the camera screen records them, before timing.
class JoinWaiter : public ZRVideoCameraDelegate {
public:
    int finished = 0;
    int failed = 0;
    void videoCameraDidFinishAtPath(const std::shared_ptr<ZRVideoCamera>&, const std::string&) override { ++finished; }
    void videoCameraDidFailWithError(const std::shared_ptr<ZRVideoCamera>&, const std::shared_ptr<pf::Error>&) override {
        ++failed;
    }
};

struct CameraRig {
    std::shared_ptr<ZRVideoCamera> camera;
    std::shared_ptr<JoinWaiter> waiter = std::make_shared<JoinWaiter>();
};

CameraRig& cameraRig() {
    static CameraRig rig = [] {
        CameraRig made;
        gCachesPath = at("Caches");
        auto& devices = pf::SimulatedDevices::shared();
        devices.setMode(pf::SimulatedDevices::Mode::Manual);
        made.camera = ZRVideoCamera::initWithCameraPosition(pf::AVCaptureDevicePositionBack, true);
        made.camera->setDelegate(made.waiter);
        made.camera->startCapturing();
        auto settle = [&] {
            devices.drain();
            made.camera->captureQueue()->sync([] {});
        };
        settle();
        // The microphone delivers each buffer of 1024 samples once its last sample is recorded, among the frames in
        // time order; a clip is written from its first frame's time, so it takes the buffer running then (from that
        // time) and every buffer after it.
        int frames = 0;
        long buffers = 0;
        auto soundUntil = [&](int frameTime) { // whole buffers recorded by frame `frameTime`'s time
            long due = static_cast<long>(static_cast<int64_t>(frameTime) * 44100 / (30 * 1024));
            devices.emit(0, static_cast<int>(due - buffers));
            buffers = due;
        };
        auto frame = [&](bool withSound) {
            if (withSound) {
                soundUntil(frames);
            }
            devices.emit(1, 0);
            ++frames;
            settle();
        };
        for (int i = 0; i < kClips; ++i) {
            made.camera->prepareToRecord();
            settle();
            made.camera->startRecording();
            frame(true); // ends the pending start
            frame(true); // written: the clip's first frame
            frame(true);
            // The sound up to the end of the clip's picture (three frames, 0.1 s), then the pause: the next frame is
            // the clip's last.
            soundUntil(frames + 1);
            settle();
            made.camera->pauseRecording();
            frame(false);
        }
        return made;
    }();
    return rig;
}

// Runs the main run loop (where the camera tells its delegate) until done(), sleeping while nothing comes: a timer
// far ahead keeps the loop from finding its mode empty and returning at once.
void runMainUntil(const std::function<bool()>& done) {
    auto keepAlive = pf::Timer::scheduled(3600, false, [](pf::Timer&) {});
    while (!done()) {
        pf::RunLoop::main()->runMode(pf::kDefaultRunLoopMode, pf::Clock::currentTime() + 0.1);
    }
    keepAlive->invalidate();
}

void CameraJoinOurs(benchmark::State& state) {
    auto& rig = cameraRig();
    std::string joined = rig.camera->joinedMoviePath();
    size_t saved = pf::PhotoLibraryStore::load().assets.size();
    for (auto _ : state) {
        if (pf::FileUtil::exists(joined)) {
            pf::FileUtil::remove(joined); // as the effects screen does
        }
        int before = rig.waiter->finished + rig.waiter->failed;
        auto t0 = Clock::now();
        rig.camera->finishRecording();
        runMainUntil([&] { return rig.waiter->finished + rig.waiter->failed > before; });
        double t = seconds(t0, Clock::now());
        state.SetIterationTime(t);
        if (rig.waiter->failed > 0) {
            state.SkipWithError("the join failed");
            break;
        }
        gResults.cameraJoin = gResults.cameraJoin == 0 ? t : std::min(gResults.cameraJoin, t);
        // The album save that follows is not timed, but done before the next run.
        ++saved;
        runMainUntil([&] { return pf::PhotoLibraryStore::load().assets.size() >= saved; });
    }
}

void CameraJoinTool(benchmark::State& state) {
    auto& rig = cameraRig();
    std::ofstream list(at("camera_list.txt"));
    for (int i = 0; i < kClips; ++i) {
        list << "file '" << rig.camera->clipPath(i) << "'\n";
    }
    list.close();
    for (auto _ : state) {
        double t = runTool("-f concat -safe 0 -i " + at("camera_list.txt") + " -c copy " + at("camera_joined_tool.mp4")) -
                   gResults.toolStart;
        state.SetIterationTime(t);
        gResults.cameraJoinTool = gResults.cameraJoinTool == 0 ? t : std::min(gResults.cameraJoinTool, t);
    }
}

// Times each sample the camera handles on its capture queue: put between the session's outputs and the camera.
class TimingRelay : public pf::AVCaptureVideoDataOutputSampleBufferDelegate {
public:
    explicit TimingRelay(std::shared_ptr<ZRVideoCamera> camera) : mCamera(std::move(camera)) {}
    void captureOutputDidOutputSampleBufferFromConnection(const std::shared_ptr<pf::AVCaptureOutput>& output,
                                                          const pf::CMSampleBufferRef& sample,
                                                          const std::shared_ptr<pf::AVCaptureConnection>& connection) override {
        auto t0 = Clock::now();
        mCamera->captureOutputDidOutputSampleBufferFromConnection(output, sample, connection);
        times.push_back(seconds(t0, Clock::now())); // the capture queue only
    }
    std::vector<double> times;

private:
    std::shared_ptr<ZRVideoCamera> mCamera;
};

// B2 through the camera: 15 s recorded in real time (the simulated camera's 30 frames a second and the microphone
// on the system clock) into one clip through the clip writer.
void CameraRealTime(benchmark::State& state) {
    for (auto _ : state) {
        gCachesPath = at("RealTimeCaches");
        auto& devices = pf::SimulatedDevices::shared();
        devices.reset();
        devices.setMode(pf::SimulatedDevices::Mode::RealTime);
        auto camera = ZRVideoCamera::initWithCameraPosition(pf::AVCaptureDevicePositionBack, true);
        auto relay = std::make_shared<TimingRelay>(camera);
        for (const auto& output : camera->captureSession()->outputs()) {
            output->setSampleBufferDelegate(relay, camera->captureQueue());
        }
        camera->startCapturing();
        camera->prepareToRecord();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto t0 = Clock::now();
        int64_t firstFrame = camera->captureSession()->framesMade();
        int droppedBefore = camera->captureSession()->droppedFrames();
        camera->startRecording();
        std::this_thread::sleep_for(std::chrono::seconds(15));
        camera->pauseRecording();
        int64_t lastFrame = camera->captureSession()->framesMade();
        int droppedWhileRecording = camera->captureSession()->droppedFrames() - droppedBefore;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        camera->cancelRecording();
        camera->captureQueue()->sync([] {});
        double t = seconds(t0, Clock::now());
        state.SetIterationTime(t);
        int made = static_cast<int>(lastFrame - firstFrame);
        int frames = 0;
        pf::FFprobe::keyFrames(camera->clipPath(0), &frames);
        gResults.cameraRtFrames = made;
        gResults.cameraRtWritten = frames;
        gResults.cameraRtDrops = droppedWhileRecording;
        std::vector<double> times;
        camera->captureQueue()->sync([&] { times = relay->times; });
        std::sort(times.begin(), times.end());
        if (!times.empty()) {
            gResults.cameraRtP50 = times[times.size() / 2];
            gResults.cameraRtP99 = times[times.size() * 99 / 100];
            gResults.cameraRtMax = times.back();
        }
        relay.reset();
        camera.reset();
        devices.reset();
    }
}

void makeTurnedClip() {
    if (pf::FileUtil::exists(at("turned.mp4"))) {
        return;
    }
    pf::FFprobe::ffmpeg("-f lavfi -i testsrc2=s=1280x720:r=30:d=10 -f lavfi -i sine=f=440:r=44100:d=10 "
                        "-pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 4M -c:a aac " +
                        at("stored.mp4"));
    pf::FFprobe::ffmpeg("-i " + at("stored.mp4") + " -c copy -metadata:s:v:0 rotate=90 " + at("turned.mp4"));
}

void ImportOurs(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto asset = pf::AVURLAsset::assetWithPath(at("turned.mp4"));
        auto track = asset->tracksWithMediaType(pf::AVMediaTypeVideo).at(0);
        auto composition = pf::AVMutableComposition::composition();
        composition->insertTimeRange(pf::CMTimeRangeMake(pf::kCMTimeZero, asset->duration()), asset, pf::kCMTimeZero);
        auto videoTrack = composition->tracksWithMediaType(pf::AVMediaTypeVideo).at(0);
        pf::CGFloat s = 480.0f / std::min(track->naturalSize().width, track->naturalSize().height);
        pf::CGAffineTransform t = track->preferredTransform();
        auto layer =
            pf::AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(videoTrack);
        layer->setTransform(pf::CGAffineTransform{t.a * s, t.b * s, t.c * s, t.d * s, t.tx * s, t.ty * s},
                            pf::kCMTimeZero);
        auto instruction = pf::AVMutableVideoCompositionInstruction::videoCompositionInstruction();
        instruction->setTimeRange(pf::CMTimeRangeMake(pf::kCMTimeZero, asset->duration()));
        instruction->setLayerInstructions({layer});
        auto vc = pf::AVMutableVideoComposition::videoComposition();
        vc->setInstructions({instruction});
        vc->setRenderSize(pf::CGSize{480, 480});
        vc->setFrameDuration(track->minFrameDuration());
        auto session =
            pf::AVAssetExportSession::exportSessionWithAsset(composition, pf::AVAssetExportPresetMediumQuality);
        session->setVideoComposition(vc);
        exportAndWait(session, at("imported.mp4"));
        double e = seconds(t0, Clock::now());
        state.SetIterationTime(e);
        gResults.importOurs = gResults.importOurs == 0 ? e : std::min(gResults.importOurs, e);
    }
}

void ImportTool(benchmark::State& state) {
    std::string n = std::to_string(benchCpuCount());
    for (auto _ : state) {
        double t = runTool("-i " + at("turned.mp4") +
                           " -vf scale=480:480:force_original_aspect_ratio=increase,crop=480:480:0:0 -pix_fmt yuv420p "
                           "-c:v libx264 -preset veryfast -profile:v baseline -level 4.1 -b:v 1048576 -g 30 -threads " +
                           n + " -c:a aac -b:a 64000 -ac 1 " + at("imported_tool.mp4")) -
                   gResults.toolStart;
        state.SetIterationTime(t);
        gResults.importTool = gResults.importTool == 0 ? t : std::min(gResults.importTool, t);
    }
}


// ---- B1: the effects step's render ------------------------------------------------------------------------------

constexpr int kB1Frames = 450;

void makeEffectInputs() {
    if (pf::FileUtil::exists(at("b1_music.m4a"))) {
        return;
    }
    pf::MediaFixtures::Clip main;
    main.frames = kB1Frames;
    pf::MediaFixtures::writeCameraClip(at("b1_main.mp4"), main);
    pf::MediaFixtures::Clip clip;
    clip.frames = 30;
    clip.audio = false;
    clip.grey = 160;
    clip.firstNumber = 1000;
    pf::MediaFixtures::writeCameraClip(at("b1_light.mp4"), clip);
    clip.firstNumber = 2000;
    pf::MediaFixtures::writeCameraClip(at("b1_word.mp4"), clip);
    clip.grey = 200;
    clip.firstNumber = 3000;
    pf::MediaFixtures::writeCameraClip(at("b1_word-f.mp4"), clip);
    // The filter picture: a warm tint at half alpha.
    std::vector<uint8_t> pixels(480 * 480 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 25;      // B
        pixels[i + 1] = 50;  // G
        pixels[i + 2] = 100; // R
        pixels[i + 3] = 128; // A
    }
    auto bitmap = pf::CGBitmapContextCreate(pixels.data(), 480, 480, 8, 480 * 4, pf::CGColorSpaceCreateDeviceRGB(),
                                            unsigned(pf::kCGImageAlphaPremultipliedFirst) |
                                                pf::kCGBitmapByteOrder32Little);
    auto png = pf::ImageCodec::encodePNG(*pf::CGBitmapContextCreateImage(bitmap));
    (void)pf::FileUtil::writeFileAtomically(at("b1_filter.png"),
                                            std::string(reinterpret_cast<const char*>(png.data()), png.size()));
    // The ending: 30 raw RGBA frames, a colour ramp.
    std::ofstream ending(at("b1_ending.rpx"), std::ios::binary);
    std::vector<uint8_t> frame(480 * 480 * 4);
    for (int j = 0; j < 30; ++j) {
        for (size_t i = 0; i < frame.size(); i += 4) {
            frame[i] = uint8_t(8 * j);
            frame[i + 1] = uint8_t((i / 4) % 480 / 2);
            frame[i + 2] = 90;
            frame[i + 3] = uint8_t(6 * j + 40);
        }
        ending.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    }
    ending.close();
    pf::FFprobe::ffmpeg("-f lavfi -i sine=frequency=440:duration=20 -ar 44100 -ac 1 -c:a aac " + at("b1_music.m4a"));
}

std::shared_ptr<GLXImageContext>& effectContext() {
    static auto context = GLXImageContext::create(pf::CGSize{480, 480}, 1.0);
    return context;
}

// The effects step's run over the bench inputs: the recorded movie, the filter picture, the light and the word with
// its matte ("b1_word-f.mp4"), the music.
ZREffectRun effectRun(bool preview) {
    ZREffectRun run;
    run.sourcePath = at("b1_main.mp4");
    run.outputPath = at("b1_mixing.mp4");
    run.musicPath = at("b1_music.m4a");
    run.endingPath = at("b1_ending.rpx");
    run.effects.filter = at("b1_filter.png");
    run.effects.light = at("b1_light.mp4");
    run.effects.word = at("b1_word.mp4");
    run.effects.kinds = 3;
    run.mode = preview ? ZREffectRun::kLive : ZREffectRun::kFinal;
    run.preview = preview;
    return run;
}

// Builds the effects step's graph on the GL thread through the effects screen's own build function and starts it: a
// render into "b1_mixing.mp4" telling `completion`, or a preview without its view. The director is returned, the main
// movie in `main`.
std::shared_ptr<GLXImageMovieDirector> buildEffectGraph(bool preview, std::shared_ptr<GLXImageMovie>& main,
                                                        std::function<void(bool)> completion = nullptr) {
    auto director = std::make_shared<GLXImageMovieDirector>(effectContext());
    auto ending = std::make_shared<GLXImagePictureSeries>(at("b1_ending.rpx"));
    ZREffectChain::build(*director, main, ending, nullptr, effectRun(preview), nullptr, std::move(completion));
    return director;
}

void B1Ours(benchmark::State& state) {
    for (auto _ : state) {
        const std::string path = at("b1_mixing.mp4");
        pf::FileUtil::remove(path);
        std::atomic<int> outcome{-1};
        auto t0 = Clock::now();
        std::shared_ptr<GLXImageMovieDirector> director;
        effectContext()->runSynchronously([&] {
            std::shared_ptr<GLXImageMovie> main;
            director = buildEffectGraph(false, main, [&](bool ok) { outcome = ok ? 1 : 0; });
        });
        runMainUntil([&] { return outcome.load() >= 0; });
        double t = seconds(t0, Clock::now());
        if (outcome.load() != 1) {
            std::fprintf(stderr, "B1 render failed\n");
        }
        effectContext()->runSynchronously([&] {
            director->cancelProcessing();
            director = nullptr;
        });
        state.SetIterationTime(t);
        gResults.b1Ours = gResults.b1Ours == 0 ? t : std::min(gResults.b1Ours, t);
    }
}

// The writer's x264 settings and thread count (one thread per core the process may use, as the muxer sets it); the
// sound goes through the same fast AAC coder the muxer uses.
std::string b1EncoderFlags() {
    return " -c:v libx264 -preset veryfast -profile:v baseline -level 4.1 -b:v 1048576 -g 30 -threads " +
           std::to_string(benchCpuCount()) + " ";
}

void B1Tool(benchmark::State& state) {
    for (auto _ : state) {
        double t = runTool("-i " + at("b1_main.mp4") + " -loop 1 -i " + at("b1_filter.png") + " -i " +
                           at("b1_light.mp4") + " -i " + at("b1_word.mp4") + " -i " + at("b1_word-f.mp4") +
                           " -f rawvideo -pix_fmt rgba -s 480x480 -r 30 -itsoffset 14 -i " + at("b1_ending.rpx") + " -i " + at("b1_music.m4a") +
                           " -filter_complex \"[0:v]format=rgba[m];[1:v]format=rgba[p];[m][p]overlay=shortest=1[c];"
                           "[c][2:v]blend=all_mode=addition:eof_action=pass:repeatlast=0[a];[4:v]format=gray[k];"
                           "[3:v][k]alphamerge[w];[a][w]overlay=eof_action=pass[n];"
                           "[n][5:v]overlay=eof_action=pass,format=yuv420p[v];"
                           "[0:a][6:a]amix=inputs=2:duration=first[au]\" -map \"[v]\" -map \"[au]\"" +
                           b1EncoderFlags() + "-c:a aac -aac_coder fast -b:a 32000 -ac 1 " + at("b1_tool.mp4")) -
                   gResults.toolStart;
        state.SetIterationTime(t);
        gResults.b1Tool = gResults.b1Tool == 0 ? t : std::min(gResults.b1Tool, t);
    }
}

void B1X264(benchmark::State& state) {
    for (auto _ : state) {
        double t = runTool("-i " + at("b1_main.mp4") + " -map 0:v -pix_fmt yuv420p" + b1EncoderFlags() +
                           at("b1_x264.mp4")) -
                   gResults.toolStart;
        state.SetIterationTime(t);
        gResults.b1X264 = gResults.b1X264 == 0 ? t : std::min(gResults.b1X264, t);
    }
}

// One loop of the preview on the system clock: the frames shown against the frames due.
void B1Preview(benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<GLXImageMovieDirector> director;
        std::shared_ptr<GLXImageMovie> main;
        effectContext()->runSynchronously([&] {
            director = buildEffectGraph(true, main);
        });
        auto t0 = Clock::now();
        const double span = 14.9;
        runMainUntil([&] { return seconds(t0, Clock::now()) >= span; });
        int shown = 0;
        effectContext()->runSynchronously([&] {
            shown = main->uploadCount();
            director->cancelProcessing();
            director = nullptr;
        });
        state.SetIterationTime(seconds(t0, Clock::now()));
        gResults.b1PreviewShown = shown;
        gResults.b1PreviewDue = int(span * 30) + 1;
    }
}

BENCHMARK(B1Ours)
    ->Name("GLXImageMovieDirector/B1_effects_render_15s")
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(B1Tool)->Name("ffmpeg/B1_effects_render_15s")->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B1X264)->Name("ffmpeg/B1_x264_alone_15s")->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B1Preview)
    ->Name("GLXImageMovieDirector/B1_preview_loop_15s")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(B2Ours)
    ->Name("AVAssetWriter/B2_capture_encode_450")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(B2Tool)->Name("ffmpeg/B2_capture_encode_450")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(JoinOurs)
    ->Name("AVAssetExportSession/join_150_passthrough")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(JoinTool)->Name("ffmpeg/concat_150_copy")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CameraJoinOurs)
    ->Name("ZRVideoCamera/join_150_clips")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CameraJoinTool)
    ->Name("ffmpeg/concat_150_camera_clips_copy")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ImportOurs)
    ->Name("AVAssetExportSession/import_10s_720p_turned")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ImportTool)
    ->Name("ffmpeg/import_10s_720p_turned")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CameraRealTime)
    ->Name("ZRVideoCamera/B2_real_time_15s")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(B2RealTime)
    ->Name("AVAssetWriter/B2_real_time_15s")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double ratio(double ours, double tool) {
    return tool > 0 ? ours / tool : 0;
}

} // namespace

int main(int argc, char** argv) {
    // Set before any thread starts (Mesa reads it; the media code starts threads).
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    pf::Thread::setMainThread();
    pf::registerFFmpegBackend();
    dir();
    // Inputs made before any timing.
    bank();
    writeToolInputs();
    makeClips();
    makeTurnedClip();
    makeEffectInputs();
    std::vector<double> starts;
    // The fastest start-up, as each side's time is its fastest run: on a busy machine a typical start-up taken off
    // a fastest run leaves the tool almost no time at all.
    for (int i = 0; i < 5; ++i) {
        starts.push_back(runTool("-version"));
    }
    gResults.toolStart = *std::min_element(starts.begin(), starts.end());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%d cores; ffmpeg start-up %.3f s (fastest of 5) taken off the tool's times (best of 3 runs each)\n",
                benchCpuCount(), gResults.toolStart);
    std::printf("B2 capture encode: ours %.3f s, ffmpeg %.3f s, ratio %.2f (target <= 1.2); video %.0f bit/s, %.1f%% "
                "off 8388608 (target within 10%%)\n",
                gResults.b2Ours, gResults.b2Tool, ratio(gResults.b2Ours, gResults.b2Tool), gResults.b2Rate,
                (gResults.b2Rate / 8388608.0 - 1) * 100);
    std::printf("B2 real time: %d frames dropped (target 0), p99 append %.2f ms (target < 5); append median %.2f ms, "
                "p90 %.2f ms, max %.2f ms\n",
                gResults.rtDrops, gResults.rtP99 * 1000, gResults.rtP50 * 1000, gResults.rtP90 * 1000,
                gResults.rtMax * 1000);
    std::printf("Join 150 x 0.1 s: ours %.3f s, ffmpeg %.3f s, ratio %.2f (target <= 1.2)\n", gResults.joinOurs,
                gResults.joinTool, ratio(gResults.joinOurs, gResults.joinTool));
    std::printf("B2 real time through the camera: %d frames made from start to pause, %d in the clip (the first ends "
                "the pending start, the one after the pause closes the clip), %d dropped at the capture queue (target 0); per-sample handling p99 %.2f ms (target < 5), median %.2f ms, max %.2f ms\n",
                gResults.cameraRtFrames, gResults.cameraRtWritten, gResults.cameraRtDrops, gResults.cameraRtP99 * 1000,
                gResults.cameraRtP50 * 1000, gResults.cameraRtMax * 1000);
    std::printf("Join through the camera, 150 x 0.1 s: ours %.3f s, ffmpeg %.3f s, ratio %.2f (target <= 1.2)\n",
                gResults.cameraJoin, gResults.cameraJoinTool, ratio(gResults.cameraJoin, gResults.cameraJoinTool));
    std::printf("Import 10 s 720p turned: ours %.3f s, ffmpeg %.3f s, ratio %.2f (target <= 1.2)\n",
                gResults.importOurs, gResults.importTool, ratio(gResults.importOurs, gResults.importTool));
    if (gResults.b1Ours > 0) {
        std::printf("B1 effects render 15 s: ours %.3f s, ffmpeg %.3f s, ratio %.2f (target <= 1.5); x264 alone %.3f "
                    "s\n",
                    gResults.b1Ours, gResults.b1Tool, ratio(gResults.b1Ours, gResults.b1Tool), gResults.b1X264);
    }
    if (gResults.b1PreviewDue > 0) {
        int dropped = std::max(0, gResults.b1PreviewDue - gResults.b1PreviewShown);
        std::printf("B1 preview loop on the system clock: %d of %d frames shown, %d dropped (%.1f%%, target <= 1%%)\n",
                    gResults.b1PreviewShown, gResults.b1PreviewDue, dropped,
                    100.0 * dropped / gResults.b1PreviewDue);
    }
    effectContext()->invalidate();
    std::string cleanup = "rm -rf " + dir();
    if (std::system(cleanup.c_str()) != 0) {
        std::printf("could not remove %s\n", dir().c_str());
    }
    return 0;
}
