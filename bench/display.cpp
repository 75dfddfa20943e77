// The desktop window (platform/ui/display), under an X server (xvfb-run; no GPU here, so every time is set beside the
// same run's floor):
// - input to picture: a pointer event pushed into SDL's queue drags a list of 200 two-line rows (Latin and CJK) at
//   scale 2; from the push to the presented frame, median and 99th percentile, with the render (Renderer) and the
//   present (texture update, copy, present) apart. Targets: the rest (event handling, touch delivery, layout,
//   copying) at most 2 ms median; the whole at most 33 ms median.
// - present beside SDL alone: the same texture update and present of a 640 x 1136 picture by SDL alone. Target: ours
//   at most 1.2 x.
// - idle: 10 s of real time with nothing changing. Target: at most 1 % of a core.
//   xvfb-run -a -s "-screen 0 1280x1400x24" build/bench/bench/bench_display
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/display/DesktopDisplay.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

const char* kNames[] = {"Ann", "Bo", "Cai", "Demo", "林小雨", "Eve", "周杰", "Finn"};
const char* kTitles[] = {"Morning sea",        "今天的视频真好看",        "Dance tonight with friends",
                         "一起跳舞吧，朋友们", "Amazing music video #42", "City lights at night"};

class Rows : public pf::UITableViewDataSource {
public:
    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return 200; }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = pf::UITableViewCell::create(pf::UITableViewCellStyleSubtitle, "row");
        }
        long row = path.row;
        cell->textLabel()->setText(kNames[row % 8]);
        cell->detailTextLabel()->setText(std::string(kTitles[row % 6]) + " · " + std::to_string(row));
        return cell;
    }
};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

double processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void pushMouse(Uint32 type, Uint32 window, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = window;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// One pass of the main loop (the display's observer handles the queue and presents).
void pass() {
    pf::RunLoop::main()->runMode(pf::kDefaultRunLoopMode, pf::kDistantPast, false);
}

// The present of a 640 x 1136 picture by SDL alone: texture update, copy, present (milliseconds, each).
std::vector<double> sdlFloor(int rounds) {
    std::vector<double> times;
    SDL_Window* window = SDL_CreateWindow("floor", 0, 0, 640, 1136, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 1136);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    std::vector<uint32_t> pixels(640 * 1136);
    for (int i = 0; i < rounds; ++i) {
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u | uint32_t(i * 2654435761u >> 8));
        double t0 = now();
        void* dst = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &dst, &pitch) == 0) {
            std::memcpy(dst, pixels.data(), pixels.size() * 4);
            SDL_UnlockTexture(texture);
        }
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        times.push_back((now() - t0) * 1000);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return times;
}

} // namespace

int main() {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    pf::TextMeasurer::setShared(pf::PangoTextMeasurer::create());
    auto window = pf::UIWindow::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
    window->setBackgroundColor(pf::UIColor::whiteColor());
    auto table = pf::UITableView::create(pf::CGRectMake(0, 20, 320, 548), pf::UITableViewStylePlain);
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    window->addSubview(table);
    window->makeKeyAndVisible();

    pf::DesktopDisplay::Options options;
    options.scale = 2;
    std::string error;
    auto display = pf::DesktopDisplay::open(options, &error);
    if (!display) {
        std::fprintf(stderr, "bench_display: %s (run it under xvfb-run)\n", error.c_str());
        return 1;
    }
    display->attach();
    for (int i = 0; i < 5; ++i) {
        pass();
    }
    const Uint32 id = display->windowID();

    // ---- input to picture
    std::vector<double> whole, render, present, rest;
    const int kMoves = 240;
    int y = 1000;
    pushMouse(SDL_MOUSEBUTTONDOWN, id, 320, y);
    pass();
    pass();
    for (int i = 0; i < kMoves; ++i) {
        if (y < 200) {
            pushMouse(SDL_MOUSEBUTTONUP, id, 320, y);
            for (int k = 0; k < 5; ++k) {
                pass();
            }
            table->setContentOffset(pf::CGPointMake(0, table->contentOffset().y)); // no deceleration left over
            y = 1000;
            pushMouse(SDL_MOUSEBUTTONDOWN, id, 320, y);
            pass();
            pass();
        }
        y -= 24;
        auto frames = display->framesPresented();
        double t0 = now();
        pushMouse(SDL_MOUSEMOTION, id, 320, y);
        for (int k = 0; k < 10 && display->framesPresented() == frames; ++k) {
            pass();
        }
        double t = (now() - t0) * 1000;
        if (display->framesPresented() == frames) {
            continue;
        }
        whole.push_back(t);
        render.push_back(display->lastRenderSeconds() * 1000);
        present.push_back(display->lastPresentSeconds() * 1000);
        rest.push_back(t - render.back() - present.back());
    }
    pushMouse(SDL_MOUSEBUTTONUP, id, 320, y);
    for (int k = 0; k < 5; ++k) {
        pass();
    }
    std::printf("input to picture, scale 2, %zu frames (ms)   median    p99\n", whole.size());
    std::printf("  whole (target <= 33 median)             %7.2f %7.2f\n", percentile(whole, 0.5),
                percentile(whole, 0.99));
    std::printf("  render (Renderer)                       %7.2f %7.2f\n", percentile(render, 0.5),
                percentile(render, 0.99));
    std::printf("  present (update, copy, present)         %7.2f %7.2f\n", percentile(present, 0.5),
                percentile(present, 0.99));
    std::printf("  rest (target <= 2 median)               %7.2f %7.2f\n", percentile(rest, 0.5),
                percentile(rest, 0.99));

    // ---- present beside SDL alone
    auto floor = sdlFloor(200);
    double ours = percentile(present, 0.5), alone = percentile(floor, 0.5);
    std::printf("present of 640 x 1136 (ms, median): ours %.2f, SDL alone %.2f, ratio %.2f x (target <= 1.2)\n", ours,
                alone, alone > 0 ? ours / alone : 0);

    // ---- idle, once the list has come to rest (no frame for a second)
    for (auto last = display->framesPresented();;) {
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            pf::RunLoop::main()->stop();
        });
        pf::RunLoop::main()->runMode(pf::kDefaultRunLoopMode, pf::kDistantFuture, false);
        stopper.join();
        if (display->framesPresented() == last) {
            break;
        }
        last = display->framesPresented();
    }
    auto frames = display->framesPresented();
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        pf::RunLoop::main()->stop();
    });
    double cpu0 = processCpu(), t0 = now();
    pf::RunLoop::main()->runMode(pf::kDefaultRunLoopMode, pf::kDistantFuture, false);
    double cpu = processCpu() - cpu0, wall = now() - t0;
    stopper.join();
    std::printf("idle %.1f s: %.3f s of CPU, %.3f %% of a core (target <= 1), %llu frames\n", wall, cpu,
                100 * cpu / wall, static_cast<unsigned long long>(display->framesPresented() - frames));
    display.reset();
    return 0;
}
