// The regular-expression string operations (NSString+RegexOps) beside ICU called directly, in the same run:
// - a warm isMatchedByRegex: on a 64-unit text against uregex_find on a precompiled pattern (target <= 1.3 x its
//   time) and against compiling the pattern on every call (target: at least 10 x faster);
// - splitting a 1 MiB CSV text at "," against an ICU find loop that makes the pieces (target <= 1.5 x);
// - replacing "\d+" in 1 MiB against uregex_replaceAll (target <= 1.5 x).
// Prints the median CPU times and the ratios after the table.
#include "platform/foundation/Array.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "widgets/util/NSString+RegexOps.h"

#include "bench/BenchMain.h"

#include <benchmark/benchmark.h>
#include <unicode/uregex.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using NSString_RegexOps::StringRef;

// Runs the same searches, splits and replacements through NSString_RegexOps and through ICU's C
// interface, then prints the median times as ratios. The inputs are fixed texts, built once and
// handed to ours as pf::String and to ICU as UTF-16; this helper passes the UTF-16 units on
// without copying, so the string must outlive the use of the pointer. Conversions of the input
// happen before the timing loops. RatioReporter stores each median under the benchmark's name and
// argument, and printRatios looks the pairs up by those names, so renaming a benchmark means
// changing its key there too.
const UChar* icu(const std::u16string& s) {
    return reinterpret_cast<const UChar*>(s.data());
}

// 64 units; the pattern matches only at the end, so every search scans the whole text.
const std::string kShortText = std::string(56, 'x') + " id=4711";
// Shared by the hit and the miss: both texts contain "id=", but only kShortText has a digit after
// it.
const std::string kShortPattern = "id=(\\d+)";
// 64 units with no match: ICU is asked every time (a found match is remembered, a failed search is not).
const std::string kShortMiss = std::string(56, 'x') + " id=abc";

// 1 MiB of rows with four commas each, built on first use; row 2 is "row2,alpha,12.5,14,beta
// gamma". It is plain ASCII, so the UTF-16 copy has as many units as this has bytes.
const std::string& csvText() {
    static const std::string text = [] {
        std::string out;
        for (int row = 0; out.size() < (1u << 20); ++row)
            out += "row" + std::to_string(row) + ",alpha,12.5," + std::to_string(row * 7) + ",beta gamma\n";
        // Rows are added whole until the size is reached, so the last one may be cut short here.
        out.resize(1u << 20);
        return out;
    }();
    return text;
}

// 1 MiB with two numbers in each phrase, built on first use; i = 3 gives "item 111 costs 3 units;
// ".
const std::string& digitsText() {
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < (1u << 20); ++i)
            out += "item " + std::to_string(i * 37) + " costs " + std::to_string(i % 500) + " units; ";
        out.resize(1u << 20);
        return out;
    }();
    return text;
}

// Owns one compiled pattern and closes it at the end of the scope. ICU keeps its own copy of the
// pattern, so the local UTF-16 string may go; a text given to uregex_setText is not copied and has
// to outlive the searches.
struct Regex {
    URegularExpression* regex = nullptr;
    Regex(const std::string& pattern) {
        const std::u16string p = pf::utf8ToUtf16(pattern);
        UErrorCode status = U_ZERO_ERROR;
        regex = uregex_open(icu(p), static_cast<int32_t>(p.size()), 0, nullptr, &status);
    }
    ~Regex() { uregex_close(regex); }
};

// Both strings are made once and reused, so after the first call the loop measures the warm case.
void BM_Match_Ours(benchmark::State& state) {
    const StringRef text = pf::String::create(kShortText);
    const StringRef pattern = pf::String::create(kShortPattern);
    for (auto _ : state)
        benchmark::DoNotOptimize(NSString_RegexOps::isMatchedByRegex(text, pattern));
}

void BM_MatchMiss_Ours(benchmark::State& state) {
    const StringRef text = pf::String::create(kShortMiss);
    const StringRef pattern = pf::String::create(kShortPattern);
    for (auto _ : state)
        benchmark::DoNotOptimize(NSString_RegexOps::isMatchedByRegex(text, pattern));
}

// The argument picks the text: 0 the one that matches, 1 the one that does not. Pattern and text
// are set before the loop, which leaves only the search to be timed.
void BM_Match_ICUPrecompiled(benchmark::State& state) {
    Regex re(kShortPattern);
    const std::u16string text = pf::utf8ToUtf16(state.range(0) ? kShortMiss : kShortText);
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(re.regex, icu(text), static_cast<int32_t>(text.size()), &status);
    for (auto _ : state)
        benchmark::DoNotOptimize(uregex_find(re.regex, 0, &status));
}

// Compiling, setting the text, searching and closing are all timed; only the conversion to UTF-16
// is not. The status is fresh in each iteration because ICU functions do nothing when handed a
// failed one.
void BM_Match_ICUCompileEachCall(benchmark::State& state) {
    const std::u16string text = pf::utf8ToUtf16(kShortText);
    const std::u16string pattern = pf::utf8ToUtf16(kShortPattern);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        URegularExpression* re = uregex_open(icu(pattern), static_cast<int32_t>(pattern.size()), 0, nullptr, &status);
        uregex_setText(re, icu(text), static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(uregex_find(re, 0, &status));
        uregex_close(re);
    }
}

void BM_Split_Ours(benchmark::State& state) {
    const StringRef text = pf::String::create(csvText());
    const StringRef comma = pf::String::create(",");
    for (auto _ : state)
        benchmark::DoNotOptimize(NSString_RegexOps::componentsSeparatedByRegex(text, comma)->count());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * csvText().size()));
}

// What one would write with ICU alone: a find loop over the UTF-16 text, each piece made a UTF-8 text.
void BM_Split_ICUFindLoop(benchmark::State& state) {
    Regex re(",");
    const std::u16string text = pf::utf8ToUtf16(csvText());
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(re.regex, icu(text), static_cast<int32_t>(text.size()), &status);
    for (auto _ : state) {
        std::vector<std::string> pieces;
        // Where the current piece starts. For "a,b" the comma spans 1 to 2, so "a" is stored,
        // previous becomes 2 and the tail "b" is added after the loop.
        int32_t previous = 0;
        // findNext goes on from the last match, so without this reset every iteration after the
        // first would find nothing.
        uregex_reset(re.regex, 0, &status);
        while (uregex_findNext(re.regex, &status)) {
            const int32_t start = uregex_start(re.regex, 0, &status);
            pieces.push_back(pf::utf16ToUtf8(std::u16string_view(text).substr(previous, start - previous)));
            previous = uregex_end(re.regex, 0, &status);
        }
        // The text after the last comma, which makes one more piece than there are matches; it
        // would be empty if the text ended in a comma.
        pieces.push_back(pf::utf16ToUtf8(std::u16string_view(text).substr(previous)));
        benchmark::DoNotOptimize(pieces.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * csvText().size()));
}

void BM_Replace_Ours(benchmark::State& state) {
    const StringRef text = pf::String::create(digitsText());
    const StringRef digits = pf::String::create("\\d+");
    const StringRef with = pf::String::create("#");
    for (auto _ : state)
        benchmark::DoNotOptimize(NSString_RegexOps::stringByReplacingOccurrencesOfRegex(text, digits, with));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * digitsText().size()));
}

void BM_Replace_ICUReplaceAll(benchmark::State& state) {
    Regex re("\\d+");
    const std::u16string text = pf::utf8ToUtf16(digitsText());
    const std::u16string with = u"#";
    // Each match of at least one digit becomes a single "#", so the result is never longer than
    // the text, and the 16 extra units leave room for the terminating zero.
    std::vector<UChar> out(text.size() + 16);
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(re.regex, icu(text), static_cast<int32_t>(text.size()), &status);
    for (auto _ : state) {
        // Cleared each time, since a failure left over from one iteration would make the later
        // calls return at once and look fast.
        status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(
            uregex_replaceAll(re.regex, icu(with), 1, out.data(), static_cast<int32_t>(out.size()), &status));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * digitsText().size()));
}

// Expands to the registered benchmark's pointer, so Arg and Unit can be chained after it.
// Aggregates are needed because RatioReporter reads only the median.
#define KM_REGEX_BENCHMARK(fn) BENCHMARK(fn)->Repetitions(5)->ReportAggregatesOnly(true)

KM_REGEX_BENCHMARK(BM_Match_Ours);
// The argument becomes part of the key, "BM_Match_ICUPrecompiled/0" here and "/1" for the miss, as
// printRatios expects.
KM_REGEX_BENCHMARK(BM_Match_ICUPrecompiled)->Arg(0);
KM_REGEX_BENCHMARK(BM_MatchMiss_Ours);
KM_REGEX_BENCHMARK(BM_Match_ICUPrecompiled)->Arg(1);
KM_REGEX_BENCHMARK(BM_Match_ICUCompileEachCall);
// Both sides of a pair need the same unit, because the times are stored in the unit of each
// benchmark and divided as they are.
KM_REGEX_BENCHMARK(BM_Split_Ours)->Unit(benchmark::kMillisecond);
KM_REGEX_BENCHMARK(BM_Split_ICUFindLoop)->Unit(benchmark::kMillisecond);
KM_REGEX_BENCHMARK(BM_Replace_Ours)->Unit(benchmark::kMillisecond);
KM_REGEX_BENCHMARK(BM_Replace_ICUReplaceAll)->Unit(benchmark::kMillisecond);

// Keeps the median time of every benchmark to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Called as results come in; a benchmark with an argument is stored as name, slash, argument,
    // and one without as the bare name.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                mTimes[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedCPUTime(); // CPU time: the machine may be shared; both sides are single-threaded
        ConsoleReporter::ReportRuns(runs);
    }

    // The targets are only printed beside the ratios; nothing here compares against them.
    void printRatios() const {
        std::printf("\nMedian CPU times as ratios (ours / ICU; below 1 is faster):\n");
        ratio("isMatchedByRegex: (warm, 64 units) vs precompiled uregex_find", "BM_Match_Ours",
              "BM_Match_ICUPrecompiled/0", "target <= 1.3");
        ratio("isMatchedByRegex: (warm, 64 units, no match) vs precompiled uregex_find", "BM_MatchMiss_Ours",
              "BM_Match_ICUPrecompiled/1", "for information: ICU searches on every call");
        ratio("isMatchedByRegex: (warm, 64 units) vs compiling on every call", "BM_Match_Ours",
              "BM_Match_ICUCompileEachCall", "target <= 0.1, i.e. at least 10 x faster");
        ratio("componentsSeparatedByRegex: 1 MiB CSV vs an ICU find loop", "BM_Split_Ours", "BM_Split_ICUFindLoop",
              "target <= 1.5");
        ratio("stringByReplacingOccurrencesOfRegex: \\d+ in 1 MiB vs uregex_replaceAll", "BM_Replace_Ours",
              "BM_Replace_ICUReplaceAll", "target <= 1.5");
    }

private:
    // Divides our time by ICU's, so 0.1 means ten times faster. If either side did not run, or
    // ICU's time is 0, the line is left out.
    void ratio(const char* title, const char* ours, const char* theirs, const char* target) const {
        const auto a = mTimes.find(ours), b = mTimes.find(theirs);
        if (a == mTimes.end() || b == mTimes.end() || b->second == 0) return;
        std::printf("  %-75s %6.2f   (%s)\n", title, a->second / b->second, target);
    }

    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksWithRatios<RatioReporter>(argc, argv);
}
