// The app as a person uses it: demo_server and the program `app` run as processes under an X server (xvfb-run),
// driven with xdotool through the welcome pages and the sign-in with the seeded account; the X server's picture of
// the window (xwd) matches the app's own rendering of it, and a second launch comes straight to the tab bar. Each step
// waits until the app has come to rest after a new frame (the display's state and last frame, which it writes into
// KM_DISPLAY_FRAMES), never for a fixed time, so a slow or busy machine only makes the run longer. A step may take
// what is left of CTest's limit for the program (pf::realTimeSafetyLimit): a step that never comes fails the test
// before that limit, naming the step, the display's last state and the frame it kept. Every process the test starts
// ends with it, however it ends (ChildProcess.h), and an X error in the test's own calls is a failure in words
// (XWindows.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "XWindows.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/KeptFiles.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/testing/Golden.h"

namespace {

using demo_tests::endGroup;
using demo_tests::runChild;
using demo_tests::startChild;
using demo_tests::waitExit;

constexpr int kScale = 2;
constexpr const char* kAccount = "13800000000";
constexpr const char* kPassword = "123456";

// Real time a process may take for one thing a test waits for (a start, a screen, an exit): a safety limit that only
// a fault reaches, not a timing assumption. What is left of the program's own limit; in a program run by hand, twice
// the tests' own (a sanitized app is one of many processes here).
double safetyLimit() {
    return pf::realTimeSafetyLimit(2 * pf::kRealTimeSafetyLimit);
}
// The same for an app's start up to its first window: a sanitized app starting on two cores that a full load shares
// may take minutes.
double firstWindowLimit() {
    return pf::realTimeSafetyLimit(240);
}

std::string slurp(const std::string& path) {
    return pf::FileUtil::readFile(path).value_or("");
}

// The step of a wait that looks again and again, never a wait of its own.
void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// Waits for a condition, looking again every 50 ms, for at most `seconds`.
bool waitFor(const std::function<bool()>& condition, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        pause(0.05);
    }
    return true;
}

uint32_t be32(const std::string& s, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// An xwd file of a 24-bit TrueColor window as a picture; null for anything else.
std::shared_ptr<const pf::UIImage> readXwd(const std::string& bytes) {
    if (bytes.size() < 100) {
        return nullptr;
    }
    uint32_t headerSize = be32(bytes, 0), width = be32(bytes, 16), height = be32(bytes, 20);
    uint32_t byteOrder = be32(bytes, 28), bitsPerPixel = be32(bytes, 44), bytesPerLine = be32(bytes, 48);
    uint32_t ncolors = be32(bytes, 76);
    std::size_t start = std::size_t(headerSize) + std::size_t(ncolors) * 12;
    if (bitsPerPixel != 32 || width == 0 || height == 0 || start + std::size_t(bytesPerLine) * height > bytes.size()) {
        return nullptr;
    }
    std::vector<uint8_t> pixels(std::size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p =
                reinterpret_cast<const unsigned char*>(bytes.data() + start + std::size_t(y) * bytesPerLine + x * 4);
            uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                                        : (uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
            uint8_t* o = &pixels[(std::size_t(y) * width + x) * 4];
            o[0] = v & 0xFF;         // blue
            o[1] = (v >> 8) & 0xFF;  // green
            o[2] = (v >> 16) & 0xFF; // red
            o[3] = 0xFF;
        }
    }
    auto image = pf::CGImage::adopt(int(width), int(height), std::move(pixels), false);
    return pf::UIImage::imageWithCGImage(image, 1);
}

// A PNG's bytes as a picture; null for none.
std::shared_ptr<const pf::UIImage> pngImage(const std::string& bytes) {
    return bytes.empty() ? nullptr : pf::UIImage::imageWithData(pf::Data::create(bytes), 1);
}

// Rows [top, bottom) of a picture's columns [0, width), opaque.
std::shared_ptr<const pf::UIImage> strip(const pf::UIImage& image, int top, int bottom, int width) {
    auto cg = image.CGImage();
    if (!cg || bottom > cg->height() || top >= bottom || width > cg->width()) {
        return nullptr;
    }
    std::vector<uint8_t> pixels(std::size_t(width) * (bottom - top) * 4);
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t v = cg->pixel(x, y);
            uint8_t* o = &pixels[(std::size_t(y - top) * width + x) * 4];
            o[0] = v & 0xFF;
            o[1] = (v >> 8) & 0xFF;
            o[2] = (v >> 16) & 0xFF;
            o[3] = 0xFF;
        }
    }
    return pf::UIImage::imageWithCGImage(pf::CGImage::adopt(width, bottom - top, std::move(pixels), false), 1);
}

struct EndToEnd : ::testing::Test {
    std::string dir;
    std::string home, frames, info;
    pid_t server = -1;
    std::vector<std::string> keys;
    std::string lastCheck;
    bool failed = false;
    pid_t running = -1; // the app launched last, until it has ended
    std::string stepName = "start"; // the step under way

    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/km_e2e_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        home = dir + "/home";
        frames = dir + "/frames";
        info = dir + "/servers.info";
        ASSERT_TRUE(pf::FileUtil::createDirectories(home));
        ASSERT_TRUE(pf::FileUtil::createDirectories(frames));
        server = startChild({KM_DEMO_SERVER_PATH, info});
        ASSERT_GT(server, 0);
        // The Info keys, once written whole.
        waitFor([&] { return !slurp(info).empty() && slurp(info).back() == '\n'; }, safetyLimit());
        std::istringstream lines(slurp(info));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("KM_INFO_", 0) == 0) {
                keys.push_back(line);
            }
        }
        ASSERT_FALSE(keys.empty()) << "demo_server wrote no Info keys";
    }
    void TearDown() override {
        endGroup(running);
        if (server > 0) {
            ::kill(server, SIGTERM);
            // A fixed limit: the program's own may be spent once a step has hung.
            int status = waitExit(server, pf::kRealTimeSafetyLimit);
            if (status < 0) {
                endGroup(server);
            }
            EXPECT_EQ(status, 0) << "demo_server did not end as asked";
        }
        if (!failed && !HasFailure()) {
            pf::FileUtil::remove(dir);
        }
    }

    pid_t launch() {
        std::vector<std::string> env = keys;
        env.push_back("HOME=" + home);
        env.push_back("KM_RESOURCES_DIR=" KM_APP_BUNDLE_DIR);
        env.push_back("KM_DISPLAY_FRAMES=" + frames);
        env.push_back("MESA_SHADER_CACHE_DISABLE=true");
        running = startChild({KM_APP_PATH, "--scale", std::to_string(kScale)}, env);
        return running;
    }
    // The app's window, once it shows; 0 when none did.
    unsigned long windowOf(pid_t app) {
        unsigned long window = 0;
        std::string error;
        int ended = -1; // the app's exit status, had it ended before it showed a window
        waitFor(
            [&] {
                int status = 0;
                if (::waitpid(app, &status, WNOHANG) == app) {
                    ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    running = -1;
                    return true;
                }
                std::vector<unsigned long> windows;
                if (!demo_tests::windowsOf(app, &windows, &error) || windows.empty()) {
                    return false;
                }
                window = windows.front();
                return true;
            },
            firstWindowLimit());
        if (ended >= 0) {
            stalled("the app ended before it showed a window, with status " + std::to_string(ended));
        } else if (!window) {
            stalled("no window of the app" + (error.empty() ? std::string() : ": " + error));
        }
        return window;
    }
    // The display's state file: "<frames presented> rest|busy".
    struct State {
        std::uint64_t frames = 0;
        bool rest = false;
        bool operator==(const State&) const = default;
    };
    State state() {
        State st;
        std::istringstream in(slurp(frames + "/state"));
        std::string word;
        if (in >> st.frames >> word) {
            st.rest = word == "rest";
        }
        return st;
    }
    // Waits until the app has come to rest after more than `after` frames (nothing left to draw, handle or load, no
    // step of an animation due). The resting frame's count and picture (read between two equal readings of the
    // state, so that no later frame replaced it meanwhile) in `shown` and `picture`. False after `seconds`.
    bool waitForRest(std::uint64_t after, double seconds, std::string* picture = nullptr, State* shown = nullptr) {
        return waitFor(
            [&] {
                State before = state();
                if (!before.rest || before.frames <= after) {
                    return false;
                }
                std::string bytes = slurp(frames + "/frame.png");
                if (!(state() == before) || bytes.empty()) {
                    return false;
                }
                if (picture) {
                    *picture = std::move(bytes);
                }
                if (shown) {
                    *shown = before;
                }
                return true;
            },
            seconds);
    }
    // The test fails at the step under way, with the display's last state and its last frame kept.
    void stalled(const std::string& what) {
        const std::string frame = keep("failed-" + stepName, true);
        failed = true;
        const std::string said = slurp(frames + "/state");
        ADD_FAILURE() << what << " (step \"" << stepName
                      << "\"; the display's last state: " << (said.empty() ? "none\n" : said)
                      << "its last frame: " << (frame.empty() ? "none" : frame) << ")";
    }
    // Waits until the app rests, after more than `after` frames, on a frame that `shows` accepts (any frame when
    // there is no `shows`); false after `seconds`.
    bool waitForRestOn(std::uint64_t after, double seconds, const std::function<bool(const std::string&)>& shows) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        State shown{after};
        std::string picture;
        while (waitForRest(shown.frames, std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count(),
                           &picture, &shown)) {
            if (!shows || shows(picture)) {
                return true;
            }
        }
        return false;
    }
    // A step: what it does, then the new screen it brings (one that `shows` accepts, when given), once the app has
    // come to rest with it. A step whose screen never comes fails the test with the frame it saw kept. False when the
    // step failed.
    bool step(const std::string& name, const std::function<void()>& action,
              const std::function<bool(const std::string&)>& shows = {}) {
        stepName = name;
        std::uint64_t before = state().frames;
        action();
        if (failed || HasFatalFailure()) {
            return false;
        }
        if (!waitForRestOn(before, safetyLimit(), shows)) {
            stalled("the screen after \"" + name + "\" never came");
        }
        return !failed;
    }
    // xdotool with the arguments; a failure of its own fails the test with what it said.
    bool xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string said;
        int status = runChild(argv, safetyLimit(), &said);
        if (status != 0) {
            stalled("xdotool " + args.front() + " " +
                    (status < 0 ? std::string("did not end") : "ended with status " + std::to_string(status)) +
                    (said.empty() ? "" : ": " + said));
        }
        return status == 0;
    }
    // A finger at a point of the screen (in points).
    void tap(unsigned long window, int x, int y) {
        xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x * kScale),
                 std::to_string(y * kScale), "click", "1"});
    }
    void swipeLeft(unsigned long window) {
        std::vector<std::string> args{"mousemove", "--window", std::to_string(window), "500", "600", "mousedown", "1"};
        for (int x = 460; x >= 200; x -= 40) {
            args.insert(args.end(), {"sleep", "0.01", "mousemove", "--window", std::to_string(window),
                                     std::to_string(x), "600"});
        }
        args.insert(args.end(), {"mouseup", "1"});
        xdotool(args);
    }
    void type(const std::string& text) { xdotool({"type", "--delay", "40", text}); }
    // Keeps the app's last frame as "e2e-<name>.png" in the KM_UI_SHOTS folder when there is one; that of a failed
    // step also without it, in the folder failed tests keep their files in (the test's own folder lies in the run's
    // temporary one). The kept file's path; empty when none was kept.
    std::string keep(std::string name, bool failure = false) {
        const char* shots = std::getenv("KM_UI_SHOTS");
        const std::string folder = shots && *shots ? shots : failure ? pf::keptFilesFolder() : "";
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::string path = folder + "/e2e-" + name + ".png";
        return !folder.empty() && pf::FileUtil::copy(frames + "/frame.png", path) ? path : "";
    }
    // Whether a frame shows the tab bar: its strip as the home screen's golden shows it, the home and camera tabs (the
    // third may carry a badge of unread messages), above the selected tab's underline.
    bool tabBarShows(const std::string& picture) {
        auto golden = pngImage(slurp(KM_SOURCE_DIR "/feed/tests/goldens/home_following_uploads@2.png"));
        auto now = pngImage(picture);
        if (!golden || !now) {
            lastCheck = golden ? "no frame" : "no golden";
            return false;
        }
        auto a = strip(*golden, 519 * kScale, 564 * kScale, 200 * kScale);
        auto b = strip(*now, 519 * kScale, 564 * kScale, 200 * kScale);
        if (!a || !b) {
            lastCheck = "no strip";
            return false;
        }
        auto c = pf::Golden::compare(*a, *b);
        lastCheck = std::to_string(c.offPixels) + " of " + std::to_string(c.pixels) + " pixels off, at most " +
                    std::to_string(c.largestOff) + (c.sameSize ? "" : ", not the same size");
        return c.matches();
    }
    // The welcome page a frame shows, by the white one of its page control's four dots (-1 when none is white).
    static int welcomePage(const std::string& picture) {
        auto image = pngImage(picture);
        auto cg = image ? image->CGImage() : nullptr;
        for (int page = 0; cg && page < 4; ++page) {
            const int x = static_cast<int>((135.5 + 16 * page) * kScale), y = 548 * kScale;
            if (x < cg->width() && y < cg->height() && (cg->pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) {
                return page;
            }
        }
        return -1;
    }
    // Closes the app as a person does, through its window; the app ends with status 0.
    void close(unsigned long window, pid_t app) {
        stepName = "close";
        std::string error;
        if (!demo_tests::askToClose(window, &error)) {
            std::vector<unsigned long> windows;
            std::string more;
            demo_tests::windowsOf(app, &windows, &more);
            std::string shown;
            for (auto w : windows) {
                shown += " " + hex(w);
            }
            stalled("the close request to window " + hex(window) + " failed: " + error +
                    "; the app's windows now:" + (windows.empty() ? " none" : shown));
            return;
        }
        int status = waitExit(app, safetyLimit());
        if (status < 0) {
            stalled("the app did not end when its window was closed");
            return;
        }
        running = -1;
        EXPECT_EQ(status, 0) << "the app's exit status";
    }
};

TEST_F(EndToEnd, SignInThroughTheWindowThenStraightToTheTabBar) {
    pid_t app = launch();
    ASSERT_GT(app, 0);
    stepName = "first window";
    unsigned long window = windowOf(app);
    if (!window) {
        return;
    }
    // The keyboard's focus (no window manager gives it); typing later needs it, nothing else does.
    runChild({"xdotool", "windowfocus", std::to_string(window)}, safetyLimit());
    // The first welcome page, drawn and at rest.
    if (!step("first frame", [] {})) {
        return;
    }
    // The welcome pages: swiped to the last, each swipe done once the app rests on its page (a rest in the middle of
    // a swipe whose last events come late is not its end), then entered.
    for (int page = 1; page < 4; ++page) {
        if (!step(
                "swipe " + std::to_string(page), [&] { swipeLeft(window); },
                [&](const std::string& picture) { return welcomePage(picture) == page; })) {
            return;
        }
    }
    if (!step("welcome arrow", [&] { tap(window, 160, 387); })) {
        return;
    }
    // The boot screen's "Sign in", then the account and the password.
    if (!step("sign in", [&] { tap(window, 93, 503); })) {
        return;
    }
    // (The login screen may already edit the account when it comes: a tap there alone need not change the screen.)
    if (!step("account", [&] {
            tap(window, 177, 110);
            type(kAccount);
        })) {
        return;
    }
    if (!step("password", [&] {
            tap(window, 177, 163);
            type(kPassword);
        })) {
        return;
    }
    if (!step("login", [&] { tap(window, 160, 232); })) {
        return;
    }
    // The home guide shows over the tab bar (in the same pass) until it is touched once. The home comes once the
    // server has answered, which the login step need not have waited for: at each rest, a bare tab bar ends the
    // sign-in, anything else gets a touch where the guide is (on the login screen it does nothing) and the next
    // rest after it.
    stepName = "signed in";
    bool signedIn = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(safetyLimit());
         !signedIn && !failed && std::chrono::steady_clock::now() < end;) {
        std::string picture;
        State shown;
        if (!waitForRest(0, safetyLimit(), &picture, &shown)) {
            break;
        }
        signedIn = tabBarShows(picture);
        if (!signedIn) {
            tap(window, 160, 300);
            waitForRest(shown.frames, 10);
        }
    }
    if (!signedIn) {
        stalled("no tab bar after the sign-in: " + lastCheck);
        return;
    }
    keep("signed-in");

    // What the X server shows is what the app rendered: the picture of a frame the app still rests on after the X
    // server's picture was taken.
    stepName = "window picture";
    std::string xwd = dir + "/window.xwd";
    std::string picture;
    waitFor(
        [&] {
            State shown;
            picture.clear();
            if (!waitForRest(0, safetyLimit(), &picture, &shown)) {
                return true; // said below
            }
            std::string said;
            int status = runChild({"xwd", "-silent", "-id", std::to_string(window), "-out", xwd}, safetyLimit(), &said);
            if (status != 0) {
                stalled("xwd ended with status " + std::to_string(status) + ": " + said);
                return true;
            }
            if (state() == shown) {
                return true;
            }
            picture.clear();
            return false;
        },
        safetyLimit());
    if (failed) {
        return;
    }
    auto rendered = pngImage(picture);
    auto onScreen = readXwd(slurp(xwd));
    if (!rendered || !onScreen) {
        stalled(rendered ? "no picture of the window from the X server" : "no frame the app rests on");
        return;
    }
    auto c = pf::Golden::compare(*rendered, *onScreen);
    EXPECT_TRUE(c.matches()) << c.offPixels << " of " << c.pixels << " pixels off, at most " << c.largestOff
                             << (c.sameSize ? "" : ", not the same size: ") << rendered->size().width << "x"
                             << rendered->size().height << " against " << onScreen->size().width << "x"
                             << onScreen->size().height;

    close(window, app);
    if (failed) {
        return;
    }

    // The account was stored: the second launch comes straight to the tab bar.
    ::unlink((frames + "/frame.png").c_str());
    ::unlink((frames + "/state").c_str());
    app = launch();
    ASSERT_GT(app, 0);
    stepName = "second window";
    window = windowOf(app);
    if (!window) {
        return;
    }
    stepName = "second launch";
    if (!waitForRestOn(0, safetyLimit(), [&](const std::string& picture) { return tabBarShows(picture); })) {
        stalled("the second launch did not come to the tab bar: " + lastCheck);
        return;
    }
    keep("second-launch");
    close(window, app);
}

// The processes whose environment holds `entry` (NAME=VALUE), each as "pid: command line".
std::vector<std::string> processesWith(const std::string& entry, std::vector<pid_t>* pids = nullptr) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string nul(1, '\0');
        if ((nul + slurp("/proc/" + name + "/environ")).find(nul + entry + nul) == std::string::npos) {
            continue;
        }
        std::string command = slurp("/proc/" + name + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        found.push_back(name + ": " + command);
        if (pids) {
            pids->push_back(static_cast<pid_t>(std::atoi(name.c_str())));
        }
    }
    return found;
}

std::string executableOf(pid_t pid) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// The window test killed with SIGKILL in the middle of its run (as CTest's time-out or a person ends it) leaves
// nothing running: the app and demo_server it started end with it.
TEST(EndToEndKilled, LeavesNoProcessBehind) {
    std::random_device random;
    const std::string mark = "KM_E2E_RUN=" + std::to_string(::getpid()) + "-" + std::to_string(random());
    // The killed test's own folder (it has no tear-down) lies in one of this test's.
    char folder[] = "/tmp/km_e2e_killed_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string log = std::string(folder) + "/test.log";
    const pid_t test = startChild({executableOf(::getpid()),
                                   "--gtest_filter=EndToEnd.SignInThroughTheWindowThenStraightToTheTabBar"},
                                  {mark, "TMPDIR=" + std::string(folder)}, log);
    ASSERT_GT(test, 0);
    // Mid-run: its app shows a window, its demo_server runs.
    const std::string app = std::filesystem::weakly_canonical(KM_APP_PATH).string();
    const std::string server = std::filesystem::weakly_canonical(KM_DEMO_SERVER_PATH).string();
    bool midRun = waitFor(
        [&] {
            std::vector<pid_t> pids;
            processesWith(mark, &pids);
            bool appShows = false, serverRuns = false;
            for (pid_t pid : pids) {
                std::vector<unsigned long> windows;
                std::string error;
                appShows = appShows || (executableOf(pid) == app && demo_tests::windowsOf(pid, &windows, &error) &&
                                        !windows.empty());
                serverRuns = serverRuns || executableOf(pid) == server;
            }
            return appShows && serverRuns;
        },
        safetyLimit());
    ::kill(test, SIGKILL);
    EXPECT_EQ(waitExit(test, safetyLimit()), 128 + SIGKILL);
    ASSERT_TRUE(midRun) << "the test's app and demo_server never ran together; its output: " << slurp(log);
    std::vector<std::string> left;
    bool none = waitFor(
        [&] {
            left = processesWith(mark);
            return left.empty();
        },
        safetyLimit());
    std::string named;
    for (const auto& p : left) {
        named += "\n  " + p;
    }
    EXPECT_TRUE(none) << "left running after the test was killed:" << named;
    if (!none) {
        std::vector<pid_t> pids;
        processesWith(mark, &pids);
        for (pid_t pid : pids) {
            ::kill(pid, SIGKILL);
        }
    } else {
        pf::FileUtil::remove(folder);
    }
}

} // namespace
