/*
 * Measures text with Pango: a string, a font and a wrap width go in, and line boxes in Pango units
 * (1024 to one unit of font size) with UTF-16 positions come out. Each thread has its own font map
 * and context, built on first use, so layouts are never shared between threads. Text is made
 * acceptable to Pango first, then configure sets up a layout and box reads its lines, in that
 * order and with the same string. The finished boxes are shared through one least-recently-used
 * cache under a mutex, which is not held while measuring.
 */
#include "platform/ui/graphics/PangoTextMeasurer.h"

#include <pango/pangofc-fontmap.h>

#include <algorithm>

#include "platform/foundation/Utf16.h"
#include "platform/ui/graphics/CairoBridge.h"
#include "platform/ui/graphics/FontConfiguration.h"
#include "platform/ui/graphics/PangoText.h"

namespace pf {
namespace PangoText {
namespace {

// Shared by the thread's context and each one from newContext, so that measured and drawn text
// agree. With hinting and glyph rounding off, advances keep their fractions; if only one side
// rounded them, lines could break at different places.
void applyOptions(PangoContext* context) {
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
}

// The map and context are both null when the fonts are missing, and a context never exists without
// a map. Callers therefore need to test only the one they use.
struct ThreadState {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    bool withFallbacks = false;
    ThreadState() {
        FcConfig* config = FontConfiguration::config();
        if (!config) {
            return;
        }
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (!map) {
            return;
        }
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        context = pango_font_map_create_context(map);
        applyOptions(context);
    }
    ~ThreadState() {
        if (context) {
            g_object_unref(context);
        }
        if (map) {
            g_object_unref(map);
        }
    }
};

// Built the first time a thread asks and destroyed when that thread ends, so nothing obtained from
// it may be passed to another thread.
ThreadState& state() {
    thread_local ThreadState s;
    return s;
}

// The wrapping and clipping modes fall to the default: they cut without an ellipsis.
PangoEllipsizeMode ellipsizeOf(UILineBreakMode mode) {
    switch (mode) {
    case UILineBreakModeHeadTruncation:
        return PANGO_ELLIPSIZE_START;
    case UILineBreakModeTailTruncation:
        return PANGO_ELLIPSIZE_END;
    case UILineBreakModeMiddleTruncation:
        return PANGO_ELLIPSIZE_MIDDLE;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

} // namespace

// A one-way switch: once a thread has the fallback faces it keeps them, and later calls return at
// the first test. If the fallback configuration can't be had, the flag stays false and the next
// text that needs it tries again.
void prepareFor(std::string_view text) {
    ThreadState& s = state();
    if (s.withFallbacks || !s.map || !FontConfiguration::needsFallbacks(text)) {
        return;
    }
    // The thread's contexts and layouts see the font map change and set their text again in the new faces; text in
    // the first faces is set as before, since the fallbacks come after them.
    if (FcConfig* all = FontConfiguration::configWithFallbacks()) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(s.map), all);
        s.withFallbacks = true;
    }
}

PangoFontMap* threadFontMap() {
    return state().map;
}
PangoContext* threadContext() {
    return state().context;
}

PangoContext* newContext() {
    PangoFontMap* map = threadFontMap();
    if (!map) {
        return nullptr;
    }
    PangoContext* context = pango_font_map_create_context(map);
    applyOptions(context);
    return context;
}

// NUL is a valid code point in UTF-8, so it has to be searched for separately from the
// well-formedness check.
bool isPangoText(std::string_view utf8) {
    return utf8.find('\0') == std::string_view::npos && isValidUtf8(utf8);
}

std::string sanitized(std::string_view utf8) {
    if (isPangoText(utf8)) {
        return std::string(utf8);
    }
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = decodeUtf8(utf8, pos);
        appendUtf8(out, c == 0 ? U'\uFFFD' : c);
    }
    return out;
}

// The pointer is borrowed and lasts only until its entry is evicted, so hand it to Pango at once
// and don't keep it. Entries leave in the order they were added, however recently they were used.
const PangoFontDescription* fontDescription(const UIFont& font) {
    // A few sizes are in use at a time; keep their descriptions for the thread.
    struct Cache {
        std::vector<std::pair<UIFont, PangoFontDescription*>> entries;
        ~Cache() {
            for (auto& e : entries) {
                pango_font_description_free(e.second);
            }
        }
    };
    thread_local Cache cache;
    for (const auto& e : cache.entries) {
        if (e.first == font) {
            return e.second;
        }
    }
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, FontConfiguration::kFamilies);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is in Pango units and skips the point-to-pixel conversion: size 17 becomes
    // 17 * 1024 = 17408. Sizes below 1 are raised to 1.
    pango_font_description_set_absolute_size(desc, std::max(1.0, double(font.pointSize)) * PANGO_SCALE);
    if (cache.entries.size() >= 32) {
        pango_font_description_free(cache.entries.front().second);
        cache.entries.erase(cache.entries.begin());
    }
    cache.entries.emplace_back(font, desc);
    return desc;
}

// A negative wrapWidth means no limit, which turns off both wrapping and the ellipsis. The wrap
// width is in Pango units, not in points.
void configure(PangoLayout* layout, std::string_view text, const UIFont& font, int32_t wrapWidth, UILineBreakMode mode,
               int maxLines) {
    prepareFor(text);
    pango_layout_set_font_description(layout, fontDescription(font));
    pango_layout_set_text(layout, text.data(), int(text.size()));
    PangoEllipsizeMode ellipsize = wrapWidth >= 0 ? ellipsizeOf(mode) : PANGO_ELLIPSIZE_NONE;
    bool wrap = wrapWidth >= 0 && (isWrappingLineBreakMode(mode) || maxLines > 1);
    // Pango reads -1 as no width, so the width is set only when something wraps or is ellipsized;
    // otherwise the line runs on and box trims its width. A wrap width of 0 is passed as 1.
    pango_layout_set_width(layout, wrap || ellipsize != PANGO_ELLIPSIZE_NONE ? std::max(wrapWidth, 1) : -1);
    pango_layout_set_wrap(layout, mode == UILineBreakModeCharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    // A line broken inside a word ends where it breaks: no hyphen is put in (Pango's default would add one).
    static PangoAttrList* const noHyphens = [] {
        PangoAttrList* list = pango_attr_list_new();
        pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
        return list;
    }();
    // The list is built once and shared by the layouts of all threads, so it must not be changed
    // after that.
    pango_layout_set_attributes(layout, noHyphens);
    pango_layout_set_ellipsize(layout, ellipsize);
    // A negative height counts lines per paragraph: tail truncation with maxLines 3 gives -3, and
    // the ellipsis lands on the third line. Text with several paragraphs can still produce more
    // lines than maxLines, which is why box cuts again.
    pango_layout_set_height(layout, ellipsize != PANGO_ELLIPSIZE_NONE && maxLines > 1 ? -maxLines : -1);
}

// The text must be the very string the layout holds, because Pango's line starts are byte offsets
// into it. Empty text gives an empty box, although Pango itself would report one line.
TextBox box(PangoLayout* layout, std::string_view text, int32_t wrapWidth, int maxLines) {
    TextBox out;
    if (text.empty()) {
        return out;
    }
    // UTF-16 positions counted forward through the text, line by line.
    std::size_t byteAt = 0, unitAt = 0;
    // Continues from where the last call stopped, so the offsets asked for must never go down; in
    // return the whole text is decoded only once. For an "a", an emoji of 4 bytes and a "b", byte
    // 5 gives 1 + 2 = 3 units and byte 6 gives 4.
    auto unitsTo = [&](std::size_t byte) {
        byte = std::min(byte, text.size());
        while (byteAt < byte) {
            char32_t c = decodeUtf8(text, byteAt);
            unitAt += c > 0xFFFF ? 2 : 1;
        }
        return uint32_t(unitAt);
    };
    int lineCount = pango_layout_get_line_count(layout);
    int kept = maxLines > 0 ? std::min(lineCount, maxLines) : lineCount;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int32_t top = 0;
    for (int i = 0; i < kept; ++i) {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle r;
        pango_layout_iter_get_line_extents(iter, nullptr, &r);
        if (i == 0) {
            top = r.y;
        }
        LineBox lb;
        lb.start16 = unitsTo(std::size_t(line->start_index));
        // An unwrapped line can be wider than the limit, so its reported width is trimmed here.
        lb.w = wrapWidth >= 0 ? std::min(r.width, wrapWidth) : r.width;
        lb.h = r.height;
        lb.baseline = pango_layout_iter_get_baseline(iter) - top;
        out.width = std::max(out.width, lb.w);
        // Overwritten on each turn, so it ends as the distance from the top of the first line to
        // the bottom of the last one kept.
        out.height = r.y + r.height - top;
        if (!out.lines.empty()) {
            // A line's length is known only once the next one starts. It therefore includes the
            // line break between them and any spaces at the wrap.
            out.lines.back().len16 = lb.start16 - out.lines.back().start16;
        }
        out.lines.push_back(lb);
        pango_layout_iter_next_line(iter);
    }
    pango_layout_iter_free(iter);
    // The last line kept runs to the next line's start, or to the end of the text.
    std::size_t end =
        kept < lineCount ? std::size_t(pango_layout_get_line_readonly(layout, kept)->start_index) : text.size();
    if (!out.lines.empty()) {
        out.lines.back().len16 = unitsTo(end) - out.lines.back().start16;
    }
    return out;
}

} // namespace PangoText

// Null when the calling thread can't set up its fonts. Other threads set up their own state on
// their first call.
std::shared_ptr<PangoTextMeasurer> PangoTextMeasurer::create(std::size_t cacheCapacity) {
    if (!FontConfiguration::config() || !PangoText::threadContext()) {
        return nullptr;
    }
    return std::make_shared<PangoTextMeasurer>(cacheCapacity);
}

PangoTextMeasurer::PangoTextMeasurer(std::size_t cacheCapacity) : mCapacity(cacheCapacity) {}

// Ascent and descent are in Pango units and the line height is just their sum, with no extra gap.
// Without a context the default metrics are returned.
FontMetrics PangoTextMeasurer::metrics(const UIFont& font) {
    FontMetrics m;
    PangoContext* context = PangoText::threadContext();
    if (!context) {
        return m;
    }
    PangoFontMetrics* metrics = pango_context_get_metrics(context, PangoText::fontDescription(font), nullptr);
    m.ascent = pango_font_metrics_get_ascent(metrics);
    m.descent = pango_font_metrics_get_descent(metrics);
    m.lineHeight = m.ascent + m.descent;
    pango_font_metrics_unref(metrics);
    return m;
}

TextBox PangoTextMeasurer::layoutUncached(std::string_view utf8, const UIFont& font, int32_t wrapWidth,
                                          UILineBreakMode mode, int maxLines) {
    PangoContext* context = PangoText::threadContext();
    if (!context || utf8.empty()) {
        return {};
    }
    // Owns the replaced text while the view points into it, so it must outlive both configure and
    // box. Text that Pango takes as it is gets measured without a copy.
    std::string copy;
    std::string_view text = utf8;
    if (!PangoText::isPangoText(utf8)) {
        copy = PangoText::sanitized(utf8);
        text = copy;
    }
    PangoLayout* layout = pango_layout_new(context);
    PangoText::configure(layout, text, font, wrapWidth, mode, maxLines);
    TextBox out = PangoText::box(layout, text, wrapWidth, maxLines);
    g_object_unref(layout);
    return out;
}

// May be called from several threads. Whatever influences the result must be part of the key, or a
// box measured for other settings would be returned.
TextBox PangoTextMeasurer::layout(std::string_view utf8, const UIFont& font, int32_t wrapWidth, UILineBreakMode mode,
                                  int maxLines) {
    if (mCapacity == 0) {
        return layoutUncached(utf8, font, wrapWidth, mode, maxLines);
    }
    std::string key;
    key.reserve(utf8.size() + 24);
    // Appends the raw bytes of a value. The fixed-size fields come before the text, so no
    // separator is needed and two different requests can't run together into one key. A type with
    // padding bytes must not be put here, as equal values could then give different keys.
    auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(font.pointSize);
    put(font.bold);
    put(wrapWidth);
    put(mode);
    put(maxLines);
    key.append(utf8);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mIndex.find(key);
        if (it != mIndex.end()) {
            // Moves the entry to the front as the most recently used. Splicing keeps list
            // iterators valid, so the index needs no update.
            mLru.splice(mLru.begin(), mLru, it->second);
            return it->second->box;
        }
    }
    // Measured outside the lock so that a slow layout doesn't hold up other threads. Two threads
    // may then measure the same text; the second finds the key present below and leaves the stored
    // entry alone.
    TextBox box = layoutUncached(utf8, font, wrapWidth, mode, maxLines);
    std::lock_guard<std::mutex> lock(mMutex);
    if (mIndex.find(key) == mIndex.end()) {
        // The list takes a copy of the key before the index takes the original by move; swapping
        // these two steps would store an empty key in the list.
        mLru.push_front({key, box});
        mIndex.emplace(std::move(key), mLru.begin());
        if (mLru.size() > mCapacity) {
            // The index entry goes first, because its key is read from the list node that the next
            // line destroys. With a capacity of 2, a third text drops the one unused for longest.
            mIndex.erase(mLru.back().key);
            mLru.pop_back();
        }
    }
    return box;
}

// Measures under the transform and target of a drawing context. It isn't cached, since the result
// can depend on that context and the key knows nothing of it.
TextBox PangoTextMeasurer::layoutInContext(const CGContextRef& c, std::string_view utf8, const UIFont& font,
                                           int32_t wrapWidth, UILineBreakMode mode, int maxLines) {
    PangoContext* context = PangoText::newContext();
    if (!context || utf8.empty()) {
        if (context) {
            g_object_unref(context);
        }
        return {};
    }
    if (c) {
        // Changes the Pango context, which is why a fresh one is used here: on the thread's shared
        // context the transform would leak into later measurements.
        pango_cairo_update_context(c->cr(), context);
    }
    std::string text = PangoText::sanitized(utf8);
    PangoLayout* layout = pango_layout_new(context);
    PangoText::configure(layout, text, font, wrapWidth, mode, maxLines);
    TextBox out = PangoText::box(layout, text, wrapWidth, maxLines);
    g_object_unref(layout);
    g_object_unref(context);
    return out;
}

// Reports how the text was split by font and direction, unwrapped and uncut. Offsets are bytes of
// the sanitized text, not of the input: in "a", NUL, "b" the NUL grows from 1 byte to the 3 of
// U+FFFD, so "b" moves from byte 2 to byte 4.
std::vector<PangoTextMeasurer::Run> PangoTextMeasurer::runs(std::string_view utf8, const UIFont& font) {
    std::vector<Run> out;
    PangoContext* context = PangoText::threadContext();
    if (!context) {
        return out;
    }
    std::string text = PangoText::sanitized(utf8);
    PangoLayout* layout = pango_layout_new(context);
    PangoText::configure(layout, text, font, -1, UILineBreakModeClip, 0);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        if (!run) {
            // Pango marks the end of a line with a null run. In a do-while loop, continue still
            // evaluates the condition, so the iterator moves on.
            continue;
        }
        Run r;
        PangoFontDescription* desc = pango_font_describe(run->item->analysis.font);
        r.family = pango_font_description_get_family(desc);
        pango_font_description_free(desc);
        r.start = std::size_t(run->item->offset);
        r.end = r.start + std::size_t(run->item->length);
        // Odd bidi levels run right to left: 0 is plain left-to-right text, 1 right-to-left, and 2
        // left-to-right text inside it.
        r.rightToLeft = run->item->analysis.level % 2 == 1;
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(iter, nullptr, &logical);
        int32_t x = logical.x;
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& g = run->glyphs->glyphs[i];
            // Clusters count from the start of the run, so a run at byte 6 with cluster 2 points
            // to byte 8. The offset shifts this glyph alone; only the width moves the pen for the
            // next one. The flag marks a character for which no font had a glyph.
            r.glyphs.push_back({r.start + std::size_t(run->glyphs->log_clusters[i]), x + g.geometry.x_offset,
                                (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0});
            x += g.geometry.width;
        }
        out.push_back(std::move(r));
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);
    return out;
}

// One name per run, so a family repeats when the text returns to it.
std::vector<std::string> PangoTextMeasurer::familiesUsed(std::string_view utf8, const UIFont& font) {
    std::vector<std::string> out;
    for (Run& run : runs(utf8, font)) {
        out.push_back(std::move(run.family));
    }
    return out;
}

// The answer belongs to the calling thread: it can grow after prepareFor has switched that
// thread's map to the fallbacks.
std::vector<std::string> PangoTextMeasurer::fontMapFamilies() {
    std::vector<std::string> out;
    PangoFontMap* map = PangoText::threadFontMap();
    if (!map) {
        return out;
    }
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(map, &families, &n);
    for (int i = 0; i < n; ++i) {
        out.emplace_back(pango_font_family_get_name(families[i]));
    }
    // Only the array is ours to free; the families in it belong to the font map. The names are
    // sorted because Pango promises no order.
    g_free(families);
    std::sort(out.begin(), out.end());
    return out;
}

// Takes the lock because another thread may be adding or evicting entries at the same moment.
std::size_t PangoTextMeasurer::cacheSize() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLru.size();
}

} // namespace pf
