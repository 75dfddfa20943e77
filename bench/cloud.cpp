// The cloud statistics: packing an upload of 20 records (JSON, gzip, Base64, escaping) beside zlib, OpenSSL's
// EVP_EncodeBlock and one escaping pass over the same document; and recording a call on a log of 2,000 records
// against one of 200. Prints the ratios against their targets (packing at most 1.5 x; recording linear, at most 15).

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TempHome.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/GzipCompressor.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"

namespace {

// Builds a fixed, repeatable log: the index varies each record's times and texts, and the action
// name alternates. Record 3, for instance, has action 010101, times 1400000003 and 1400000004, and
// a url ending in 23757 (3 x 7919).
std::vector<std::shared_ptr<ApiBehavior>> records(int count) {
    std::vector<std::shared_ptr<ApiBehavior>> list;
    for (int i = 0; i < count; ++i) {
        auto record = ApiBehavior::create();
        record->setActionName(i % 2 ? "010101" : "010901");
        record->setTimestamp(1400000000 + i);
        record->setResTimestamp(1400000001 + i);
        record->setRequestParam("single share request with platform sinaweibo, client id 12345" + std::to_string(i) +
                                ", url:http://example.invalid/video/" + std::to_string(i * 7919));
        record->setResponseParam("single share response with platform sinaweibo, client id 12345, url:ok" +
                                 std::to_string(i));
        list.push_back(record);
    }
    return list;
}

// Wraps the records in the upload's envelope. Both packing benchmarks build their input here from
// 20 records, so their ratio compares work on equal content; a change to these fields moves both
// sides.
std::shared_ptr<pf::Dictionary> document(const std::vector<std::shared_ptr<ApiBehavior>>& list) {
    auto actions = pf::MutableArray::create();
    for (const auto& record : list) {
        actions->addObject(record->toDictionary());
    }
    return pf::dict(
        {{"version", pf::str("1.0")},
         {"common", pf::dict({{"user_device", pf::dict({{"os_name", pf::str("ios")},
                                                        {"model", pf::str("Unknown iOS device")},
                                                        {"wise_cuid", pf::str("0123456789abcdef0123456789abcdef")}})},
                              {"user_network", pf::dict({{"access_type", pf::str("wifi")},
                                                         {"mcc", pf::num(0)},
                                                         {"mnc", pf::num(0)},
                                                         {"user_ip", pf::str("192.168.1.20")}})}})},
         {"application_info", pf::arr({pf::dict({{"nimbra_action", actions},
                                                 {"app_package_name", pf::str("com.kemmo.Kemmo")},
                                                 {"app_nimbra_version", pf::str("1.0.0")},
                                                 {"app_appid", pf::str("the-api-key")}})})}});
}

void BM_PackOurs(benchmark::State& state) {
    // The document is built once, untimed; turning it into JSON happens inside the loop and counts
    // as part of our time.
    auto doc = document(records(20));
    for (auto _ : state) {
        auto json = VUzudStatisticsManager::documentJson(*doc);
        std::string body = VUzudStatisticsManager::packBody(GzipCompressor::compressData(*json));
        benchmark::DoNotOptimize(body);
    }
}

// Percent-escapes everything except ASCII letters and digits, in one pass. In Base64 text that
// touches only +, / and =, each growing from one byte to three: + (0x2B) becomes %2B. The reserve
// of one and a half times the length therefore normally spares any reallocation.
std::string escapeOnce(const unsigned char* text, std::size_t length) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "stats=";
    out.reserve(length * 3 / 2);
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = text[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

void BM_PackPeer(benchmark::State& state) {
    // Serialized before the loop, so the peer's time covers compression, Base64 and escaping but
    // no JSON work.
    std::string json = *VUzudStatisticsManager::documentJson(*document(records(20)));
    for (auto _ : state) {
        z_stream z{};
        // Window bits of 31 are 15 for the largest window plus 16 for a gzip header and trailer
        // instead of zlib's own.
        deflateInit2(&z, -1, 8, 31, 8, 0);
        // Sized by deflateBound after the init, so the bound includes the gzip wrapper and a
        // single deflate call with Z_FINISH can complete the stream without a loop.
        std::string zipped(deflateBound(&z, json.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(json.data());
        z.avail_in = static_cast<uInt>(json.size());
        z.next_out = reinterpret_cast<Bytef*>(zipped.data());
        z.avail_out = static_cast<uInt>(zipped.size());
        deflate(&z, Z_FINISH);
        zipped.resize(z.total_out);
        deflateEnd(&z);
        // Replaces the gzip magic bytes 1F 8B. This has to come after compression and before the
        // Base64 step, which encodes the altered header.
        zipped[0] = 0x75;
        zipped[1] = 0x7B;
        // Four characters for every three bytes begun, plus the terminating NUL that
        // EVP_EncodeBlock writes: 100 bytes need 34 x 4 + 1 = 137. The returned length leaves the
        // NUL out, here 136.
        std::vector<unsigned char> text((zipped.size() + 2) / 3 * 4 + 1);
        int length = EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(zipped.data()),
                                     static_cast<int>(zipped.size()));
        std::string body = escapeOnce(text.data(), static_cast<std::size_t>(length));
        benchmark::DoNotOptimize(body);
    }
}

// Recording one call on a log of `range(0)` records (the log is put back to that size every 20 calls).
void BM_AddAction(benchmark::State& state) {
    pf::TempHome home;
    pf::UserDefaults::standard()->setString("trigger", VUzudStatisticsManager::kFirstTriggerKey);
    const int size = static_cast<int>(state.range(0));
    // The records are converted to dictionaries once, so putting the log back is only a file
    // write.
    auto base = pf::MutableArray::create();
    for (const auto& r : records(size)) {
        base->addObject(r->toDictionary());
    }
    const std::string path = home.documents() + "/" + VUzudStatisticsManager::kLogFileName;
    auto extra = records(1)[0];
    // The manager starts on an empty log; its one upload (at 20 records in memory) finds no receiver and never
    // ends here, since the main queue does not run, so no other upload starts.
    auto manager = std::make_shared<VUzudStatisticsManager>();
    int added = 0;
    for (auto _ : state) {
        // True when the count is 0, 10, 20 and so on, so the log is first written before the first
        // timed call. The rewrite is kept out of the timing because its cost grows with the log's
        // size too.
        if (added++ % 10 == 0) {
            state.PauseTiming();
            if (!pf::PropertyList::writeToFile(base, path)) state.SkipWithError("the settings file cannot be written");
            state.ResumeTiming();
        }
        manager->addRecord(extra);
    }
    state.SetLabel(std::to_string(size) + " records");
}

BENCHMARK(BM_PackOurs);
BENCHMARK(BM_PackPeer);
// The reporter looks these runs up by name, as BM_AddAction/200 and BM_AddAction/2000; change the
// sizes in both places.
BENCHMARK(BM_AddAction)->Arg(200)->Arg(2000);

// Keeps the usual console table and remembers each run's time by benchmark name, so that the
// ratios can be printed once all runs are done.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // The adjusted time is per iteration in the benchmark's unit; the ratios hold because
            // all the benchmarks here use the same default unit.
            mTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // A benchmark left out by a filter reads as 0 from the map, so each ratio is printed only
        // if its divisor was measured.
        double ours = mTimes["BM_PackOurs"], peer = mTimes["BM_PackPeer"];
        double small = mTimes["BM_AddAction/200"], large = mTimes["BM_AddAction/2000"];
        if (peer > 0) {
            std::printf("packing 20 records: ours / zlib+EVP_EncodeBlock+escape = %.2f (target at most 1.5)\n",
                        ours / peer);
        }
        if (small > 0) {
            // The log is ten times longer, so linear cost gives about 10 and quadratic cost about
            // 100; 15 leaves room for noise.
            std::printf("addAction: log of 2000 / log of 200 = %.2f (target at most 15)\n", large / small);
        }
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

// The ratios are only printed: the exit code is 0 whether or not a target is met.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
