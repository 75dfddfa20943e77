// The effects screen's choice to first frame: for each kind of effect (filter, light, mask, word), the time from a
// choice, made as the screen makes it (ZREffectChain::setChoice and startProcessing, the preview delay included)
// while the preview of the choice before still plays, to the first frame of the new graph drawn in the
// preview, on the system clock, over the app bundle's effect media and a 3 s camera clip. Each kind is chosen alone
// (a live preview) and beside another kind on a device without the capable-device flag (a render, whose first frame
// shows while the rest is written). Every effect of a kind is chosen in turn; the median and the worst are printed
// with the ratio of the worst against the target of 300 ms.
//
// The program runs on two cores (KM_BENCH_CORES, "0,1" by default), every thread of it. After the rows on those
// cores as they are, each kind alone is chosen again beside `stress-ng` CPU workers on the same cores (twice as many
// workers as cores, KM_BENCH_WORKERS), as scripts/test-busy and scripts/effect-times load them: a machine shared
// with other builds. The program starts the workers itself, in a process group of their own that it stops when the
// rows end, at exit and on SIGINT or SIGTERM; they also stop when the program dies any other way (a parent-death
// signal) and after ten minutes in any case (stress-ng's own time-out). Without stress-ng
// (scripts/install-deps --busy) the busy rows are left out, saying so.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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
// The longest the busy rows' workers may run: stress-ng ends them itself after this, whatever becomes of the program.
constexpr int kWorkersTimeoutSeconds = 600;

// The cores of KM_BENCH_CORES ("0,1", "2-3"); empty when the text is not such a list.
std::vector<int> parseCores(const std::string& text) {
    std::vector<int> cores;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int first = 0, last = 0;
        char dash = 0;
        std::stringstream one(part);
        if (!(one >> first) || first < 0) return {};
        last = first;
        if (one >> dash) {
            if (dash != '-' || !(one >> last) || last < first) return {};
        }
        for (int core = first; core <= last; ++core)
            cores.push_back(core);
    }
    return cores;
}

// The stress-ng CPU workers of the busy rows, on the bench's cores, in a process group of their own.
class BusyCores {
public:
    static BusyCores& shared() {
        static BusyCores busy;
        return busy;
    }
    // Starts `workers` workers on the cores; false (nothing running) when stress-ng does not start.
    bool start(const std::string& cores, int workers) {
        stop();
        // Made before the fork: the child of a program with threads calls nothing that allocates.
        const std::string count = std::to_string(workers);
        const std::string timeout = std::to_string(kWorkersTimeoutSeconds) + "s";
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            ::setsid();
            // The workers go with the program, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            ::execlp("taskset", "taskset", "-c", cores.c_str(), "stress-ng", "--cpu", count.c_str(), "--timeout",
                     timeout.c_str(), "--quiet", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        mGroup = child;
        // The workers up before the first choice (taskset and stress-ng start, then fork the workers).
        std::this_thread::sleep_for(std::chrono::seconds(1));
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            mGroup = 0;
            return false;
        }
        return true;
    }
    // Stops the group and waits for stress-ng, at most a few seconds before it is killed.
    void stop() {
        const pid_t group = mGroup;
        if (group <= 0) return;
        mGroup = 0;
        ::kill(-group, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(group, nullptr, WNOHANG) == group) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(-group, SIGKILL);
        ::waitpid(group, nullptr, 0);
    }
    // From a signal handler: only the signal to the group.
    void stopFromSignal() {
        if (mGroup > 0) ::kill(-mGroup, SIGKILL);
    }

private:
    volatile pid_t mGroup = 0;
};

void stopWorkersAndExit(int signal) {
    BusyCores::shared().stopFromSignal();
    ::_exit(128 + signal);
}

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

// The cores the program runs on and the busy rows' workers.
struct Load {
    std::string cores;
    int workers = 0;
};

Load& load() {
    static Load l;
    return l;
}

// A row of the summary and its benchmark: the kind chosen alone (besideKind -1) or beside the first effect of another;
// `busy`: beside stress-ng's workers on the same cores.
void registerRow(int kind, int besideKind, int iterations, bool busy = false) {
    std::string row = std::string(kKindNames[kind]);
    std::string name = "ZREffectChain/choice_to_first_frame/" + row;
    if (busy) {
        row += " alone, cores busy (live)";
        name += "_live_busy";
    } else if (besideKind < 0) {
        row += " alone (live)";
        name += "_live";
    } else {
        row += std::string(" beside a ") + kKindNames[besideKind] + " (rendered)";
        name += std::string("_beside_") + kKindNames[besideKind] + "_render";
    }
    rowOrder().push_back(row);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [kind, besideKind, row, busy](benchmark::State& state) {
                                     if (busy && !BusyCores::shared().start(load().cores, load().workers)) {
                                         state.SkipWithError("stress-ng did not start (scripts/install-deps --busy)");
                                         for (auto _ : state) {
                                         }
                                         return;
                                     }
                                     ChoiceToFirstFrame(state, kind, besideKind, row);
                                     BusyCores::shared().stop();
                                 })
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void registerRows() {
    const int order[] = {ZREffectChain::kFilter, ZREffectChain::kLight, ZREffectChain::kMask, ZREffectChain::kWord};
    for (int kind : order)
        registerRow(kind, -1, 14);
    for (int kind : order)
        registerRow(kind, kind == ZREffectChain::kFilter ? ZREffectChain::kLight : ZREffectChain::kFilter, 7);
    for (int kind : order)
        registerRow(kind, -1, 10, true);
}

// Every thread of the program on the bench's cores: set before any thread starts, which then inherits it.
void pinToCores() {
    const char* text = std::getenv("KM_BENCH_CORES");
    load().cores = text && *text ? text : "0,1";
    const auto cores = parseCores(load().cores);
    benchRequire(!cores.empty(), "KM_BENCH_CORES: a list of cores such as 0,1 or 2-3");
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : cores)
        CPU_SET(core, &set);
    benchRequire(::sched_setaffinity(0, sizeof set, &set) == 0, "the bench's cores (KM_BENCH_CORES)");
    const char* workers = std::getenv("KM_BENCH_WORKERS");
    load().workers = workers && std::atoi(workers) > 0 ? std::atoi(workers) : 2 * int(cores.size());
}

} // namespace

int main(int argc, char** argv) {
    // Set before any thread starts (Mesa reads it; the media code starts threads).
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("KM_RESOURCES_DIR", KM_APP_BUNDLE_DIR, 1);
    pinToCores();
    std::atexit([] { BusyCores::shared().stop(); });
    ::signal(SIGINT, stopWorkersAndExit);
    ::signal(SIGTERM, stopWorkersAndExit);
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
    BusyCores::shared().stop();
    std::printf("\nChoice to first frame (%.2f s preview delay included), cores %s (%d), busy rows beside %d "
                "stress-ng workers on them, target <= %.0f ms:\n",
                ZREffectChain::kPreviewDelay, load().cores.c_str(), benchCpuCount(), load().workers,
                kTargetSeconds * 1000);
    for (const auto& row : rowOrder()) {
        const auto& times = results()[row];
        if (times.empty()) {
            std::printf("  %-36s not run\n", row.c_str());
            continue;
        }
        const double median = benchMedian(times);
        const double worst = *std::max_element(times.begin(), times.end());
        std::printf("  %-36s median %6.1f ms (ratio %.2f), worst %6.1f ms (ratio %.2f) over %zu choices\n", row.c_str(),
                    median * 1000, median / kTargetSeconds, worst * 1000, worst / kTargetSeconds, times.size());
    }
    std::printf("  (ratio: the time against the target; above 1.00 is slower than the target)\n");
    setup().chain->tearDown();
    setup().context->invalidate();
    setup().chain.reset();
    return 0;
}
