// Rich-text layout: 1,000 mixed texts (mentions, links, face codes, CJK, Latin, emoji; 20 to 200 characters) laid
// out at 240 points in 14-point text through a fresh PangoTextMeasurer (an empty cache) each pass, beside a bare
// PangoLayout per text wrapped to the same width and asked its size, in the same run. Target: at most 2 x the bare
// Pango time. Also the link hit test on a text of ten links: at most 0.2 microseconds a call.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/MedianTimeReporter.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/graphics/FontConfiguration.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "widgets/text/UIRichText.h"

namespace {

// Times UIRichText layout against plain Pango over one generated set of texts, and times the link
// hit test by itself. The UIRichText benchmarks work through a process-wide TextMeasurer, so they
// install one before creating any rich text and set it back to null when done; the bare Pango side
// builds its own font map and context instead. The reporter gathers the results as the benchmarks
// run, and the summary then looks them up by function name, so a renamed benchmark must be renamed
// there too.
constexpr int kTexts = 1000;

std::vector<std::string> mixedTexts() {
    const char* latin[] = {"the", "quick", "brown", "fox",    "jumps",   "over",    "lazy",
                           "dog", "video", "share", "follow", "comment", "tonight", "amazing"};
    const char* links[] = {"@friend", "@小明", "@dancer_42", "http://kemmo.example/v/42", "https://kemmo.example/u/7"};
    const char* faces[] = {"[/01]", "[/12]", "[/33]", "[/46]", "[/00]"};
    const char* cjk[] = {"今天", "视频", "分享", "关注", "评论", "好看", "音乐", "朋友", "一起", "跳舞", "中文字符"};
    const char* emoji[] = {"\U0001F600", "\U0001F389", "\u2764\ufe0f", "\U0001F44D\U0001F3FB", "\U0001F525"};
    // The fixed seed, with plain remainders instead of library distributions, gives the same texts
    // on every run and standard library, so results stay comparable.
    std::mt19937 random(42);
    std::vector<std::string> texts;
    for (int i = 0; i < kTexts; ++i) {
        // The remainder spans 0 to 180, so the wanted length is 20 to 200 UTF-16 units. It is a
        // lower bound: the last piece is added whole, so a text at 199 that gains a 25-unit
        // address and its space ends at 225.
        const std::size_t length = 20 + random() % 181;
        std::string text;
        while (pf::utf16Length(text) < length) {
            // Out of 20 draws, 10 give a Latin word, 2 a link, 2 a face code, 4 a CJK word and 2
            // an emoji. Only words and links bring a trailing space, which keeps the next piece
            // from running into an address.
            const unsigned kind = random() % 20;
            if (kind < 10) {
                text += latin[random() % std::size(latin)];
                text += ' ';
            } else if (kind < 12) {
                text += links[random() % std::size(links)];
                text += ' ';
            } else if (kind < 14) {
                text += faces[random() % std::size(faces)];
            } else if (kind < 18) {
                text += cjk[random() % std::size(cjk)];
            } else {
                text += emoji[random() % std::size(emoji)];
            }
        }
        texts.push_back(text);
    }
    return texts;
}

// Built on the first call and kept until exit, so both layout benchmarks work on the same strings
// and the reference stays valid.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = mixedTexts();
    return all;
}

// Each pass: a fresh measurer, then every text laid out.
void BM_UIRichTextLayout(benchmark::State& state) {
    const pf::UIFont font = pf::UIFont::systemFontOfSize(14);
    for (auto _ : state) {
        // Created inside the timed loop, so its set-up cost is counted once per 1,000 texts.
        pf::TextMeasurer::setShared(pf::PangoTextMeasurer::create());
        float height = 0;
        for (const std::string& text : texts()) {
            auto rich = UIRichText::initWithText(text);
            rich->setFont(font);
            // Font and width go in before the layout is asked for; the width must match the 240
            // points of the bare side or the ratio means nothing.
            rich->setContrainedWidth(240);
            rich->layoutIfNeeded();
            height += rich->size().height;
        }
        benchmark::DoNotOptimize(height);
    }
    pf::TextMeasurer::setShared(nullptr);
    // One iteration covers 1,000 texts, so 10 iterations count as 10,000 items and the reported
    // rate is in texts.
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
}

// Each pass: a PangoLayout per text in the same fonts and options, wrapped at 240 points, asked its size.
void BM_BarePangoLayout(benchmark::State& state) {
    // The FreeType kind is asked for because the cast on the next line needs a Fontconfig-based
    // map.
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), pf::FontConfiguration::config());
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting off and unrounded glyph positions keep advances fractional, so line breaks do not
    // depend on snapping to whole pixels.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    pango_context_set_round_glyph_positions(context, FALSE);
    PangoFontDescription* desc = pango_font_description_from_string(pf::FontConfiguration::kFamilies);
    // An absolute size is in device units and bypasses the resolution: 14 * 1024 = 14336 Pango
    // units.
    pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
    for (auto _ : state) {
        int total = 0;
        for (const std::string& text : texts()) {
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, desc);
            // The length is in bytes of UTF-8, not in characters.
            pango_layout_set_text(layout, text.data(), int(text.size()));
            pango_layout_set_width(layout, 240 * PANGO_SCALE);
            // Breaks between words, but inside a word that is too wide for a line by itself, such
            // as a long run without spaces.
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            int width = 0, height = 0;
            // Pango lays out lazily, so asking for the size is what makes the work happen.
            pango_layout_get_size(layout, &width, &height);
            total += height;
            g_object_unref(layout);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
    pango_font_description_free(desc);
    cairo_font_options_destroy(options);
    g_object_unref(context);
    g_object_unref(map);
}

// Hit tests spread over and around a text of ten links.
void BM_LinkAtPoint(benchmark::State& state) {
    pf::TextMeasurer::setShared(pf::PangoTextMeasurer::create());
    // Eight mentions and two addresses make the ten links. Layout happens once, before the loop,
    // so only the lookup is timed.
    auto rich = UIRichText::initWithText("@one @two @three @four @five http://kemmo.example/a @six @seven @eight "
                                         "https://kemmo.example/b/c");
    rich->setContrainedWidth(240);
    rich->layoutIfNeeded();
    // x runs within 0 to 249 and y within -5 to 64, so some points miss the text: i = 0 gives (0,
    // -5), above it, and i = 27 gives (249, 12), right of the 240-point width.
    std::vector<pf::CGPoint> points;
    for (int i = 0; i < 64; ++i)
        points.push_back(pf::CGPointMake(float(i * 37 % 250), float(i * 11 % 70) - 5));
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        // The mask cycles through the 64 points without a division and works only while their
        // number is a power of two. Summing the hits keeps the calls from being optimized away.
        found += rich->linkAtPoint(points[i++ & 63]).has_value();
    }
    benchmark::DoNotOptimize(found);
    state.counters["links"] = rich->linksCount();
    pf::TextMeasurer::setShared(nullptr);
}

BENCHMARK(BM_UIRichTextLayout)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BarePangoLayout)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_LinkAtPoint)->Repetitions(3)->ReportAggregatesOnly(true);

// Each part prints only when its times are positive, which also guards the divisions when a filter
// leaves a benchmark out.
void printRatios(const MedianTimeReporter& reporter) {
    const double ours = reporter.seconds("BM_UIRichTextLayout"), bare = reporter.seconds("BM_BarePangoLayout");
    if (ours > 0 && bare > 0) {
        std::printf("\nRich-text layout of %d mixed texts, 14 pt at 240 pt, fresh measurer each pass (medians of CPU "
                    "time):\n",
                    kTexts);
        // The times are per pass, hence the division into kTexts: 0.02 s a pass is 50,000 texts/s.
        std::printf("  UIRichText        %9.0f texts/s\n  bare PangoLayout  %9.0f texts/s\n", kTexts / ours,
                    kTexts / bare);
        std::printf("  time ratio %.3f (target: at most 2)\n", ours / bare);
    }
    const double hit = reporter.seconds("BM_LinkAtPoint");
    if (hit > 0) std::printf("  linkAtPoint on ten links: %.3f us a call (target: at most 0.2)\n", hit * 1e6);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever is left stops the program
    // before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
