// The JSON codec against RapidJSON (DOM parse and writer), on a feed-like corpus of users and videos, a numbers
// corpus and a strings corpus. Prints MB/s per benchmark and, at the end, the codec's speed as a ratio of
// RapidJSON's.

#include "bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codecs/json/JSONCodec.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"

namespace {

// Generates three JSON texts from fixed seeds, times decoding and encoding them with each library,
// and divides the resulting throughputs. Corpus appends text to one string, and corpus() keeps the
// finished texts for the whole process. The benchmark functions take an index 0 to 2 into those
// texts, do their set-up before the timed loop and report bytes of input text. The two readAll
// overloads do the same walk over either library's result. RatioReporter collects the throughputs
// by benchmark name as they are reported, so printRatios has figures only after the runs, and
// those names must match the function names registered here.
class Corpus {
public:
    // A fixed seed gives the same text on each run with the same standard library. Every helper
    // draws from this one generator, so adding or moving a draw changes all the text after it.
    explicit Corpus(uint32_t seed) : mRandom(seed) {}

    // The server's feed replies: videos with their users, praise lists and first comments.
    std::string feed(std::size_t targetBytes) {
        std::string out = "{\"response_header\":{\"status\":0},\"response\":{\"successInfo\":\"ok\",\"videoList\":[";
        // The size is tested before each element, so the text ends up past targetBytes by as much
        // as the last element and the closing brackets. The other two generators work the same
        // way.
        for (int i = 0; out.size() < targetBytes; i++) {
            if (i) out += ',';
            video(out, i);
        }
        out += "]}}";
        return out;
    }

    std::string numbers(std::size_t targetBytes) {
        std::string out = "[";
        char text[64];
        for (int i = 0; out.size() < targetBytes; i++) {
            if (i) out += ',';
            switch (i % 5) {
            case 0:
                std::snprintf(text, sizeof text, "%u", pick(100000));
                break;
            case 1:
                // The generator yields at most 2^32 - 1, so the product stays near 4.3e15, well
                // inside long long, and negating it cannot overflow.
                std::snprintf(text, sizeof text, "%lld", -static_cast<long long>(mRandom() * 1000003ULL));
                break;
            case 2:
                std::snprintf(text, sizeof text, "%.6f", 121.0 + pick(1000000) / 1e6);
                break;
            case 3:
                // 17 significant digits are enough to read any double back exactly, which gives
                // the parsers long mantissas to work through.
                std::snprintf(text, sizeof text, "%.17g", pick(1u << 30) * 1.1e-3);
                break;
            default:
                // The cast comes before the subtraction so that it is signed: a draw of 12 gives
                // -8, not a wrapped unsigned value. Draws of 3, 45 and 12 print "3.45e-8", and
                // exponents run from -20 to 19.
                std::snprintf(text, sizeof text, "%u.%ue%d", pick(10), pick(1000), static_cast<int>(pick(40)) - 20);
            }
            out += text;
        }
        out += "]";
        return out;
    }

    std::string strings(std::size_t targetBytes) {
        static const char* const fragments[] = {
            "plain words ",
            "\\n",
            "\\\"quoted\\\"",
            "\\\\",
            "\\t",
            "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97",
            "\xE8\xA7\x86\xE9\xA2\x91",
            "\\u4e2d\\u6587",
            "\\ud83d\\ude00",
            "\xF0\x9F\x98\x80",
            "caf\xC3\xA9 ",
            "\\/path\\/to",
            "http://img.example.com/a/b.jpg ",
        };
        std::string out = "[";
        for (int i = 0; out.size() < targetBytes; i++) {
            if (i) out += ',';
            out += '"';
            for (uint32_t n = 2 + pick(10); n > 0; n--)
                out += fragments[pick(sizeof fragments / sizeof *fragments)];
            out += '"';
        }
        out += "]";
        return out;
    }

private:
    // The distribution's bounds are inclusive, hence n - 1: pick(5) gives 0 to 4. n must be at
    // least 1, as 0 would wrap to the full 32-bit range.
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(mRandom); }

    std::string name() {
        // The 8 passed to pick below is the length of this table; change both together.
        static const char* const parts[] = {"\xE5\xB0\x8F", "\xE6\x98\x8E", "\xE7\xBE\x8E", "\xE4\xB8\xBD",
                                            "Kim",          "Lee",          "_x",           "\xF0\x9F\x8C\xB8"};
        std::string s;
        for (uint32_t n = 1 + pick(4); n > 0; n--)
            s += parts[pick(8)];
        return s;
    }

    // Appends one member to the object being written. The value goes in as it is, without
    // escaping, so callers pass text that is already valid JSON string content, or a bare number
    // with quoted set to false.
    void field(std::string& out, const char* key, const std::string& value, bool quoted = true) {
        // The last character tells whether this is the object's first member: after '{' no comma
        // is due, after a value or a nested '}' one is. The string must not be empty, since back()
        // needs a character.
        if (out.back() != '{') out += ',';
        out += '"';
        out += key;
        out += "\":";
        if (quoted) out += '"';
        out += value;
        if (quoted) out += '"';
    }
    void number(std::string& out, const char* key, long long value) { field(out, key, std::to_string(value), false); }
    void real(std::string& out, const char* key, double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", value);
        field(out, key, text, false);
    }

    void user(std::string& out) {
        // The range 100000 to 999999 keeps every id at six digits. The same id is reused in the
        // picture addresses below.
        const uint32_t id = 100000 + pick(900000);
        out += '{';
        number(out, "userId", id);
        field(out, "petName", name());
        number(out, "sex", pick(2));
        number(out, "age", 16 + pick(40));
        field(out, "pic", "http://img.example.com/head/" + std::to_string(id) + ".jpg");
        field(out, "signature", pick(3) ? name() + " \\u2764 " + name() : "");
        number(out, "fans", pick(100000));
        number(out, "attentions", pick(1000));
        number(out, "charmValue", pick(50000));
        number(out, "relation", pick(4));
        number(out, "isblack", 0);
        real(out, "lat", 31.0 + pick(1000000) / 1e6);
        real(out, "lon", 121.0 + pick(1000000) / 1e6);
        // Starting the day at 10 keeps it at two digits (10 to 29) without padding; the minute is
        // a fixed 3 and one drawn digit.
        field(out, "loginDate",
              "2015-06-" + std::to_string(10 + pick(20)) + " 12:3" + std::to_string(pick(10)) + ":00");
        field(out, "backgroundUrl", "http://img.example.com/bg/" + std::to_string(id) + ".jpg");
        number(out, "invisible", 0);
        out += '}';
    }

    void video(std::string& out, int index) {
        const uint32_t id = 5000000 + static_cast<uint32_t>(index);
        out += '{';
        number(out, "videoId", id);
        // Nested values are written by hand because field takes a finished value. The literal
        // comma is right only because videoId is already in the object.
        out += ",\"user\":";
        user(out);
        field(out, "title", name() + " #" + std::to_string(pick(100)) + " \\\"" + name() + "\\\"");
        field(out, "url", "http://video.example.com/v/" + std::to_string(id) + ".mp4");
        field(out, "videoPic", "http://img.example.com/v/" + std::to_string(id) + ".jpg");
        field(out, "frame", "0,0,480,480");
        field(out, "vframe", "0,0,480,640");
        number(out, "praiseNum", pick(10000));
        number(out, "play_total", pick(1000000));
        number(out, "forward_total", pick(1000));
        number(out, "reply_total", pick(500));
        number(out, "flowerNum", pick(100));
        number(out, "badReviewNum", pick(10));
        number(out, "flower_state", pick(2));
        number(out, "badreview_state", 0);
        field(out, "update_time", "2015-06-12 08:00:00");
        real(out, "distance", pick(100000) / 10.0);
        out += ",\"flowerList\":[";
        // The count is drawn once, in the loop's initialiser, and may be 0, which leaves an empty
        // list.
        for (uint32_t n = pick(4), i = 0; i < n; i++) {
            if (i) out += ',';
            user(out);
        }
        out += "],\"replyList\":[";
        for (uint32_t n = pick(3), i = 0; i < n; i++) {
            if (i) out += ',';
            out += '{';
            number(out, "userId", 100000 + pick(900000));
            field(out, "petName", name());
            field(out, "content", name() + " " + name());
            field(out, "update_time", "2015-06-12 09:00:00");
            out += '}';
        }
        out += "]}";
    }

    std::mt19937 mRandom;
};

const std::string& corpus(int which) {
    // All three texts are built on the first call, whichever index is asked for. Each benchmark
    // calls this before its timed loop, so the generation is never measured.
    static const std::string corpora[3] = {Corpus(1).feed(4 << 20), Corpus(2).numbers(2 << 20),
                                           Corpus(3).strings(2 << 20)};
    return corpora[which];
}
// In the order of the array in corpus(): the same index picks the text, its label and its line in
// the ratio table.
const char* const kCorpusNames[3] = {"feed", "numbers", "strings"};

// Every value touched: its length or number read, as a program taking the reply apart does.
std::size_t readAll(const pf::Id& object) {
    // Checked in the order a reply's values mostly come in: strings, then objects, lists and numbers.
    if (auto string = pf::as<pf::String>(object)) return string->lengthOfUtf8Bytes();
    if (auto dictionary = pf::as<pf::Dictionary>(object)) {
        std::vector<pf::Id> keys(dictionary->count()), values(dictionary->count());
        // Values come first in this call and keys second; both vectors are already sized to
        // count().
        dictionary->getObjectsAndKeys(values.data(), keys.data());
        std::size_t n = 0;
        for (std::size_t i = 0; i < keys.size(); i++)
            n += readAll(keys[i]) + readAll(values[i]);
        return n;
    }
    if (auto array = pf::as<pf::Array>(object)) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < array->count(); i++)
            n += readAll(array->objectAtIndex(i));
        return n;
    }
    // What is not a string, dictionary or array is read as a number. Negative numbers wrap in
    // size_t, which is well defined, and the sum serves only to keep the reads from being
    // optimised away.
    return static_cast<std::size_t>(pf::longLongValue(object));
}

// The counterpart of the walk above: member names are counted as the dictionary's keys are there,
// so that the DecodeRead benchmarks ask the same work of both libraries.
std::size_t readAll(const rapidjson::Value& value) {
    if (value.IsArray()) {
        std::size_t n = 0;
        for (const auto& element : value.GetArray())
            n += readAll(element);
        return n;
    }
    if (value.IsObject()) {
        std::size_t n = 0;
        for (const auto& member : value.GetObject())
            n += member.name.GetStringLength() + readAll(member.value);
        return n;
    }
    if (value.IsString()) return value.GetStringLength();
    if (value.IsInt64()) return static_cast<std::size_t>(value.GetInt64());
    // Reached only by integers above the int64 maximum, as IsInt64 has already taken the rest.
    if (value.IsUint64()) return static_cast<std::size_t>(value.GetUint64());
    if (value.IsDouble()) return static_cast<std::size_t>(static_cast<long long>(value.GetDouble()));
    // Booleans and null add nothing; none of the three texts contains them.
    return 0;
}

// RapidJSON's DOM converted into the same object model (the platform JSON): what the object model itself costs.
void BM_Decode_PlatformJson(benchmark::State& state) {
    const std::string& text = corpus(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pf::Id object = pf::PlatformJson::JSONObjectWithData(text);
        if (!object) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(object);
    }
    // This call is what creates the bytes_per_second counter that RatioReporter looks up. A
    // benchmark without it would be missing from the ratios.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

void BM_Encode_RapidJSON(benchmark::State& state) {
    const std::string& text = corpus(static_cast<int>(state.range(0)));
    rapidjson::Document document;
    // Parsed once, ahead of the loop, so only the writing is timed.
    document.Parse(text.data(), text.size());
    for (auto _ : state) {
        // A new buffer on each pass, so its growth from empty is part of the measured cost.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

// Decoding (and with `read`, reading every value afterwards) with the codec, and with RapidJSON's DOM parse
// under the given flags.
template <bool read> void decodeWithCodec(benchmark::State& state) {
    const std::string& text = corpus(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pf::Id object = JSONDecoder::decoder()->objectWithUTF8String(text.data(), text.size());
        if (!object) state.SkipWithError("parse failed");
        // `read` is a template parameter, so the untaken branch is settled at compile time and
        // adds nothing to the timed loop.
        if (read) benchmark::DoNotOptimize(readAll(object));
        benchmark::DoNotOptimize(object);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

template <unsigned flags, bool read> void decodeWithRapidJSON(benchmark::State& state) {
    const std::string& text = corpus(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Declared inside the loop so that each pass pays for allocating and freeing the DOM, just
        // as the codec's object goes out of scope on each pass.
        rapidjson::Document document;
        document.Parse<flags>(text.data(), text.size());
        if (document.HasParseError()) state.SkipWithError("parse failed");
        if (read) benchmark::DoNotOptimize(readAll(document));
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

void BM_Decode_JSONCodec(benchmark::State& state) {
    decodeWithCodec<false>(state);
}
void BM_Decode_RapidJSON(benchmark::State& state) {
    decodeWithRapidJSON<rapidjson::kParseDefaultFlags, false>(state);
}
// RapidJSON checking UTF-8, as the codec must.
void BM_Decode_RapidJSONValidating(benchmark::State& state) {
    // RapidJSON's default flags are empty unless its configuration macro is redefined, so this run
    // differs from the default one only by the encoding check.
    decodeWithRapidJSON<rapidjson::kParseValidateEncodingFlag, false>(state);
}
// The codec makes its objects when they are first read.
void BM_DecodeRead_JSONCodec(benchmark::State& state) {
    decodeWithCodec<true>(state);
}
void BM_DecodeRead_RapidJSON(benchmark::State& state) {
    decodeWithRapidJSON<rapidjson::kParseDefaultFlags, true>(state);
}

// Writing the decoded document, before its values are read (and so made into objects) or, with `readFirst`,
// after: then it is written as objects.
template <bool readFirst> void encodeWithCodec(benchmark::State& state) {
    const std::string& text = corpus(static_cast<int>(state.range(0)));
    // Decoded once and untimed; every pass then serialises this same object.
    pf::Id object = JSONDecoder::decoder()->objectWithUTF8String(text.data(), text.size());
    // Reading happens before the loop too, so its cost is not counted as encoding.
    if (readFirst) benchmark::DoNotOptimize(readAll(object));
    for (auto _ : state) {
        // What JSONData on the array or dictionary does.
        auto data = pf::as<pf::Data>(JCSerializer::serializeObject(
            object, 0, JCEncodeOptionCollectionObj | JCEncodeOutputData, nullptr, nullptr, nullptr, nullptr));
        if (!data) state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(data);
    }
    // Counted in bytes of the corpus, the same for both libraries: the codec writes doubles with 17 significant
    // digits, RapidJSON with as few as read back the same, so their outputs differ in length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

void BM_Encode_JSONCodec(benchmark::State& state) {
    encodeWithCodec<false>(state);
}
void BM_EncodeRead_JSONCodec(benchmark::State& state) {
    encodeWithCodec<true>(state);
}

// Medians of a few repetitions: the figures of a shared machine move from run to run.
#define KM_JSON_BENCHMARK(function)                                                                                    \
    BENCHMARK(function)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true)

// Each line registers three runs, one per corpus index. The function names are also lookup keys:
// printRatio builds "BM_<op>_<library>" from its arguments, and a renamed function would drop out
// of the ratios without an error.
KM_JSON_BENCHMARK(BM_Decode_JSONCodec);
KM_JSON_BENCHMARK(BM_Decode_RapidJSON);
KM_JSON_BENCHMARK(BM_Decode_RapidJSONValidating);
KM_JSON_BENCHMARK(BM_Decode_PlatformJson);
KM_JSON_BENCHMARK(BM_DecodeRead_JSONCodec);
KM_JSON_BENCHMARK(BM_DecodeRead_RapidJSON);
KM_JSON_BENCHMARK(BM_Encode_JSONCodec);
KM_JSON_BENCHMARK(BM_EncodeRead_JSONCodec);
KM_JSON_BENCHMARK(BM_Encode_RapidJSON);

// Keeps every run's throughput to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Takes the figures out of each batch and then passes it on, so the usual console table still
    // appears.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) continue;
            // "BM_x/0/repeats:3_median" is kept as "BM_x/0_median".
            std::string name = run.benchmark_name();
            const std::size_t repeats = name.find("/repeats:");
            // The search for '_' starts at the suffix because the function name has underscores of
            // its own. In "BM_Decode_JSONCodec/0/repeats:3_median" the suffix starts at 21 and the
            // next '_' is at 31, so 10 characters go. With no '_' after it, the count is huge and
            // erase cuts to the end of the string.
            if (repeats != std::string::npos) name.erase(repeats, name.find('_', repeats) - repeats);
            // Other aggregates, such as the mean, land here as well under their own suffixes;
            // speed() asks only for the median.
            mSpeeds[name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median throughput of a benchmark ("BM_<op>_<library>/<corpus>"), 0 when it did not run.
    double speed(const char* op, const char* library, int corpus) const {
        char name[96];
        std::snprintf(name, sizeof name, "BM_%s_%s/%d_median", op, library, corpus);
        auto it = mSpeeds.find(name);
        return it == mSpeeds.end() ? 0 : it->second;
    }

    void printRatio(const char* title, const char* op, const char* library, const char* otherOp,
                    const char* otherLibrary) const {
        // The title waits for the first corpus with both figures, so a comparison whose benchmarks
        // were filtered out prints nothing at all.
        bool printed = false;
        for (int i = 0; i < 3; i++) {
            const double ours = speed(op, library, i), theirs = speed(otherOp, otherLibrary, i);
            // 0 stands for a missing figure; skipping it also keeps the division below from having
            // a zero divisor.
            if (ours == 0 || theirs == 0) continue;
            if (!printed) std::printf("%s\n", title);
            printed = true;
            // Throughputs are in bytes per second, shown in units of 10^6. With 6e8 against 4e8
            // the line reads 600.0, 400.0 and ratio 1.50; above 1 the codec is faster.
            std::printf("  %-8s  codec %8.1f   %-18s %8.1f   ratio %.2f\n", kCorpusNames[i], ours / 1e6, otherLibrary,
                        theirs / 1e6, ours / theirs);
        }
    }

    void printRatios() const {
        std::printf("\nThe JSON codec's speed as a ratio of RapidJSON's (medians, MB/s of the corpus):\n");
        printRatio("Decode (RapidJSON's DOM parse with its default flags, no UTF-8 check):", "Decode", "JSONCodec",
                   "Decode", "RapidJSON");
        printRatio("Decode (RapidJSON checking UTF-8, as the codec does):", "Decode", "JSONCodec", "Decode",
                   "RapidJSONValidating");
        printRatio("Encode (the decoded document, written before its values are read):", "Encode", "JSONCodec",
                   "Encode", "RapidJSON");
        printRatio("Decode and read every value (the codec makes its objects as they are read):", "DecodeRead",
                   "JSONCodec", "DecodeRead", "RapidJSON");
        // Set against the same RapidJSON run as the other encode comparison, since only the codec
        // is measured in two states.
        printRatio("Encode a document whose values exist as objects:", "EncodeRead", "JSONCodec", "Encode",
                   "RapidJSON");
        // The codec's side is the run that reads everything, because only reading makes its
        // objects. Its time therefore includes the walk, while the platform side's does not.
        printRatio("Decoding into the same object model: the codec against the platform JSON (RapidJSON converted "
                   "to objects):",
                   "DecodeRead", "JSONCodec", "Decode", "PlatformJson");
    }

private:
    // Bytes per second by shortened run name. A name reported again replaces the earlier figure.
    std::map<std::string, double> mSpeeds;
};

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksWithRatios<RatioReporter>(argc, argv);
}
