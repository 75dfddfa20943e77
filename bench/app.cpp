// The app's screens beside the tool a user would otherwise reach for, in the same run.
//
// The cutting screen's strip: the pictures of a 180 s 480 x 480 movie made as the library import makes it (a 640 x 480
// clip through the import's composition at medium quality), one per second, read and drawn into 480 x 480 bitmaps the
// way the screen reads them on its background queue, beside `ffmpeg -i in.mp4 -vf fps=1 -f rawvideo -pix_fmt bgra -y
// /dev/null`. The tool's start-up (the fastest of five `ffmpeg -version` runs) is taken off its times; each side's
// figure is its fastest run.
//
// The start-up: from process start to the first drawn screen (the boot screen of a signed-out user, and the tab bar
// of an account that signs in automatically against the demo fixture), beside the floor no screen can beat (a
// process that loads the pinned fonts and draws one label with Pango), median of 10 cold runs each, and the peak
// resident memory once the tab bar has drawn. Run it on all cores and under `taskset -c 0,1`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/main/startup/ZRAppStartup.h"
#include "app/recording/ZRVideoCuttingViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/KMTabBarController.h"
#include "app/shell/ZRNavigationController.h"
#include "app/signin/KMHomePageGuidePanel.h"
#include "app/signin/ZRAppIntroPanel.h"
#include "core/client/ZRAuthorizationInfo.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "demo/servers/DemoServers.h"
#include "bench/BenchMain.h"
#include "bench/BenchRunLoop.h"
#include "bench/FFmpegToolTiming.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetExportSession.h"
#include "platform/av/core/AVAssetImageGenerator.h"
#include "platform/av/core/AVAssetTrack.h"
#include "platform/av/core/AVComposition.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AVVideoComposition.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/ffmpeg/FFmpegLibraries.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/TableNameResolver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"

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

// The strip's input and the tool's start-up, made once the first of the strip's benchmarks runs (a run filtered to
// the start-up makes neither).
void prepareStrip() {
    static const bool prepared = [] {
        makeStripInput();
        std::vector<double> starts;
        for (int i = 0; i < 5; ++i) {
            starts.push_back(runTool("-version"));
        }
        gToolStart = *std::min_element(starts.begin(), starts.end());
        return true;
    }();
    (void)prepared;
}

void CuttingStripOurs(benchmark::State& state) {
    prepareStrip();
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
    prepareStrip();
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
    if (gStrip.pictures == 0 && gStrip.tool == 0) {
        return; // filtered out
    }
    std::printf("Cutting strip, 180 s 480 x 480: ours %.3f s (%d pictures), ffmpeg %.3f s, ratio %.2f (target <= "
                "1.5)\n",
                gStrip.ours, gStrip.pictures, gStrip.tool, gStrip.tool > 0 ? gStrip.ours / gStrip.tool : 0);
}


// ---- the start-up --------------------------------------------------------------------------------------------------
//
// Each run is a cold start: a new process (this program again, "--start-up <mode> <descriptor>"), in a home of its
// own made fresh for it, so nothing is warm but the operating system's file cache. Its start is the parent's
// CLOCK_MONOTONIC stamp taken just before the spawn, so the figure holds the exec, the dynamic linking and the static
// initializers; the child stamps the same clock once its screen is drawn (the passes flushed and its windows rendered
// at the screen's scale, as a frame is) and reports on the descriptor. Both screens run against the demo fixture in
// the child, every host of the Info dictionary pointed at it (the boot screen's process sends nothing elsewhere
// either), as the program's own first screens would see a returning user: the intro and the home guide already seen.
// The floor is the same kind of process that only loads the pinned fonts and draws one label with Pango.

enum class StartupMode { BootScreen, TabBar, PangoFloor };

const char* modeName(StartupMode mode) {
    switch (mode) {
    case StartupMode::BootScreen: return "boot";
    case StartupMode::TabBar: return "tabbar";
    case StartupMode::PangoFloor: return "floor";
    }
    return "";
}

constexpr int kColdRuns = 10;

double monotonicSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The process's peak resident set (VmHWM), in MiB.
double peakResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

// The child's phase stamps (CLOCK_MONOTONIC seconds), each taken as its phase ends. The first is taken from the
// executable's pre-initialisation array, which the dynamic linker runs once every shared library is loaded, relocated
// and initialised and before the program's own static initialisers; the second at the top of main.
struct PhaseStamps {
    double linked = 0;      // exec and dynamic linking (from the parent's stamp before the spawn)
    double initialised = 0; // the program's static initialisers
    double fixture = 0;     // the demo fixture's servers (not part of the program)
    double startup = 0;     // the program's own steps before the launch and the shared start-up
    double launch = 0;      // the application's launch: the delegate's start-up
    double layout = 0;      // the first layout and display passes
    double render = 0;      // the first render of the windows
};
PhaseStamps gPhases;

void stampLinked(int, char**, char**) {
    gPhases.linked = monotonicSeconds();
}
__attribute__((section(".preinit_array"), used)) void (*const kStampLinked)(int, char**, char**) = stampLinked;

// The stamps as the report's "phases" line.
std::string phasesLine() {
    char text[256];
    std::snprintf(text, sizeof text, "phases %.6f %.6f %.6f %.6f %.6f %.6f %.6f", gPhases.linked,
                  gPhases.initialised, gPhases.fixture, gPhases.startup, gPhases.launch, gPhases.layout,
                  gPhases.render);
    return text;
}

// One report line: "drawn <stamp> <peak MiB>", "signed-in <stamp> <peak MiB>", "phases <stamps>" or
// "error <text>".
void report(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        std::_Exit(3);
    }
}

// A frame: the run loop's passes until no layout or display is pending, then the windows rendered.
bool drawFrame() {
    benchRunMainUntil([] { return !pf::ViewPasses::pending(); }, 5);
    pf::ViewPasses::flush();
    if (gPhases.layout == 0) {
        gPhases.layout = monotonicSeconds();
    }
    const bool drawn = pf::Renderer::render(pf::UIScreen::mainScreen().scale()) != nullptr;
    if (gPhases.render == 0) {
        gPhases.render = monotonicSeconds();
    }
    return drawn;
}

// The child: the program's own start-up (main.cpp's steps, the fixture's servers started among them, then the
// application's launch and its run loop) up to the first drawn screen, or the floor.
int startupChild(const std::string& mode, int fd) {
    if (mode == modeName(StartupMode::PangoFloor)) {
        gPhases.fixture = gPhases.initialised;
        auto measurer = pf::PangoTextMeasurer::create();
        if (!measurer) {
            report(fd, "error the pinned fonts are missing");
            return 1;
        }
        pf::TextMeasurer::setShared(measurer);
        gPhases.startup = gPhases.launch = monotonicSeconds();
        auto label = pf::UIView::create<pf::UILabel>(pf::CGRectMake(0, 0, 200, 40));
        label->setFont(pf::UIFont::systemFontOfSize(17));
        label->setText("Start-up");
        gPhases.layout = monotonicSeconds();
        const bool drawn = pf::Renderer::render(*label, 2) != nullptr;
        const double stamp = monotonicSeconds();
        gPhases.render = stamp;
        if (!drawn) {
            report(fd, "error the label did not draw");
            return 1;
        }
        report(fd, phasesLine());
        report(fd, "drawn " + std::to_string(stamp) + " " + std::to_string(peakResidentMiB()));
        return 0;
    }
    const bool tabBar = mode == modeName(StartupMode::TabBar);
    if (!tabBar && mode != modeName(StartupMode::BootScreen)) {
        report(fd, "error unknown mode " + mode);
        return 1;
    }
    // The fixture stands in for the servers a user's device reaches over the network: it is made first, so the
    // program's own steps that follow are timed as the program runs them.
    pf::LoopbackOnlyNames names;
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
    if (!servers.loadError().empty()) {
        report(fd, "error the seed: " + servers.loadError());
        return 1;
    }
    if (!demo::DemoServers::foreignHostKeys().empty()) {
        report(fd, "error Info keys name other hosts");
        return 1;
    }
    gPhases.fixture = monotonicSeconds();
    pf::registerFFmpegBackend();
    AppDelegate::afterFirstFrame(pf::preloadFFmpegLibraries);
    ZRAppStartup::run();
    gPhases.startup = monotonicSeconds();
    auto delegate = std::make_shared<AppDelegate>();
    auto& application = pf::UIApplication::sharedApplication();
    application.setDelegate(delegate);
    application.launch();
    gPhases.launch = monotonicSeconds();
    const bool drawn = drawFrame();
    const double stamp = monotonicSeconds();
    auto root = delegate->window() ? delegate->window()->rootViewController() : nullptr;
    const bool right = tabBar ? root && root == delegate->tabBarController()
                              : root && root == delegate->bootNavigationController();
    if (!drawn || !right) {
        report(fd, std::string("error the ") + (tabBar ? "tab bar" : "boot screen") + " is not what was drawn");
        return 1;
    }
    report(fd, phasesLine());
    report(fd, "drawn " + std::to_string(stamp) + " " + std::to_string(peakResidentMiB()));
    if (tabBar) {
        // The automatic sign-in against the fixture completes, and the screen is drawn again.
        const bool signedIn = benchRunMainUntil(
            [] {
                const auto& user = ZRClient::sharedClient()->currentUser();
                return user && user->isAuthorized();
            },
            20);
        if (!signedIn || !drawFrame()) {
            report(fd, "error the seeded account did not sign in");
            return 1;
        }
        report(fd, "signed-in " + std::to_string(monotonicSeconds()) + " " + std::to_string(peakResidentMiB()));
    }
    // The fixture's servers and the app's threads are not wound down: the figures are taken.
    std::_Exit(0);
}

// What a returning user's home holds before the program starts: the intro and the home guide seen, and for the
// automatic sign-in the seeded account's stored authorization (as an earlier run wrote it).
void prepareHome(StartupMode mode) {
    auto defaults = pf::UserDefaults::standard();
    defaults->setInteger(ZRAppIntroPanel::kEnteredPage, ZRAppIntroPanel::kDisplayedPageKey);
    defaults->setBool(true, KMHomePageGuidePanel::kDisplayedKey);
    benchRequire(defaults->synchronize(), "the user defaults of the start-up's home");
    if (mode != StartupMode::TabBar) {
        return;
    }
    auto stored = pf::Dictionary::create(
        {{ZRAuthorizationKeys::kAccount, pf::String::create(demo::DemoServers::kAccount)},
         {ZRAuthorizationKeys::kPassword, pf::String::create(demo::DemoServers::kPasswordHash)},
         {"userId", pf::Number::numberWithInt(7)},
         {"petName", pf::String::create("Demo")}});
    benchRequire(pf::PropertyList::writeToFile(stored, ZRClient::authorizationFilePath()), "the stored authorization");
}

// The phases of the "phases" line, in its order. The floor has no fixture and no launch (0 each): its start-up is
// loading the fonts, its "first layout" making the label and its "first render" drawing it.
const std::vector<const char*> kPhaseNames = {"exec+linking", "static initialisers", "fixture", "start-up",
                                              "launch", "first layout", "first render"};

struct ColdStart {
    double drawn = 0;     // seconds from the spawn to the drawn screen
    double peakMiB = 0;   // VmHWM once it was drawn
    double signedIn = 0;  // seconds from the spawn to the signed-in account's screen (tab bar only)
    double signedInPeakMiB = 0;
    std::vector<double> phases; // seconds spent in each phase, in the order of PhaseStamps
};

// One cold start of the mode in a fresh home.
ColdStart coldStart(StartupMode mode) {
    pf::TempHome home;
    prepareHome(mode);
    int pipe[2];
    benchRequire(::pipe(pipe) == 0, "a pipe to the start-up's child");
    const std::string fd = std::to_string(pipe[1]);
    static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {self, "--start-up", modeName(mode), fd};
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0) {
            environment.push_back(entry);
        }
    }
    environment.push_back("HOME=" + home.path());
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = monotonicSeconds();
    const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    benchRequire(spawned == 0, "spawning the start-up's child");
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        output.append(buffer, size_t(n));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ColdStart result;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string what;
        double stamp = 0, peak = 0;
        fields >> what;
        if (what == "error") {
            std::fprintf(stderr, "start-up (%s): %s\n", modeName(mode), line.c_str() + 6);
            std::exit(1);
        }
        if (what == "phases") {
            double last = start;
            for (double end; fields >> end;) {
                result.phases.push_back(end - last);
                last = end;
            }
            continue;
        }
        fields >> stamp >> peak;
        if (what == "drawn") {
            result.drawn = stamp - start;
            result.peakMiB = peak;
        } else if (what == "signed-in") {
            result.signedIn = stamp - start;
            result.signedInPeakMiB = peak;
        }
    }
    const bool complete = result.drawn > 0 && (mode != StartupMode::TabBar || result.signedIn > 0) &&
                          result.phases.size() == kPhaseNames.size();
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "start-up (%s): the child ended (status %d) without its figures\n", modeName(mode),
                     status);
        std::exit(1);
    }
    return result;
}

struct StartupResults {
    std::vector<double> drawn, peakMiB, signedIn, signedInPeakMiB;
    std::vector<std::vector<double>> phases; // per phase, one figure a run
};
std::map<StartupMode, StartupResults> gStartup;

void ColdStartTo(benchmark::State& state, StartupMode mode) {
    auto& results = gStartup[mode];
    for (auto _ : state) {
        const ColdStart run = coldStart(mode);
        state.SetIterationTime(run.drawn);
        results.drawn.push_back(run.drawn);
        results.peakMiB.push_back(run.peakMiB);
        results.phases.resize(run.phases.size());
        for (size_t i = 0; i < run.phases.size(); ++i) {
            results.phases[i].push_back(run.phases[i]);
        }
        if (mode == StartupMode::TabBar) {
            results.signedIn.push_back(run.signedIn);
            results.signedInPeakMiB.push_back(run.signedInPeakMiB);
        }
    }
}

BENCHMARK_CAPTURE(ColdStartTo, boot_screen, StartupMode::BootScreen)
    ->Name("AppDelegate/cold_start_to_boot_screen")
    ->Iterations(kColdRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdStartTo, tab_bar, StartupMode::TabBar)
    ->Name("AppDelegate/cold_start_to_tab_bar")
    ->Iterations(kColdRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdStartTo, pango_floor, StartupMode::PangoFloor)
    ->Name("PangoTextMeasurer/cold_start_to_one_label")
    ->Iterations(kColdRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Where one screen's start-up time goes: each phase's median, in milliseconds.
void printBreakdown(const char* screen, const StartupResults& results) {
    if (results.phases.size() != kPhaseNames.size()) {
        return;
    }
    std::string line = std::string(screen) + " phases (ms):";
    for (size_t i = 0; i < kPhaseNames.size(); ++i) {
        char figure[64];
        std::snprintf(figure, sizeof figure, "%s %s %.1f", i == 0 ? "" : ";", kPhaseNames[i],
                      benchMedian(results.phases[i]) * 1e3);
        line += figure;
    }
    std::printf("%s\n", line.c_str());
}

void printStartupResults() {
    auto& boot = gStartup[StartupMode::BootScreen];
    auto& tabs = gStartup[StartupMode::TabBar];
    auto& floor = gStartup[StartupMode::PangoFloor];
    if (boot.drawn.empty() && tabs.drawn.empty() && floor.drawn.empty()) {
        return;
    }
    const double tabBar = benchMedian(tabs.drawn), pango = benchMedian(floor.drawn);
    const double peak = tabs.peakMiB.empty() ? 0 : *std::max_element(tabs.peakMiB.begin(), tabs.peakMiB.end());
    std::printf("Start-up to the boot screen: %.3f s; to the tab bar: %.3f s; Pango floor %.3f s; tab bar %.2f x floor "
                "(target <= 2.5), %.3f s (target < 0.5 s on 8 cores); peak resident %.1f MiB (target < 150)\n",
                benchMedian(boot.drawn), tabBar, pango, pango > 0 ? tabBar / pango : 0, tabBar, peak);
    if (!tabs.signedIn.empty()) {
        std::printf("Tab bar with the account signed in against the fixture: %.3f s; peak resident %.1f MiB\n",
                    benchMedian(tabs.signedIn),
                    *std::max_element(tabs.signedInPeakMiB.begin(), tabs.signedInPeakMiB.end()));
    }
    printBreakdown("Boot screen", boot);
    printBreakdown("Tab bar", tabs);
    printBreakdown("Pango floor", floor);
    std::printf("(medians of %d cold runs each, from the parent's clock just before the spawn; peaks the highest of "
                "the runs; each phase its own median)\n",
                kColdRuns);
}

} // namespace

int main(int argc, char** argv) {
    // A start-up's child: the program's own first steps, then nothing of the benchmarks.
    if (argc == 4 && std::string(argv[1]) == "--start-up") {
        gPhases.initialised = monotonicSeconds();
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        return startupChild(argv[2], std::atoi(argv[3]));
    }
    // Set before any thread starts (Mesa reads it); the app's bundle and straight loopback connections for the
    // start-up's children, which inherit them.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("KM_RESOURCES_DIR", KM_APP_BUNDLE_DIR, 1);
    pf::unsetProxyEnvironment();
    pf::Thread::setMainThread();
    pf::registerFFmpegBackend();
    benchDirectory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gToolStart > 0) {
        std::printf("\n%d cores; ffmpeg start-up %.3f s (fastest of 5) taken off the tool's times (best of 3 runs "
                    "each)\n",
                    benchCpuCount(), gToolStart);
    } else {
        std::printf("\n%d cores\n", benchCpuCount());
    }
    printStripResults();
    printStartupResults();
    if (std::system(("rm -rf " + benchDirectory()).c_str()) != 0) {
        std::printf("could not remove %s\n", benchDirectory().c_str());
    }
    return 0;
}
