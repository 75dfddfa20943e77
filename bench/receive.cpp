// The receive path of the app-server connection: 100,000 frames of 200 to 2,000 bytes arriving in reads of random
// sizes, through the read buffer and the session's frame decoding (the body read as JSON into the reply class of
// the check-version command), beside a bare loop that splits the same bytes by their length fields and parses
// each body with RapidJSON. Prints the ratio of the two (target: at least 0.5).
#include "core/network/NFReadCache.h"
#include "core/network/NFSession.h"
#include "core/network/NFStream.h"
#include "core/packets/NFPacketHeader.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/tests/support/ArrivingReadStream.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 100000;
constexpr std::uint32_t kCommand = 37; // check version: a reply class of the connection's own

struct Traffic {
    std::string bytes;
    std::vector<std::size_t> reads; // the sizes the socket hands out, in turn
};

void appendLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

std::uint32_t readLe32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

const Traffic& traffic() {
    static const Traffic t = [] {
        Traffic made;
        std::mt19937 random(20141212);
        for (int i = 0; i < kFrames; ++i) {
            const std::size_t target = std::uniform_int_distribution<std::size_t>(200, 2000)(random) - 12;
            std::string body = R"({"response_header":{"status":0,"rid":)" + std::to_string(i) +
                               R"(},"response":{"version":"2.1.)" + std::to_string(i % 97) +
                               R"(","detail":"the new version","items":[)";
            for (int item = 0; body.size() + 64 < target; ++item)
                body += std::string(item ? "," : "") + R"({"id":)" + std::to_string(item * 7919 + i) +
                        R"(,"name":"user name )" + std::to_string(item) + R"(","score":)" +
                        std::to_string(item * 0.25) + "}";
            body += "]}}";
            appendLe32(made.bytes, static_cast<std::uint32_t>(12 + body.size()));
            appendLe32(made.bytes, kCommand);
            appendLe32(made.bytes, static_cast<std::uint32_t>(i));
            made.bytes += body;
        }
        for (std::size_t total = 0; total < made.bytes.size();) {
            const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 16384)(random);
            made.reads.push_back(n);
            total += n;
        }
        return made;
    }();
    return t;
}

double gOurs = 0, gFramesOnly = 0, gBare = 0; // frames per second

// Runs the traffic through the read buffer; `decode` takes each whole frame at the front and answers whether it
// was good.
template <class Decode> void receive(benchmark::State& state, Decode decode) {
    const Traffic& t = traffic();
    ArrivingReadStream stream;
    stream.bytes = t.bytes; // copied once, outside the timing
    long decoded = 0;
    for (auto _ : state) {
        stream.arrived = stream.taken = 0;
        NFReadCache cache;
        for (std::size_t next = 0; !stream.allTaken(); ++next) {
            if (next < t.reads.size()) stream.arrive(t.reads[next]);
            cache.readFromStream(stream);
            while (cache.canDecode()) {
                decoded += decode(cache);
                cache.finishDecoding();
            }
        }
    }
    if (decoded != static_cast<long>(state.iterations()) * kFrames) state.SkipWithError("frames lost");
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The session's decoding: header, body read as JSON into the object model, reply class built from it.
void BM_Receive_NFReadCache(benchmark::State& state) {
    NFPacketHeader header;
    receive(state, [&](NFReadCache& cache) {
        auto reply = NFSession::decodeFrameHeader(cache, header);
        return reply && reply->status() == 0;
    });
}

// The read buffer alone: frames cut out and their headers read, bodies left unread.
void BM_Receive_NFReadCacheFramesOnly(benchmark::State& state) {
    receive(state, [](NFReadCache& cache) {
        std::uint32_t command = 0;
        cache.beginDecoding();
        return cache.parseInt32(command) && command == kCommand;
    });
}

void BM_Receive_BareRapidJSON(benchmark::State& state) {
    const Traffic& t = traffic();
    long decoded = 0;
    for (auto _ : state) {
        const char* p = t.bytes.data();
        const char* end = p + t.bytes.size();
        while (end - p >= 12) {
            const std::uint32_t length = readLe32(p);
            if (length < 12 || length > static_cast<std::size_t>(end - p)) break;
            rapidjson::Document document;
            document.Parse(p + 12, length - 12);
            decoded += !document.HasParseError() && document.IsObject();
            p += length;
        }
    }
    if (decoded != static_cast<long>(state.iterations()) * kFrames) state.SkipWithError("frames lost");
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// Keeps the median frames per second of each to print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it == run.counters.end() || run.aggregate_name != "median") continue;
            if (run.benchmark_name().find("NFReadCache/") != std::string::npos) gOurs = it->second.value;
            if (run.benchmark_name().find("FramesOnly") != std::string::npos) gFramesOnly = it->second.value;
            if (run.benchmark_name().find("BareRapidJSON") != std::string::npos) gBare = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_Receive_NFReadCache)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Receive_NFReadCacheFramesOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Receive_BareRapidJSON)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    traffic(); // made before any timing
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nreceive path, 100,000 frames of 200 to 2,000 bytes in reads of 1 to 16,384 bytes: "
                "NFReadCache + frame decoding %.0f frames/s, bare split + RapidJSON %.0f frames/s, ratio %.2f "
                "(target >= 0.50)\n",
                gOurs, gBare, gBare > 0 ? gOurs / gBare : 0.0);
    std::printf("the read buffer alone (frames cut out, bodies unread): %.0f frames/s, %.1f x the bare loop\n",
                gFramesOnly, gBare > 0 ? gFramesOnly / gBare : 0.0);
    return 0;
}
