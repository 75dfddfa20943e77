// The effects screen's choice to first frame: for each kind of effect (filter, light, mask, word), the time from a
// choice, made as the screen makes it (ZREffectChain::setChoice and startProcessing, the preview delay included)
// while the preview of the choice before still plays, to the first frame of the new graph drawn in the
// preview, on the system clock, over the app bundle's effect media and a 3 s camera clip. Each kind is chosen alone
// (a live preview) and beside another kind on a device without the capable-device flag (a render, whose first frame
// shows while the rest is written). Every effect of a kind is chosen in turn; the median and the worst are printed
// with the ratio of the worst against the target of 300 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZREffectChain.h"
#include "bench/BenchMain.h"
#include "bench/BenchRunLoop.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageInput.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"

namespace {

constexpr double kTargetSeconds = 0.3;
// How long each preview plays before the next choice.
constexpr double kPlaySeconds = 0.4;

// The preview's end node: takes every frame and draws nothing (the chain tells when the first one of a run arrived).
class NullView : public GLXImageInput {
public:
    void didAddToImageOutput(GLXImageOutput&) override {}
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>&, GLXImageOutput&) override {}
    void newFrameReadyAtTime(pf::CMTime, GLXImageOutput&) override {}
    void prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>&) override {}
    bool finishProcessing() override { return true; }
    void cancelProcessing() override {}
};

struct Setup {
    std::string folder;
    std::shared_ptr<GLXImageContext> context;
    std::shared_ptr<ZREffectChain> chain;
};

Setup& setup() {
    static Setup s = [] {
        Setup made;
        char pattern[] = "/tmp/bench_effects_XXXXXX";
        made.folder = ::mkdtemp(pattern);
        pf::Paths::setHome(made.folder);
        const std::string source = made.folder + "/joined.mp4";
        pf::MediaFixtures::Clip clip;
        clip.frames = 90;
        benchRequire(pf::MediaFixtures::writeCameraClip(source, clip), "the 3 s camera clip");
        benchRequire(pf::FileUtil::createDirectories(made.folder + "/tmp"), "the work directory");
        made.context = GLXImageContext::create(pf::CGSize{480, 480}, 1.0);
        made.chain = std::make_shared<ZREffectChain>(made.context, source, made.folder + "/tmp");
        made.chain->setView(std::make_shared<NullView>());
        made.chain->setPreview(true);
        return made;
    }();
    return s;
}

// The effects of each kind in the bundle (1 ..).
int effectCount(int kind) {
    int n = 0;
    while (!ZREffectChain::resourcePath(kind, n + 1, *pf::Bundle::main()).empty()) ++n;
    return n;
}

void setKind(ZREffectChoice& choice, int kind, int index) {
    int* fields[] = {&choice.light, &choice.mask, &choice.word, &choice.filter};
    *fields[kind] = index;
}

// The times measured per row of the summary.
std::map<std::string, std::vector<double>>& results() {
    static std::map<std::string, std::vector<double>> r;
    return r;
}
std::vector<std::string>& rowOrder() {
    static std::vector<std::string> r;
    return r;
}

// One choice: the seconds from the choice to the new graph's first frame in the view (-1 when none came within a
// minute), then the preview plays a while before the next choice.
double chooseAndWait(const ZREffectChoice& choice) {
    auto& chain = *setup().chain;
    chain.setChoice(choice);
    const auto t0 = std::chrono::steady_clock::now();
    chain.startProcessing();
    const bool shown = benchRunMainUntil([&] { return chain.shownRunNumber() == chain.runNumber(); }, 60);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchRunMainUntil([] { return false; }, kPlaySeconds);
    return shown ? t : -1;
}

void ChoiceToFirstFrame(benchmark::State& state, int kind, int besideKind, std::string row) {
    gIsCapableDevice = false;
    const int count = effectCount(kind);
    benchRequire(count > 0, "the bundle's effect media");
    int index = 0;
    for (auto _ : state) {
        ZREffectChoice choice;
        if (besideKind >= 0) setKind(choice, besideKind, 1);
        setKind(choice, kind, index % count + 1);
        ++index;
        const double t = chooseAndWait(choice);
        if (t < 0) {
            state.SkipWithError("no first frame within a minute");
            break;
        }
        state.SetIterationTime(t);
        results()[row].push_back(t);
    }
    // Back to no effect, its preview running, for the next row.
    chooseAndWait({});
}

const char* kKindNames[] = {"light", "mask", "word", "filter"};

// A row of the summary and its benchmark: the kind chosen alone (besideKind -1) or beside the first effect of another.
void registerRow(int kind, int besideKind, int iterations) {
    std::string row = std::string(kKindNames[kind]);
    std::string name = "ZREffectChain/choice_to_first_frame/" + row;
    if (besideKind < 0) {
        row += " alone (live)";
        name += "_live";
    } else {
        row += std::string(" beside a ") + kKindNames[besideKind] + " (rendered)";
        name += std::string("_beside_") + kKindNames[besideKind] + "_render";
    }
    rowOrder().push_back(row);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [kind, besideKind, row](benchmark::State& state) {
                                     ChoiceToFirstFrame(state, kind, besideKind, row);
                                 })
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void registerRows() {
    const int order[] = {ZREffectChain::kFilter, ZREffectChain::kLight, ZREffectChain::kMask, ZREffectChain::kWord};
    for (int kind : order) registerRow(kind, -1, 14);
    for (int kind : order)
        registerRow(kind, kind == ZREffectChain::kFilter ? ZREffectChain::kLight : ZREffectChain::kFilter, 7);
}

} // namespace

int main(int argc, char** argv) {
    // Set before any thread starts (Mesa reads it; the media code starts threads).
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("KM_RESOURCES_DIR", KM_APP_BUNDLE_DIR, 1);
    pf::Thread::setMainThread();
    pf::registerFFmpegBackend();
    pf::Bundle::resetMain();
    setup();
    // The first preview (no effect) runs before any choice, as when the screen appears.
    chooseAndWait({});
    registerRows();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nChoice to first frame (%.2f s preview delay included), %d cores, target <= %.0f ms:\n",
                ZREffectChain::kPreviewDelay, benchCpuCount(), kTargetSeconds * 1000);
    for (const auto& row : rowOrder()) {
        const auto& times = results()[row];
        if (times.empty()) continue;
        const double worst = *std::max_element(times.begin(), times.end());
        std::printf("  %-32s median %6.1f ms, worst %6.1f ms over %zu choices, ratio %.2f (worst / target)\n",
                    row.c_str(), benchMedian(times) * 1000, worst * 1000, times.size(), worst / kTargetSeconds);
    }
    setup().chain->tearDown();
    setup().context->invalidate();
    setup().chain.reset();
    return 0;
}
