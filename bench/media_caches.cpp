// The download caches beside the curl tool doing the same work in the same run, from a loopback FakeHttpServer in a
// process of its own (so its copies of the bodies do not count in our memory): 200 pictures of about 20 KB through
// the web cache facade (memory and disk empty, at most five downloads at a time, each made an image and written to
// the disk cache; a JPEG is decompressed when its pixels are first read, as at its first draw) against `curl --parallel
// --parallel-max 5` into files, and one 50 MB video through the video cache (streamed to a file and moved into the
// cache) against `curl` into a file, with our resident memory's growth during the video. Each side writes new files:
// our caches are emptied and curl's files removed before each run. curl's start-up (`curl --version`, the fastest of
// five before the runs and one before each picture run) is taken off its times. The pictures run seven times on each
// side, printed as the fastest run and the median, with the processor time each side and the server spent; the video's
// figure is the fastest of three. Run it on all cores and under `taskset -c 0,1`.
#include "app/globals/ZRGlobals.h"
#include "bench/BenchMain.h"
#include "bench/BenchRunLoop.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kImages = 200;
constexpr int kImageRuns = 7;
constexpr size_t kVideoBytes = 50ull * 1000 * 1000;

// One side's picture runs: wall-clock seconds, and the processor seconds of that side and of the server.
struct Runs {
    std::vector<double> seconds, cpu, serverCpu;
};

struct Results {
    double curlStart = 0;
    std::vector<double> curlStarts, curlStartCpus;
    Runs imagesOursRuns, imagesCurlRuns;   // curl's seconds and processor time with its start-up
    double imagesOurs = 0, imagesCurl = 0; // seconds, fastest run
    double imagesAnswered = 0;             // ours until the last answer, before the disk writes end
    double decodeAlone = 0;                // the 200 pictures decoded, nothing else, fastest run
    double videoOurs = 0, videoCurl = 0;
    size_t imageBytes = 0;
    long videoRssGrowthKiB = -1; // largest over the runs
    int imageFailures = 0, videoFailures = 0;
} gResults;

int gPort = 0;
pid_t gServer = 0;

double fastest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Processor seconds used so far by this process (all its threads).
double ownCpu() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor seconds used so far by the server's process, all its threads (the scheduler's count of each).
double serverCpu() {
    const std::string tasks = "/proc/" + std::to_string(gServer) + "/task";
    double total = 0;
    if (DIR* d = ::opendir(tasks.c_str())) {
        while (dirent* entry = ::readdir(d)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            unsigned long long ns = 0;
            if (stat >> ns) total += double(ns) * 1e-9;
        }
        ::closedir(d);
    }
    return total;
}

// Processor seconds used so far by the children this process has waited for (the shell and curl).
double childrenCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::string dir() {
    static std::string d = [] {
        char tmpl[] = "/tmp/bench_media_caches_XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    return d;
}

std::string url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(gPort) + path;
}

std::string imagePath(int k) {
    return "/img/" + std::to_string(k) + ".jpg";
}

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// A JPEG of about 20 KB: a gradient with noise, different for each k.
std::string picture(int k) {
    const int w = 224, h = 168;
    std::vector<std::uint8_t> pixels(size_t(w) * h * 4);
    uint64_t state = 0x9e3779b97f4a7c15ull + uint64_t(k);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            auto* p = &pixels[(size_t(y) * w + x) * 4];
            p[0] = std::uint8_t((x * 255 / w + (state & 15)) & 255);
            p[1] = std::uint8_t((y * 255 / h + ((state >> 8) & 15)) & 255);
            p[2] = std::uint8_t((k * 37 + ((state >> 16) & 15)) & 255);
            p[3] = 255;
        }
    }
    auto image = pf::UIImage::imageWithCGImage(pf::CGImage::adopt(w, h, std::move(pixels), false));
    auto data = pf::UIImageJPEGRepresentation(image, 0.9f);
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

// The server's process: serves the pictures and the video until its pipe closes.
[[noreturn]] void serve(int portPipe, int lifePipe) {
    {
        pf::FakeHttpServer::Options options;
        options.keepBodies = false;
        pf::FakeHttpServer server(options);
        for (int k = 0; k < kImages; ++k) {
            pf::FakeHttpServer::Response response;
            response.body = picture(k);
            response.headers.set("Content-Type", "image/jpeg");
            server.route(imagePath(k), response);
        }
        pf::FakeHttpServer::Response video;
        video.body.assign(kVideoBytes, '\0');
        for (size_t i = 0; i < kVideoBytes; i += 4096) {
            video.body[i] = char(i / 4096);
        }
        video.headers.set("Content-Type", "video/mp4");
        server.route("/video.mp4", video);
        int port = server.port();
        if (::write(portPipe, &port, sizeof port) != sizeof port) {
            std::_Exit(1);
        }
        ::close(portPipe);
        char byte;
        while (::read(lifePipe, &byte, 1) > 0) {
        }
    }
    std::_Exit(0);
}

// Runs the main run loop until the condition holds (or a minute passes).
bool runMainUntil(const std::function<bool()>& done, const std::function<void()>& each = {}) {
    return benchRunMainUntil(done, 60, each);
}

// Runs curl through the shell; the seconds it took.
double runCurl(const std::string& arguments) {
    const std::string command = "curl -s " + arguments + " >/dev/null 2>&1";
    auto t0 = Clock::now();
    int status = std::system(command.c_str());
    auto t1 = Clock::now();
    if (status != 0) {
        std::fprintf(stderr, "curl failed (%d): %s\n", status, command.substr(0, 200).c_str());
    }
    return seconds(t0, t1);
}

// Times curl's start-up once more (`curl --version`, through the shell as every run).
void measureCurlStart() {
    const double cpu = childrenCpu();
    gResults.curlStarts.push_back(runCurl("--version"));
    gResults.curlStartCpus.push_back(childrenCpu() - cpu);
    gResults.curlStart = fastest(gResults.curlStarts);
}

struct ImageCounter : MCWebImageManagerDelegate {
    int* finished;
    int* failed;
    ImageCounter(int* finished, int* failed) : finished(finished), failed(failed) {}
    void webImageManagerDidFinishWithImage(MCWebImageManager&, const std::shared_ptr<const pf::UIImage>&) override {
        ++*finished;
    }
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>&) override { ++*failed; }
};

struct VideoWaiter : MCWebVideoManagerDelegate {
    bool done = false, failed = false;
    void webVideoManagerDidFinishWithFileURL(MCWebVideoManager&, const std::shared_ptr<pf::URL>&) override {
        done = true;
    }
    void webVideoManagerDidFailWithError(MCWebVideoManager&, const std::shared_ptr<pf::Error>&) override {
        done = failed = true;
    }
};

struct ClearWaiter : MCWebCacheManagerDelegate {
    bool cleared = false;
    void webCacheManagerDidClearDisk(MCWebCacheManager&) override { cleared = true; }
};

// Empties both caches' disks and the picture memory.
void emptyCaches() {
    auto cache = MCWebCacheManager::sharedManager();
    auto waiter = std::make_shared<ClearWaiter>();
    cache->clearDiskWithDelegate(waiter);
    cache->clearMemory();
    runMainUntil([&] { return waiter->cleared; });
}

void ImagesOurs(benchmark::State& state) {
    auto cache = MCWebCacheManager::sharedManager();
    double best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        emptyCaches();
        int finished = 0, failed = 0;
        std::vector<std::shared_ptr<ImageCounter>> delegates;
        for (int k = 0; k < kImages; ++k) {
            delegates.push_back(std::make_shared<ImageCounter>(&finished, &failed));
        }
        state.ResumeTiming();
        const double cpu = ownCpu(), server = serverCpu();
        auto t0 = Clock::now();
        for (int k = 0; k < kImages; ++k) {
            cache->loadImageWithURLString(url(imagePath(k)), delegates[size_t(k)]);
        }
        runMainUntil([&] { return finished + failed == kImages; });
        const double answered = seconds(t0, Clock::now());
        // The files are on disk once the write thread has done what it was given (each written atomically: a
        // temporary file renamed into place).
        cache->backgroundThread()->perform([] {}, true);
        double t = seconds(t0, Clock::now());
        gResults.imagesOursRuns.seconds.push_back(t);
        gResults.imagesOursRuns.cpu.push_back(ownCpu() - cpu);
        gResults.imagesOursRuns.serverCpu.push_back(serverCpu() - server);
        state.SetIterationTime(t);
        best = std::min(best, t);
        gResults.imagesAnswered = gResults.imagesAnswered > 0 ? std::min(gResults.imagesAnswered, answered) : answered;
        gResults.imageFailures += failed;
    }
    gResults.imagesOurs = best;
}

void ImagesCurl(benchmark::State& state) {
    std::string arguments = "--parallel --parallel-max 5";
    for (int k = 0; k < kImages; ++k) {
        arguments += " -o " + dir() + "/curl_img_" + std::to_string(k) + ".jpg " + url(imagePath(k));
    }
    for (auto _ : state) {
        state.PauseTiming();
        measureCurlStart();
        // Into an empty folder, as ours writes into an emptied cache: new files, not old ones cut short.
        for (int k = 0; k < kImages; ++k) {
            ::unlink((dir() + "/curl_img_" + std::to_string(k) + ".jpg").c_str());
        }
        state.ResumeTiming();
        const double cpu = childrenCpu(), server = serverCpu();
        const double raw = runCurl(arguments);
        gResults.imagesCurlRuns.seconds.push_back(raw);
        gResults.imagesCurlRuns.cpu.push_back(childrenCpu() - cpu);
        gResults.imagesCurlRuns.serverCpu.push_back(serverCpu() - server);
        state.SetIterationTime(std::max(0.0, raw - gResults.curlStart));
    }
    // Each run less the fastest start-up seen, the same for every run.
    double best = 1e9;
    for (double raw : gResults.imagesCurlRuns.seconds)
        best = std::min(best, std::max(0.0, raw - gResults.curlStart));
    gResults.imagesCurl = best;
    for (int k = 0; k < kImages; ++k) {
        auto bytes = pf::FileUtil::readFile(dir() + "/curl_img_" + std::to_string(k) + ".jpg");
        gResults.imageBytes += bytes ? bytes->size() : 0;
    }
}

// The pictures' decompression alone, as their first draw does it (from the bytes curl wrote, already in memory), on
// one thread per processor this process may use: the work the downloads leave to the pictures' first use.
void DecodeAlone(benchmark::State& state) {
    std::vector<std::string> pictures;
    for (int k = 0; k < kImages; ++k) {
        auto bytes = pf::FileUtil::readFile(dir() + "/curl_img_" + std::to_string(k) + ".jpg");
        benchRequire(bytes && !bytes->empty(), "curl's pictures to decode");
        pictures.push_back(std::move(*bytes));
    }
    const int threads = pf::Thread::availableProcessorCount();
    double best = 1e9;
    for (auto _ : state) {
        std::atomic<int> next{0}, failed{0};
        std::vector<std::shared_ptr<const pf::UIImage>> images(pictures.size());
        auto t0 = Clock::now();
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&] {
                for (int k = next++; k < kImages; k = next++) {
                    const std::string& bytes = pictures[size_t(k)];
                    images[size_t(k)] =
                        pf::UIImage::imageWithData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                    if (!images[size_t(k)] || !images[size_t(k)]->CGImage()->pixels()) ++failed;
                }
            });
        }
        for (auto& worker : workers) {
            worker.join();
        }
        double t = seconds(t0, Clock::now());
        benchRequire(failed == 0, "decodable pictures");
        state.SetIterationTime(t);
        best = std::min(best, t);
    }
    gResults.decodeAlone = best;
}

void VideoOurs(benchmark::State& state) {
    auto cache = MCWebCacheManager::sharedManager();
    double best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        emptyCaches();
        auto waiter = std::make_shared<VideoWaiter>();
        const long before = residentKiB();
        long peak = before;
        state.ResumeTiming();
        auto t0 = Clock::now();
        cache->loadVideoWithURLString(url("/video.mp4"), waiter);
        // Sampled every 2 ms at most: reading /proc costs the main thread more than the answers do.
        auto sampled = Clock::now();
        runMainUntil([&] { return waiter->done; },
                     [&] {
                         if (Clock::now() - sampled >= std::chrono::milliseconds(2)) {
                             sampled = Clock::now();
                             peak = std::max(peak, residentKiB());
                         }
                     });
        peak = std::max(peak, residentKiB());
        double t = seconds(t0, Clock::now());
        state.SetIterationTime(t);
        best = std::min(best, t);
        gResults.videoRssGrowthKiB = std::max(gResults.videoRssGrowthKiB, peak - before);
        gResults.videoFailures += waiter->failed ? 1 : 0;
    }
    gResults.videoOurs = best;
}

void VideoCurl(benchmark::State& state) {
    double best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink((dir() + "/curl_video.mp4").c_str());
        state.ResumeTiming();
        double t = std::max(0.0, runCurl("-o " + dir() + "/curl_video.mp4 " + url("/video.mp4")) - gResults.curlStart);
        state.SetIterationTime(t);
        best = std::min(best, t);
    }
    gResults.videoCurl = best;
}

// One picture at a time: the latency of a whole load (download, decode, answer on the main thread).
void ImageLatency(benchmark::State& state) {
    auto cache = MCWebCacheManager::sharedManager();
    emptyCaches();
    int k = 0;
    for (auto _ : state) {
        int finished = 0, failed = 0;
        auto delegate = std::make_shared<ImageCounter>(&finished, &failed);
        const std::string URLString = url(imagePath(k % kImages)) + "?latency=" + std::to_string(k);
        ++k;
        auto t0 = Clock::now();
        cache->loadImageWithURLString(URLString, delegate);
        runMainUntil([&] { return finished + failed == 1; });
        state.SetIterationTime(seconds(t0, Clock::now()));
    }
}

BENCHMARK(ImageLatency)
    ->Name("MCWebCacheManager/one_image_latency")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ImagesOurs)
    ->Name("MCWebCacheManager/200_images_20KB")
    ->Iterations(kImageRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ImagesCurl)
    ->Name("curl/200_images_parallel_5")
    ->Iterations(kImageRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeAlone)
    ->Name("decode/200_images_alone")
    ->Iterations(kImageRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(VideoOurs)
    ->Name("MCWebCacheManager/video_50MB")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(VideoCurl)->Name("curl/video_50MB")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Throughput of ours as a share of curl's (curl's time over ours).
double share(double ours, double curl) {
    return ours > 0 ? curl / ours : 0;
}

} // namespace

int main(int argc, char** argv) {
    // The server's process first, before any thread starts.
    int portPipe[2], lifePipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(lifePipe) != 0) {
        return 1;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(portPipe[0]);
        ::close(lifePipe[1]);
        serve(portPipe[1], lifePipe[0]);
    }
    gServer = child;
    ::close(portPipe[1]);
    ::close(lifePipe[0]);
    if (::read(portPipe[0], &gPort, sizeof gPort) != sizeof gPort) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    ::close(portPipe[0]);

    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    pf::unsetProxyEnvironment();
    pf::Thread::setMainThread();
    // The main run loop waits for its answers rather than finding its mode empty and returning at once.
    auto keepAlive = pf::Timer::create(DBL_MAX, DBL_MAX, true, [](pf::Timer&) {});
    pf::RunLoop::main()->addTimer(keepAlive, pf::kRunLoopCommonModes);
    pf::Paths::setHome(dir());
    ZRSetUpGlobals();
    MCWebCacheManager::sharedManager();
    for (int i = 0; i < 5; ++i) {
        measureCurlStart();
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double mb = 1e6;
    std::printf("\n%d cores; curl start-up %.3f s (fastest of %zu, median %.3f) taken off each curl run\n",
                benchCpuCount(), gResults.curlStart, gResults.curlStarts.size(), benchMedian(gResults.curlStarts));
    if (gResults.imagesOurs > 0 && gResults.imagesCurl > 0) {
        std::printf("200 images (%.1f KB on average): ours %.3f s (%.1f MB/s), curl %.3f s (%.1f MB/s); ours %.2f x "
                    "curl's throughput (target >= 0.7); %d failed loads\n",
                    double(gResults.imageBytes) / kImages / 1000, gResults.imagesOurs,
                    double(gResults.imageBytes) / mb / std::max(gResults.imagesOurs, 1e-9), gResults.imagesCurl,
                    double(gResults.imageBytes) / mb / std::max(gResults.imagesCurl, 1e-9),
                    share(gResults.imagesOurs, gResults.imagesCurl), gResults.imageFailures);
        std::printf("200 images until the last answer (disk writes still going): ours %.3f s, %.2f x curl's "
                    "throughput\n",
                    gResults.imagesAnswered, share(gResults.imagesAnswered, gResults.imagesCurl));
        const Runs& ours = gResults.imagesOursRuns;
        const Runs& curl = gResults.imagesCurlRuns;
        const double oursMedian = benchMedian(ours.seconds);
        const double curlMedian = std::max(0.0, benchMedian(curl.seconds) - gResults.curlStart);
        std::printf("200 images, medians of %zu runs: ours %.3f s, curl %.3f s; ours %.2f x curl's throughput; "
                    "fastest to slowest run: ours %.3f-%.3f s, curl %.3f-%.3f s\n",
                    ours.seconds.size(), oursMedian, curlMedian, share(oursMedian, curlMedian), fastest(ours.seconds),
                    *std::max_element(ours.seconds.begin(), ours.seconds.end()),
                    std::max(0.0, fastest(curl.seconds) - gResults.curlStart),
                    std::max(0.0, *std::max_element(curl.seconds.begin(), curl.seconds.end()) - gResults.curlStart));
        if (gResults.decodeAlone > 0)
            std::printf("200 images decompressed alone (left to their first draw), %d at a time: %.3f s (fastest of "
                        "%d), %.0f%% of ours\n",
                        pf::Thread::availableProcessorCount(), gResults.decodeAlone, kImageRuns,
                        100 * gResults.decodeAlone / gResults.imagesOurs);
        std::printf("200 images, processor time per run (medians): ours %.1f ms, curl %.1f ms less %.1f ms of its "
                    "start-up; the server %.1f ms serving ours, %.1f ms serving curl\n",
                    benchMedian(ours.cpu) * 1e3, benchMedian(curl.cpu) * 1e3, benchMedian(gResults.curlStartCpus) * 1e3,
                    benchMedian(ours.serverCpu) * 1e3, benchMedian(curl.serverCpu) * 1e3);
    }
    if (gResults.videoOurs > 0 && gResults.videoCurl > 0) {
        std::printf("Video 50 MB: ours %.3f s (%.1f MB/s), curl %.3f s (%.1f MB/s); ours %.2f x curl's throughput "
                    "(target >= 0.8); resident memory grew %.2f MiB at most (target <= 2); %d failed loads\n",
                    gResults.videoOurs, double(kVideoBytes) / mb / std::max(gResults.videoOurs, 1e-9),
                    gResults.videoCurl, double(kVideoBytes) / mb / std::max(gResults.videoCurl, 1e-9),
                    share(gResults.videoOurs, gResults.videoCurl), double(gResults.videoRssGrowthKiB) / 1024,
                    gResults.videoFailures);
    }

    ::close(lifePipe[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string cleanup = "rm -rf " + dir();
    if (std::system(cleanup.c_str()) != 0) {
        std::printf("could not remove %s\n", dir().c_str());
    }
    return 0;
}
