// The app as a person uses it: demo_server and the program `app` run as processes under an X server (xvfb-run),
// driven with xdotool through the welcome pages and the sign-in with the seeded account; the X server's picture of
// the window (xwd) matches the app's own rendering of it, and a second launch comes straight to the tab bar. Each step
// waits until the app has come to rest after a new frame (the display's state and last frame, which it writes into
// KM_DISPLAY_FRAMES), never for a fixed time, so a slow or busy machine only makes the run longer; a step that never
// comes keeps the frame it saw.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/testing/Golden.h"

extern char** environ;

// Asks the window (its X id in decimal) to close, as a window manager's close button does (WindowClose.cpp).
bool askToClose(const std::string& window);

namespace {

constexpr int kScale = 2;
constexpr const char* kAccount = "13800000000";
constexpr const char* kPassword = "123456";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) {
            out += buf;
        }
        ::pclose(p);
    }
    return out;
}

bool sh(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Real time a process may take for what a test waits for (a start, an exit): a safety limit that only a fault
// reaches, not a timing assumption.
constexpr double kSafetyLimit = 120;

// The step of a wait that looks again and again, never a wait of its own.
void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    // The environment with each of extraEnv's names given its value (HOME above all: a second entry of a name would
    // not count, the program reads the first).
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : extraEnv) {
            replaced = replaced || nameOf(extra) == nameOf(entry);
        }
        if (!replaced) {
            env.push_back(std::move(entry));
        }
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    return pid;
}

// The exit status, or -1 when the process is still running after `seconds`.
int waitExit(pid_t pid, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        pause(0.05);
    }
    return -1;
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

    void SetUp() override {
        char tmpl[] = "/tmp/km_e2e_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        home = dir + "/home";
        frames = dir + "/frames";
        info = dir + "/servers.info";
        ASSERT_TRUE(pf::FileUtil::createDirectories(home));
        ASSERT_TRUE(pf::FileUtil::createDirectories(frames));
        server = spawn({KM_DEMO_SERVER_PATH, info}, {});
        ASSERT_GT(server, 0);
        // The Info keys, once written whole.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSafetyLimit);
        while (std::chrono::steady_clock::now() < end && (slurp(info).empty() || slurp(info).back() != '\n')) {
            pause(0.05);
        }
        std::istringstream lines(slurp(info));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("KM_INFO_", 0) == 0) {
                keys.push_back(line);
            }
        }
        ASSERT_FALSE(keys.empty()) << "demo_server wrote no Info keys";
    }
    void TearDown() override {
        if (running > 0) {
            ::kill(running, SIGKILL);
            waitExit(running, kSafetyLimit);
        }
        if (server > 0) {
            ::kill(server, SIGTERM);
            EXPECT_EQ(waitExit(server, kSafetyLimit), 0);
        }
        if (!failed && !HasFailure()) {
            sh("rm -rf '" + dir + "'");
        }
    }

    pid_t launch() {
        std::vector<std::string> env = keys;
        env.push_back("HOME=" + home);
        env.push_back("KM_RESOURCES_DIR=" KM_APP_BUNDLE_DIR);
        env.push_back("KM_DISPLAY_FRAMES=" + frames);
        env.push_back("MESA_SHADER_CACHE_DISABLE=true");
        running = spawn({KM_APP_PATH, "--scale", std::to_string(kScale)}, env);
        return running;
    }
    // The app's window, once it shows (up to 60 s). A search can end early with nothing: xdotool exits on an X error
    // when a window it is looking at goes away meanwhile (the former launch's, torn down by the server after that
    // process ended), so it is asked again.
    std::string windowOf(pid_t app) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            std::string id = capture("timeout 10 xdotool search --sync --onlyvisible --pid " + std::to_string(app) +
                                     " 2>/dev/null | head -n 1");
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
                id.pop_back();
            }
            if (!id.empty()) {
                return id;
            }
            pause(0.2);
        }
        return {};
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
    bool waitForRest(std::uint64_t after, double seconds = 90, std::string* picture = nullptr, State* shown = nullptr) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            State before = state();
            if (before.rest && before.frames > after) {
                std::string bytes = slurp(frames + "/frame.png");
                if (state() == before && !bytes.empty()) {
                    if (picture) {
                        *picture = std::move(bytes);
                    }
                    if (shown) {
                        *shown = before;
                    }
                    return true;
                }
            }
            pause(0.05);
        }
        return false;
    }
    // A step: what it does, then the new screen it brings, once the app has come to rest with it. A step whose screen
    // never comes fails the test with the frame it saw kept.
    void step(const std::string& name, const std::function<void()>& action) {
        std::uint64_t before = state().frames;
        action();
        bool came = waitForRest(before);
        if (!came) {
            keep("failed-" + name);
            failed = true;
        }
        EXPECT_TRUE(came) << "the screen after \"" << name << "\" never came (" << where(name) << ")";
    }
    // A finger at a point of the screen (in points).
    void tap(const std::string& window, int x, int y) {
        ASSERT_TRUE(sh("xdotool mousemove --window " + window + " " + std::to_string(x * kScale) + " " +
                       std::to_string(y * kScale) + " click 1"));
    }
    void swipeLeft(const std::string& window) {
        std::string cmd = "xdotool mousemove --window " + window + " 500 600 mousedown 1";
        for (int x = 460; x >= 200; x -= 40) {
            cmd += " sleep 0.01 mousemove --window " + window + " " + std::to_string(x) + " 600";
        }
        cmd += " mouseup 1";
        ASSERT_TRUE(sh(cmd));
    }
    void type(const std::string& text) { ASSERT_TRUE(sh("xdotool type --delay 40 '" + text + "'")); }
    // The app's last frame, kept in the KM_UI_SHOTS folder when there is one (the test's own folder is left in
    // place when the test fails).
    void keep(const std::string& name) {
        if (const char* shots = std::getenv("KM_UI_SHOTS"); shots && *shots) {
            sh("cp '" + frames + "/frame.png' '" + std::string(shots) + "/e2e-" + name + ".png'");
        }
    }
    std::string where(const std::string& name) {
        const char* shots = std::getenv("KM_UI_SHOTS");
        return shots && *shots ? "its last frame: " + std::string(shots) + "/e2e-failed-" + name + ".png"
                               : "its last frame: " + frames + "/frame.png";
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
    // Waits until the app rests on a frame that shows the tab bar.
    bool waitForTabBar(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        State shown;
        std::string picture;
        while (waitForRest(shown.frames, std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count(),
                           &picture, &shown)) {
            if (tabBarShows(picture)) {
                return true;
            }
        }
        return false;
    }
    void close(const std::string& window, pid_t app) {
        ASSERT_TRUE(askToClose(window));
        EXPECT_EQ(waitExit(app, kSafetyLimit), 0);
        running = -1;
    }
};

TEST_F(EndToEnd, SignInThroughTheWindowThenStraightToTheTabBar) {
    pid_t app = launch();
    ASSERT_GT(app, 0);
    std::string window = windowOf(app);
    ASSERT_FALSE(window.empty()) << "no window of the app";
    sh("xdotool windowfocus " + window);
    // The first welcome page, drawn and at rest.
    ASSERT_TRUE(waitForRest(0)) << "no first frame";
    // The welcome pages: swiped to the last, then entered.
    for (int page = 1; page < 4; ++page) {
        step("swipe " + std::to_string(page), [&] { swipeLeft(window); });
        if (failed) {
            return;
        }
    }
    step("welcome arrow", [&] { tap(window, 160, 387); });
    if (failed) {
        return;
    }
    // The boot screen's "Sign in", then the account and the password.
    step("sign in", [&] { tap(window, 93, 503); });
    if (failed) {
        return;
    }
    // (The login screen may already edit the account when it comes: a tap there alone need not change the screen.)
    step("account", [&] {
        tap(window, 177, 110);
        type(kAccount);
    });
    if (failed) {
        return;
    }
    step("password", [&] {
        tap(window, 177, 163);
        type(kPassword);
    });
    if (failed) {
        return;
    }
    step("login", [&] { tap(window, 160, 232); });
    // The home guide shows over the tab bar (in the same pass) until it is touched once. The home comes once the
    // server has answered, which the login step need not have waited for: at each rest, a bare tab bar ends the
    // sign-in, anything else gets a touch where the guide is (on the login screen it does nothing) and the next
    // rest after it.
    bool signedIn = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
         !signedIn && std::chrono::steady_clock::now() < end;) {
        std::string picture;
        State shown;
        if (!waitForRest(0, kSafetyLimit, &picture, &shown)) {
            break;
        }
        signedIn = tabBarShows(picture);
        if (!signedIn) {
            tap(window, 160, 300);
            waitForRest(shown.frames, 10);
        }
    }
    if (!signedIn) {
        keep("failed-signed-in");
        ADD_FAILURE() << "no tab bar after the sign-in: " << lastCheck << " (" << where("signed-in") << ")";
    }
    keep("signed-in");

    // What the X server shows is what the app rendered: the picture of a frame the app still rests on after the X
    // server's picture was taken.
    std::string xwd = dir + "/window.xwd";
    std::string picture;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSafetyLimit);
         std::chrono::steady_clock::now() < end;) {
        State shown;
        ASSERT_TRUE(waitForRest(0, kSafetyLimit, &picture, &shown));
        ASSERT_TRUE(sh("xwd -silent -id " + window + " -out '" + xwd + "'"));
        if (state() == shown) {
            break;
        }
        picture.clear();
    }
    auto rendered = pngImage(picture);
    auto onScreen = readXwd(slurp(xwd));
    ASSERT_TRUE(onScreen);
    ASSERT_TRUE(rendered);
    auto c = pf::Golden::compare(*rendered, *onScreen);
    EXPECT_TRUE(c.matches()) << c.offPixels << " of " << c.pixels << " pixels off, at most " << c.largestOff
                             << (c.sameSize ? "" : ", not the same size: ") << rendered->size().width << "x"
                             << rendered->size().height << " against " << onScreen->size().width << "x"
                             << onScreen->size().height;

    close(window, app);

    // The account was stored: the second launch comes straight to the tab bar.
    ::unlink((frames + "/frame.png").c_str());
    ::unlink((frames + "/state").c_str());
    app = launch();
    ASSERT_GT(app, 0);
    window = windowOf(app);
    ASSERT_FALSE(window.empty());
    if (!waitForTabBar(90)) {
        keep("failed-second-launch");
        ADD_FAILURE() << "the second launch did not come to the tab bar: " << lastCheck << " ("
                      << where("second-launch") << ")";
    }
    keep("second-launch");
    close(window, app);
}

} // namespace
