// HTTP client throughput against a loopback FakeHttpServer, beside libcurl doing the same work in the same run:
// a multipart upload of a 256 MiB file, 2,000 GETs on one keep-alive connection, and 50 MiB downloads over
// keep-alive into memory and to a delegate that drops the data.
#include "http/HTFormDataRequest.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Paths.h"
#include "platform/net/URL.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/ProxyEnvironment.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each BM_ function sends its load through HTRequest or libcurl and reports a rate to the
// benchmark library. A thin wrapper passes the function to timed, which clocks the whole call and
// stores the rate in gResults, so main can print ours-to-curl ratios once all runs are over. On
// our side, runToEnd starts a request and turns the run loop until a Waiter delegate reports the
// outcome. The upload file, server and temp directory are function-local statics, built on first
// use, so main touches them before any benchmark to keep their cost out of the timings.
constexpr size_t kUploadBytes = 256ull * 1024 * 1024;
constexpr int kGets = 2000;
constexpr size_t kDownloadBytes = 50ull * 1024 * 1024;
constexpr int kDownloads = 4;

// Written while the benchmarks run and read by main afterwards. A benchmark left out by a
// command-line filter keeps its 0, which the ratio code treats as no result.
struct Results {
    double oursUpload = 0, curlUpload = 0;                                   // bytes per second
    double oursGets = 0, curlGets = 0;                                       // requests per second
    double oursMemory = 0, curlMemory = 0, oursDropped = 0, curlDropped = 0; // bytes per second
    long oursUploadPeakKiB = 0;
} gResults;

pf::FakeHttpServer& server() {
    // Held by pointer and never deleted, so no destructor runs for it during static destruction at
    // exit.
    static pf::FakeHttpServer* s = [] {
        pf::FakeHttpServer::Options o;
        // The server shares this process with the client, so upload bodies kept in memory would
        // count toward the peak RSS measured in BM_HTFormDataUpload.
        o.keepBodies = false; // count upload bytes only
        auto* srv = new pf::FakeHttpServer(o);
        srv->setDefaultHandler([](const pf::FakeHttpServer::Request& r) {
            if (r.path == "/big") {
                // Made on the first download only, so it weighs on no other measurement.
                static const std::string big(kDownloadBytes, 'd');
                return pf::FakeHttpServer::Response::text(200, big);
            }
            return pf::FakeHttpServer::Response::text(200, r.method == "POST" ? std::to_string(r.bodySize) : "pong");
        });
        return srv;
    }();
    return *s;
}

std::string tempDir() {
    static std::string dir = [] {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/bench_http_XXXXXX";
        std::string d = ::mkdtemp(tmpl);
        // Runs in the same one-time initialiser as the directory's creation, so the home path is
        // set before any caller can use the directory.
        pf::Paths::setHome(d);
        return d;
    }();
    return dir;
}

const std::string& uploadFile() {
    static std::string path = [] {
        std::string p = tempDir() + "/video.mp4";
        std::ofstream out(p, std::ios::binary);
        // One 1 MiB block is written 256 times to reach kUploadBytes. The loop below stops at
        // exactly that size only because the block length divides it evenly; another block size
        // could overshoot.
        std::vector<char> block(1 << 20);
        // i * 131 alone would repeat every 256 bytes in its low byte; xoring in i >> 7 stretches
        // the period to 32 KiB. For i = 128, 16768 ^ 1 = 16769, whose low byte is 0x81.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 131) ^ (i >> 7));
        for (size_t written = 0; written < kUploadBytes; written += block.size())
            out.write(block.data(), block.size());
        // The stream closes as the lambda returns, so the file is fully flushed before a caller
        // gets its path.
        return p;
    }();
    return path;
}

// Reads the resident-set high-water mark of the whole process, server included. The line looks
// like "VmHWM:   51200 kB": atol starts after the six-character label, skips the blanks and stops
// at the unit, giving 51200. Returns -1 when the line isn't found.
long peakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Writing 5 to clear_refs makes Linux drop the high-water mark to the current resident size, so a
// later peakRssKiB reports only what was reached since this call.
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Both outcomes set done, since runToEnd loops until it is true; ok tells them apart. Nothing
// resets the flags, so each request needs a new Waiter.
class Waiter : public HTRequestDelegate {
public:
    bool done = false;
    bool ok = false;
    void requestFinished(HTRequest&) override { done = ok = true; }
    void requestFailed(HTRequest&) override { done = true; }
};

// Starts the request on the shared queue and runs the main run loop until it reports.
bool runToEnd(const std::shared_ptr<HTRequest>& r, const std::shared_ptr<Waiter>& w) {
    // The delegate is attached before the start so that even an immediate failure is reported to
    // it.
    r->setDelegate(w);
    r->startAsynchronous();
    // Each pass waits at most one second before done is checked again. That is a limit per pass,
    // not a timeout for the request.
    auto loop = pf::RunLoop::current();
    while (!w->done)
        loop->runMode(pf::kDefaultRunLoopMode, pf::Clock::currentTime() + 1.0);
    return w->ok;
}

void BM_HTFormDataUpload(benchmark::State& state) {
    const std::string& file = uploadFile();
    // Comes after uploadFile so that making the file can't raise the peak, and before the loop so
    // that the figure covers every iteration.
    resetPeakRss();
    for (auto _ : state) {
        auto r = HTFormDataRequest::requestWithURL(pf::URL::create(server().url("/upload")));
        r->addRequestHeader("User-Agent", "bench");
        r->addPostValue("token", "token");
        r->addPostValue("key", "video.mp4");
        r->addFile(file, "file");
        auto w = std::make_shared<Waiter>();
        if (!runToEnd(r, w) || r->responseStatusCode() != 200) state.SkipWithError("upload failed");
    }
    gResults.oursUploadPeakKiB = peakRssKiB();
    // With 3 iterations this is 3 * 268435456 = 805306368 bytes, which the library divides by
    // elapsed time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUploadBytes));
    state.counters["peak_rss_MiB"] = static_cast<double>(gResults.oursUploadPeakKiB) / 1024.0;
}

void BM_CurlUpload(benchmark::State& state) {
    const std::string& file = uploadFile();
    for (auto _ : state) {
        CURL* c = curl_easy_init();
        // Same fields in the same order as BM_HTFormDataUpload, so both clients send a comparable
        // form. The file part is given as a path, and libcurl reads it from disk during the
        // transfer.
        curl_mime* mime = curl_mime_init(c);
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, "token");
        curl_mime_data(part, "token", CURL_ZERO_TERMINATED);
        part = curl_mime_addpart(mime);
        curl_mime_name(part, "key");
        curl_mime_data(part, "video.mp4", CURL_ZERO_TERMINATED);
        part = curl_mime_addpart(mime);
        curl_mime_name(part, "file");
        curl_mime_filedata(part, file.c_str());
        std::string url = server().url("/upload");
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "bench");
        // Without a write callback libcurl prints the body to stdout, and returning anything but s
        // * n aborts the transfer. The unary plus turns the lambda into a plain function pointer,
        // which the variadic curl_easy_setopt needs.
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        // A header name with nothing after the colon removes that header. Otherwise libcurl may
        // send Expect: 100-continue for a large body and pause for the server's answer before
        // uploading.
        struct curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        if (curl_easy_perform(c) != CURLE_OK) state.SkipWithError("curl upload failed");
        // The header list and the mime tree are used by reference during the transfer, so they are
        // freed only after curl_easy_perform returns.
        curl_slist_free_all(headers);
        curl_mime_free(mime);
        curl_easy_cleanup(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUploadBytes));
}

void BM_HTRequestKeepAliveGets(benchmark::State& state) {
    auto url = pf::URL::create(server().url("/ping"));
    for (auto _ : state) {
        for (int i = 0; i < kGets; ++i) {
            // The URL is shared by all the GETs, but request and Waiter are new each time, so the
            // cost of creating them is part of the measured rate.
            auto r = HTRequest::requestWithURL(url);
            auto w = std::make_shared<Waiter>();
            if (!runToEnd(r, w)) {
                state.SkipWithError("GET failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kGets);
}

void BM_CurlKeepAliveGets(benchmark::State& state) {
    std::string url = server().url("/ping");
    for (auto _ : state) {
        // One handle serves all kGets requests because libcurl keeps its connection cache in the
        // handle; creating it inside the inner loop would open a connection per GET.
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
        for (int i = 0; i < kGets; ++i) {
            if (curl_easy_perform(c) != CURLE_OK) {
                state.SkipWithError("curl GET failed");
                break;
            }
        }
        curl_easy_cleanup(c);
    }
    state.SetItemsProcessed(state.iterations() * kGets);
}

// A delegate that takes the body as it arrives and keeps nothing.
class Dropper : public Waiter {
public:
    size_t received = 0;
    // Returning true asks for the body through requestDidReceiveData. The byte count is kept so
    // that BM_HTRequestDownloads can still check that the whole body arrived.
    bool respondsToDidReceiveData() const override { return true; }
    void requestDidReceiveData(HTRequest&, const std::string& bytes) override { received += bytes.size(); }
};

void BM_HTRequestDownloads(benchmark::State& state) {
    bool drop = state.range(0) != 0;
    auto url = pf::URL::create(server().url("/big"));
    for (auto _ : state) {
        for (int i = 0; i < kDownloads; ++i) {
            auto r = HTRequest::requestWithURL(url);
            auto w = drop ? std::make_shared<Dropper>() : std::make_shared<Waiter>();
            bool ok = runToEnd(r, w);
            // The cast is valid only because drop also chose the type of w above. When dropping,
            // the delegate's count stands in for the response data; either way the total must be
            // exactly 52428800 bytes.
            size_t got = drop ? static_cast<Dropper&>(*w).received : r->rawResponseData().size();
            if (!ok || got != kDownloadBytes) {
                std::string why = "download failed: " + std::to_string(got) + " bytes";
                if (auto e = r->error()) why += ", " + e->localizedDescription();
                state.SkipWithError(why.c_str());
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloads * kDownloadBytes));
}

void BM_CurlDownloads(benchmark::State& state) {
    bool drop = state.range(0) != 0;
    std::string url = server().url("/big");
    for (auto _ : state) {
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        for (int i = 0; i < kDownloads; ++i) {
            // A new string per download, so no pass gains from capacity grown by the one before.
            std::string body;
            if (drop) {
                curl_easy_setopt(
                    c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
            } else {
                curl_easy_setopt(
                    c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
                        static_cast<std::string*>(out)->append(p, s * n);
                        return s * n;
                    });
                // Set on every pass because body is a new object each time and the handle would
                // otherwise keep the address of the destroyed one.
                curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
            }
            if (curl_easy_perform(c) != CURLE_OK || (!drop && body.size() != kDownloadBytes)) {
                state.SkipWithError("curl download failed");
                break;
            }
        }
        curl_easy_cleanup(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloads * kDownloadBytes));
}

// Runs one benchmark body and measures wall time around it for the ratio lines.
template <void (*F)(benchmark::State&)> void timed(benchmark::State& state, double* rate, double units) {
    auto start = std::chrono::steady_clock::now();
    F(state);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *rate = units * static_cast<double>(state.iterations()) / seconds;
}

void OursUpload(benchmark::State& s) {
    timed<BM_HTFormDataUpload>(s, &gResults.oursUpload, kUploadBytes);
}
void CurlUpload(benchmark::State& s) {
    timed<BM_CurlUpload>(s, &gResults.curlUpload, kUploadBytes);
}
void OursGets(benchmark::State& s) {
    timed<BM_HTRequestKeepAliveGets>(s, &gResults.oursGets, kGets);
}
void CurlGets(benchmark::State& s) {
    timed<BM_CurlKeepAliveGets>(s, &gResults.curlGets, kGets);
}
void OursDownloads(benchmark::State& s) {
    // The argument picks the result slot just as it picks the mode inside the benchmark: 0 keeps
    // the body in memory, 1 drops it.
    timed<BM_HTRequestDownloads>(s, s.range(0) ? &gResults.oursDropped : &gResults.oursMemory,
                                 kDownloads * kDownloadBytes);
}
void CurlDownloads(benchmark::State& s) {
    timed<BM_CurlDownloads>(s, s.range(0) ? &gResults.curlDropped : &gResults.curlMemory, kDownloads * kDownloadBytes);
}

} // namespace

// Benchmarks run in registration order by default. Uploads come before the downloads, whose 50 MiB
// server body stays allocated once made and would otherwise count in the upload's peak RSS. Real
// time is used because much of the work happens off the calling thread, where its CPU time
// wouldn't show.
BENCHMARK(OursUpload)
    ->Name("HTFormDataRequest/multipart_upload_256MiB")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CurlUpload)
    ->Name("libcurl/multipart_upload_256MiB")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(OursGets)
    ->Name("HTRequest/keep_alive_gets_2000")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CurlGets)->Name("libcurl/keep_alive_gets_2000")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursDownloads)
    ->Name("HTRequest/downloads_4x50MiB")
    ->ArgName("dropped")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CurlDownloads)
    ->Name("libcurl/downloads_4x50MiB")
    ->ArgName("dropped")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    pf::unsetProxyEnvironment(); // both clients talk to the loopback server directly
    // Called before the server or any request exists, since global initialisation isn't guaranteed
    // to be thread-safe in every libcurl build.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    pf::Thread::setMainThread();
    tempDir();
    uploadFile(); // made before any timing
    server();
    // Removes the flags it recognises from argc and argv, such as a filter that selects which
    // benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Rates are divided by 1048576 to turn bytes into MiB, and the peak by 1024 to turn KiB into
    // MiB. A ratio shows as 0.00 when curl's upload didn't run.
    std::printf(
        "\nupload: ours %.1f MiB/s, curl %.1f MiB/s, ratio %.2f (target >= 0.60); peak RSS during ours %.1f MiB "
        "(target < 64)\n",
        gResults.oursUpload / 1048576.0, gResults.curlUpload / 1048576.0,
        gResults.curlUpload > 0 ? gResults.oursUpload / gResults.curlUpload : 0.0, gResults.oursUploadPeakKiB / 1024.0);
    // The target for keep-alive GETs is 0.8 with the whole machine and 0.5 on two processors (taskset -c 0,1).
    const int cpus = pf::Thread::availableProcessorCount();
    // The printed target follows the processor count: 2 gives 0.50, 8 gives 0.80.
    std::printf("keep-alive GETs: ours %.0f req/s, curl %.0f req/s, ratio %.2f (target >= %.2f on %d processors)\n",
                gResults.oursGets, gResults.curlGets,
                gResults.curlGets > 0 ? gResults.oursGets / gResults.curlGets : 0.0, cpus <= 2 ? 0.5 : 0.8, cpus);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("downloads into memory: ours %.1f MiB/s, curl %.1f MiB/s, ratio %.2f (target >= 0.80)\n",
                gResults.oursMemory / 1048576.0, gResults.curlMemory / 1048576.0,
                ratio(gResults.oursMemory, gResults.curlMemory));
    std::printf("downloads to a delegate: ours %.1f MiB/s, curl discarding %.1f MiB/s, ratio %.2f (target >= 0.80)\n",
                gResults.oursDropped / 1048576.0, gResults.curlDropped / 1048576.0,
                ratio(gResults.oursDropped, gResults.curlDropped));
    // The path comes from the fixed template plus mkdtemp's letters and digits, so it needs no
    // shell quoting. This also removes the upload file and whatever was stored under the home
    // path.
    std::string cleanup = "rm -rf " + tempDir();
    if (std::system(cleanup.c_str()) != 0) std::printf("could not remove %s\n", tempDir().c_str());
    curl_global_cleanup();
    // The targets are only printed; missing one doesn't change the exit status.
    return 0;
}
