// The app's screens beside the tool a user would otherwise reach for, in the same run.
//
// The cutting screen's strip: the pictures of a 180 s 480 x 480 movie made as the library import makes it (a 640 x 480
// clip through the import's composition at medium quality), one per second, read and drawn into 480 x 480 bitmaps the
// way the screen reads them on its background queue, beside `ffmpeg -i in.mp4 -vf fps=1 -f rawvideo -pix_fmt bgra -y
// /dev/null`. The tool's start-up (the fastest of five `ffmpeg -version` runs) is taken off its times; each side's
// figure is its fastest run. Run it on all cores and under `taskset -c 0,1`.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "app/recording/ZRVideoCuttingViewController.h"
#include "bench/BenchMain.h"
#include "bench/FFmpegToolTiming.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetExportSession.h"
#include "platform/av/core/AVAssetImageGenerator.h"
#include "platform/av/core/AVAssetTrack.h"
#include "platform/av/core/AVComposition.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AVVideoComposition.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/base/Thread.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIImage.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return benchSeconds(a, b);
}

std::string benchDirectory() {
    static std::string d = [] {
        char tmpl[] = "/tmp/bench_app_XXXXXX";
        std::string path = ::mkdtemp(tmpl);
        pf::Paths::setHome(path);
        return path;
    }();
    return d;
}

// Whole runs of the ffmpeg tool, in seconds.
double runTool(const std::string& arguments) {
    return runFFmpegTool(arguments);
}

double gToolStart = 0;

// ---- the cutting screen's strip ----------------------------------------------------------------------------------

constexpr int kStripSeconds = 180;

struct StripResults {
    double ours = 0, tool = 0;
    int pictures = 0;
} gStrip;

std::string stripInput() {
    return benchDirectory() + "/uniquename.mp4";
}

// The library clip and its conversion: the import's composition (the picture's shorter side scaled to 480, its top
// left kept), rendered at medium quality into a 480 x 480 movie.
void makeStripInput() {
    const std::string clip = benchDirectory() + "/library.mp4";
    benchRequire(pf::FFprobe::ffmpeg("-f lavfi -i testsrc2=s=640x480:r=30:d=" + std::to_string(kStripSeconds) +
                                     " -f lavfi -i sine=f=440:r=44100:d=" + std::to_string(kStripSeconds) +
                                     " -pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 2M -c:a aac " +
                                     pf::FFprobe::quote(clip)),
                 "the library clip");
    auto asset = pf::AVURLAsset::assetWithPath(clip);
    auto track = asset->tracksWithMediaType(pf::AVMediaTypeVideo).at(0);
    auto audio = asset->tracksWithMediaType(pf::AVMediaTypeAudio).at(0);
    auto composition = pf::AVMutableComposition::composition();
    const pf::CMTimeRange whole = pf::CMTimeRangeMake(pf::kCMTimeZero, asset->duration());
    composition->addMutableTrackWithMediaType(pf::AVMediaTypeAudio)->insertTimeRange(whole, audio, pf::kCMTimeZero);
    auto videoTrack = composition->addMutableTrackWithMediaType(pf::AVMediaTypeVideo);
    videoTrack->insertTimeRange(whole, track, pf::kCMTimeZero);
    const pf::CGFloat s = 480.0f / std::min(track->naturalSize().width, track->naturalSize().height);
    const pf::CGAffineTransform t = track->preferredTransform();
    auto layer =
        pf::AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(videoTrack);
    layer->setOpacity(1, pf::kCMTimeZero);
    layer->setTransform(pf::CGAffineTransform{t.a * s, t.b * s, t.c * s, t.d * s, t.tx * s, t.ty * s}, pf::kCMTimeZero);
    auto instruction = pf::AVMutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setTimeRange(whole);
    instruction->setLayerInstructions({layer});
    auto videoComposition = pf::AVMutableVideoComposition::videoComposition();
    videoComposition->setInstructions({instruction});
    videoComposition->setRenderSize(pf::CGSizeMake(480, 480));
    videoComposition->setFrameDuration(track->minFrameDuration());
    auto session = pf::AVAssetExportSession::exportSessionWithAsset(composition, pf::AVAssetExportPresetMediumQuality);
    session->setVideoComposition(videoComposition);
    session->setOutputFileType(pf::AVFileTypeMPEG4);
    session->setOutputURL(pf::URL::fileURLWithPath(stripInput()));
    std::promise<void> done;
    session->exportAsynchronouslyWithCompletionHandler([&] { done.set_value(); });
    done.get_future().wait();
    benchRequire(session->status() == pf::AVAssetExportSessionStatus::Completed, "the imported movie");
    pf::FileUtil::remove(clip);
}

void CuttingStripOurs(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto asset = pf::AVURLAsset::URLAssetWithURL(pf::URL::fileURLWithPath(stripInput()));
        const auto count = std::int32_t(pf::CMTimeGetSeconds(asset->duration()));
        auto generator = ZRVideoCuttingViewController::coverGenerator(asset);
        int made = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            auto picture = ZRVideoCuttingViewController::coverImageAtSecond(*generator, i);
            made += picture ? 1 : 0;
            benchmark::DoNotOptimize(picture);
        }
        const double t = seconds(t0, Clock::now());
        state.SetIterationTime(t);
        gStrip.ours = gStrip.ours == 0 ? t : std::min(gStrip.ours, t);
        gStrip.pictures = made;
    }
}

void CuttingStripTool(benchmark::State& state) {
    for (auto _ : state) {
        const double t =
            runTool("-i " + pf::FFprobe::quote(stripInput()) + " -vf fps=1 -f rawvideo -pix_fmt bgra -y /dev/null") -
            gToolStart;
        state.SetIterationTime(t);
        gStrip.tool = gStrip.tool == 0 ? t : std::min(gStrip.tool, t);
    }
}

BENCHMARK(CuttingStripOurs)
    ->Name("ZRVideoCuttingViewController/strip_180s_one_per_second")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CuttingStripTool)
    ->Name("ffmpeg/fps1_bgra_180s")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void printStripResults() {
    std::printf("Cutting strip, 180 s 480 x 480: ours %.3f s (%d pictures), ffmpeg %.3f s, ratio %.2f (target <= "
                "1.5)\n",
                gStrip.ours, gStrip.pictures, gStrip.tool, gStrip.tool > 0 ? gStrip.ours / gStrip.tool : 0);
}

} // namespace

int main(int argc, char** argv) {
    // Set before any thread starts (Mesa reads it).
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    pf::Thread::setMainThread();
    pf::registerFFmpegBackend();
    benchDirectory();
    makeStripInput();
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
        starts.push_back(runTool("-version"));
    }
    gToolStart = *std::min_element(starts.begin(), starts.end());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%d cores; ffmpeg start-up %.3f s (fastest of 5) taken off the tool's times (best of 3 runs each)\n",
                benchCpuCount(), gToolStart);
    printStripResults();
    if (std::system(("rm -rf " + benchDirectory()).c_str()) != 0) {
        std::printf("could not remove %s\n", benchDirectory().c_str());
    }
    return 0;
}
