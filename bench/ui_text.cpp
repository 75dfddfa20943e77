// Text measuring: 1,000 mixed texts (Latin, CJK, emoji) wrapped at 240 points in 14-point text through the
// PangoTextMeasurer, beside a bare PangoLayout doing the same work in the same run. The measurer's cache holds 256
// answers, fewer than the texts measured in turn, so every call lays out again: the ratio shows the measurer's own
// cost (UTF-16 line positions, the cache) over Pango's. Target: at most 1.2 x the bare Pango time.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/MedianTimeReporter.h"
#include "platform/ui/graphics/FontConfiguration.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"

namespace {

// Measures one text per iteration, taking the generated texts in rotation, once through a
// PangoTextMeasurer and once through a PangoLayout made for that text. Both sides use the same
// texts, wrap width and font size, and read back a height so that the work cannot be skipped. The
// list is built once and shared. The summary divides the two medians, which it finds in the
// reporter by benchmark name after the run.
std::vector<std::string> mixedTexts() {
    const char* latin[] = {"the",
                           "quick",
                           "brown",
                           "fox",
                           "jumps",
                           "over",
                           "lazy",
                           "dog",
                           "video",
                           "share",
                           "follow",
                           "comment",
                           "tonight",
                           "amazing",
                           "#dance",
                           "@friend",
                           "http://example.com/v/42"};
    const char* cjk[] = {"今天", "视频", "分享", "关注", "评论", "好看", "音乐", "朋友", "一起", "跳舞", "中文字符"};
    // Some entries are more than one code point, a heart with a variation selector and a thumb
    // with a skin tone, so shaping has to join them into one glyph.
    const char* emoji[] = {"😀", "🎉", "❤️", "👍🏻", "🔥", "🎬"};
    // A fixed seed and plain remainders repeat the same texts on every run.
    std::mt19937 random(42);
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) {
        std::string text;
        // 3 to 32 pieces a text. Of 10 draws, 6 give a Latin piece with a space after it, 3 a CJK
        // word and 1 an emoji; the last two add no space and run on into what follows.
        int words = 3 + int(random() % 30);
        for (int w = 0; w < words; ++w) {
            unsigned kind = random() % 10;
            if (kind < 6) {
                text += latin[random() % std::size(latin)];
                text += ' ';
            } else if (kind < 9) {
                text += cjk[random() % std::size(cjk)];
            } else {
                text += emoji[random() % std::size(emoji)];
            }
        }
        texts.push_back(text);
    }
    return texts;
}

// Made on the first call and kept until exit, so references into it stay valid across iterations.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = mixedTexts();
    return all;
}

// In Pango units: 240 * 1024 = 245760.
constexpr int32_t kWrap = 240 * PANGO_SCALE;

void BM_PangoTextMeasurer(benchmark::State& state) {
    // One measurer serves the whole run, so its creation is outside the timing and its cache
    // carries over between iterations.
    auto measurer = pf::PangoTextMeasurer::create();
    pf::UIFont font = pf::UIFont::systemFontOfSize(14);
    std::size_t i = 0;
    for (auto _ : state) {
        // The strict rotation matters: repeating a text soon after its last use, or a list short
        // enough for the cache, would time lookups instead of layout.
        const std::string& text = texts()[i++ % texts().size()];
        pf::TextBox box = measurer->layout(text, font, kWrap, pf::UILineBreakModeWordWrap, 0);
        benchmark::DoNotOptimize(box.height);
    }
    // One text per iteration, so items equal iterations.
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The same request on a bare PangoLayout: same fonts and options, the size and each line's extents read.
void BM_BarePangoLayout(benchmark::State& state) {
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), pf::FontConfiguration::config());
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    // These options and the unrounded positions below keep glyph advances fractional, so widths
    // and line breaks do not depend on pixel snapping.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    pango_context_set_round_glyph_positions(context, FALSE);
    // The description is made once and reused; each layout takes its own copy.
    PangoFontDescription* desc = pango_font_description_from_string(pf::FontConfiguration::kFamilies);
    pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& text = texts()[i++ % texts().size()];
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_text(layout, text.data(), int(text.size()));
        pango_layout_set_width(layout, kWrap);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // Pango lays out on demand, and asking for the iterator triggers it.
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        int height = 0;
        // A layout has at least one line, even for empty text, so the body may run before the
        // first test.
        do {
            PangoRectangle logical;
            // Null skips the ink extents; the logical rectangle holds the line height that is
            // summed.
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            height += logical.height;
        } while (pango_layout_iter_next_line(iter));
        // The iterator belongs to the caller and is freed apart from the layout.
        pango_layout_iter_free(iter);
        g_object_unref(layout);
        benchmark::DoNotOptimize(height);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    pango_font_description_free(desc);
    cairo_font_options_destroy(options);
    g_object_unref(context);
    g_object_unref(map);
}

BENCHMARK(BM_PangoTextMeasurer)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BarePangoLayout)->Repetitions(3)->ReportAggregatesOnly(true);

// Needs both times to be positive, which also keeps the divisions below valid.
void printRatio(const MedianTimeReporter& reporter) {
    double ours = reporter.seconds("BM_PangoTextMeasurer"), bare = reporter.seconds("BM_BarePangoLayout");
    if (ours <= 0 || bare <= 0) {
        return;
    }
    std::printf("\nText measuring, 14 pt wrapped at 240 pt (medians of CPU time):\n");
    // The time of an iteration is the time of one text, so the rate is its inverse: 0.00002 s
    // gives 50,000 texts/s.
    std::printf("  PangoTextMeasurer %9.0f texts/s\n  bare PangoLayout  %9.0f texts/s\n", 1 / ours, 1 / bare);
    std::printf("  time ratio %.3f (target: at most 1.2)\n", ours / bare);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianTimeReporter reporter;
    // The reporter has no times to look up until this returns, so the ratio is printed after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter);
    benchmark::Shutdown();
    return 0;
}
