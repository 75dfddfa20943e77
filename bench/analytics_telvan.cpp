// The Telvan analytics SDK: building an upload body (the SDK's JSON writer, percent-encoding and deflate) beside
// RapidJSON and zlib on the same document, and removing delivered records from the stored ones at two sizes (the
// store's own records, and equal ones read back from the cache file).
// Prints the ratios at the end.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Number.h"
#include "sdk/analytics/telvan/TVANEvent.h"
#include "sdk/analytics/telvan/TVANJob.h"
#include "sdk/analytics/telvan/TVANRecordLists.h"
#include "sdk/analytics/telvan/TVANTerminate.h"
#include "sdk/analytics/telvan/TVANUtil.h"

namespace {

// A batch of 1,000 events and 10 session ends of 20 page views each, as policy 6 sends it.
TVANJob& batch() {
    static TVANJob* job = [] {
        auto* j = new TVANJob;
        for (int i = 0; i < 1000; i++) {
            TVANEvent event;
            event.event_id = "tap_" + std::to_string(i % 37);
            event.label = "ZRActivityCell button " + std::to_string(i % 11);
            event.acc = 1 + i % 3;
            event.session_id = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
            j->events.push_back(event.attributes());
        }
        for (int s = 0; s < 10; s++) {
            TVANTerminate terminate(120 + s);
            terminate.session_id = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
            for (int p = 0; p < 20; p++)
                terminate.pageViews->addObject(
                    pf::arr({pf::str("KMStyledActivitiesViewController" + std::to_string(p)), pf::num(3 + p)}));
            j->terminates.push_back(terminate.attributes());
        }
        return j;
    }();
    return *job;
}

std::shared_ptr<pf::Dictionary> header() {
    return pf::dict({{"appkey", pf::str("0123456789abcdef01234567")},
                     {"channel", pf::str("App Store")},
                     {"sdk_type", pf::str("iOS")},
                     {"os_version", pf::str("7.0")},
                     {"sdk_version", pf::str("2.2.1.SlotUDID")},
                     {"app_version", pf::str("1.0")},
                     {"device_model", pf::str("iPhone6,2")},
                     {"resolution", pf::str("1136 x 640")}});
}

void toRapid(const pf::Id& value, rapidjson::Value& out, rapidjson::Document::AllocatorType& a) {
    if (auto d = pf::as<pf::Dictionary>(value)) {
        out.SetObject();
        for (const auto& [k, v] : d->keyObjectPairs()) {
            rapidjson::Value key(k->description().c_str(), a), member;
            toRapid(v, member, a);
            out.AddMember(key, member, a);
        }
    } else if (auto list = pf::as<pf::Array>(value)) {
        out.SetArray();
        for (const auto& e : *list) {
            rapidjson::Value member;
            toRapid(e, member, a);
            out.PushBack(member, a);
        }
    } else if (auto n = pf::as<pf::Number>(value)) {
        const std::string text = n->description();
        if (text.find('.') != std::string::npos)
            out.SetDouble(n->doubleValue());
        else
            out.SetInt64(n->longLongValue());
    } else {
        out.SetString(value->description().c_str(), a);
    }
}

// The same document as a RapidJSON DOM, made once.
rapidjson::Document& rapidDocument() {
    static rapidjson::Document* doc = [] {
        auto* d = new rapidjson::Document;
        auto job = batch();
        job.header = header();
        toRapid(job.toDictionary(true), *d, d->GetAllocator());
        return d;
    }();
    return *doc;
}

std::string plainPercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

void BM_Body_Telvan(benchmark::State& state) {
    auto& job = batch();
    auto h = header();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto json = job.toJsonWithHeader(h);
        auto body = TVANUtil::deflatedData("content=" + TVANUtil::urlEncode(*json));
        bytes = body->size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["deflated_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Body_Telvan)->Unit(benchmark::kMillisecond);

void BM_Body_RapidJSONZlib(benchmark::State& state) {
    auto& doc = rapidDocument();
    std::size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        const std::string text = "content=" + plainPercentEncode(buffer.GetString());
        std::string out(compressBound(text.size()), '\0');
        uLongf length = out.size();
        compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
                  text.size(), Z_DEFAULT_COMPRESSION);
        bytes = length;
        benchmark::DoNotOptimize(out);
    }
    state.counters["deflated_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Body_RapidJSONZlib)->Unit(benchmark::kMillisecond);

// Stored event records, as the facade makes them, and the delivered batch: the store's own records in its order
// (a batch is filled from the store's lists), or, read back from the cache file, equal records that are other
// objects.
struct RemovalFixture {
    TVANRecordLists stored;
    TVANRecordLists delivered;

    RemovalFixture(int count, bool readBack) {
        for (int i = 0; i < count; i++) {
            TVANEvent event;
            event.event_id = "tap";
            event.label = "label " + std::to_string(i);
            event.ts = 1388534400.0 + i * 0.001;
            event.session_id = "S";
            delivered.events.push_back(event.attributes());
        }
        if (!readBack) {
            stored = delivered;
            return;
        }
        for (const auto& entry : delivered.events)
            stored.events.push_back(tvanDeepCopy(entry));
    }

    // The time of removing every delivered record from a copy of the stored ones; the copy is made outside it.
    double removalSeconds() const {
        TVANRecordLists copy = stored;
        const auto start = std::chrono::steady_clock::now();
        copy.removeEqual(delivered);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(copy.events.size());
        return std::chrono::duration<double>(end - start).count();
    }
};

// Removing the delivered records at 1,000 and 5,000, the two sizes alternating in one loop so that a change in the
// shared machine's load weighs on both alike. Each figure ("us_1000", "us_5000") is the median of its removals in
// microseconds, which leaves out the removals that the scheduler interrupted.
void removeAtTwoSizes(benchmark::State& state, bool readBack) {
    const RemovalFixture small(1000, readBack), large(5000, readBack);
    std::vector<double> smallSeconds, largeSeconds;
    for (auto _ : state) {
        smallSeconds.push_back(small.removalSeconds());
        largeSeconds.push_back(large.removalSeconds());
        state.SetIterationTime(smallSeconds.back() + largeSeconds.back());
    }
    state.counters["us_1000"] = benchMedian(smallSeconds) * 1e6;
    state.counters["us_5000"] = benchMedian(largeSeconds) * 1e6;
}

void BM_RemoveDelivered(benchmark::State& state) {
    removeAtTwoSizes(state, false);
}
BENCHMARK(BM_RemoveDelivered)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RemoveDeliveredReadBack(benchmark::State& state) {
    removeAtTwoSizes(state, true);
}
BENCHMARK(BM_RemoveDeliveredReadBack)->UseManualTime()->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            mTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters)
                mTimes[run.run_name.function_name + "/" + name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        auto at = [&](const char* name) {
            auto it = mTimes.find(name);
            return it == mTimes.end() ? 0.0 : it->second;
        };
        const double ours = at("BM_Body_Telvan"), peer = at("BM_Body_RapidJSONZlib");
        if (ours > 0 && peer > 0)
            std::printf("\nUpload body (writer + percent-encoding + deflate): Telvan %.3f ms, RapidJSON+zlib %.3f ms, "
                        "ratio %.2f (target at most 2)\n",
                        ours, peer, ours / peer);
        const double small = at("BM_RemoveDelivered/us_1000"), large = at("BM_RemoveDelivered/us_5000");
        if (small > 0 && large > 0)
            std::printf("Removing delivered records: 5,000 of 5,000 %.1f us, 1,000 of 1,000 %.1f us, ratio %.2f "
                        "(target at most 6; a pairwise scan gives 25)\n",
                        large, small, large / small);
        const double smallReadBack = at("BM_RemoveDeliveredReadBack/us_1000"),
                     largeReadBack = at("BM_RemoveDeliveredReadBack/us_5000");
        if (smallReadBack > 0 && largeReadBack > 0)
            std::printf("Removing delivered records read back from the cache file: 5,000 of 5,000 %.1f us, "
                        "1,000 of 1,000 %.1f us, ratio %.2f\n",
                        largeReadBack, smallReadBack, largeReadBack / smallReadBack);
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
