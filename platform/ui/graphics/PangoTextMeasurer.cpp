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

struct ThreadState {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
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

ThreadState& state() {
    thread_local ThreadState s;
    return s;
}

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

std::string sanitized(std::string_view utf8) {
    if (isValidUtf8(utf8) && utf8.find('\0') == std::string_view::npos) {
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

void configure(PangoLayout* layout, std::string_view text, const UIFont& font, int32_t wrapWidth, UILineBreakMode mode,
               int maxLines) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, FontConfiguration::kFamilies);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc, std::max(1.0, double(font.pointSize)) * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    PangoEllipsizeMode ellipsize = wrapWidth >= 0 ? ellipsizeOf(mode) : PANGO_ELLIPSIZE_NONE;
    bool wrap = wrapWidth >= 0 && (isWrappingLineBreakMode(mode) || maxLines > 1);
    pango_layout_set_width(layout, wrap || ellipsize != PANGO_ELLIPSIZE_NONE ? std::max(wrapWidth, 1) : -1);
    pango_layout_set_wrap(layout, mode == UILineBreakModeCharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, ellipsize);
    pango_layout_set_height(layout, ellipsize != PANGO_ELLIPSIZE_NONE && maxLines > 1 ? -maxLines : -1);
}

TextBox box(PangoLayout* layout, std::string_view text, int32_t wrapWidth, int maxLines) {
    TextBox out;
    if (text.empty()) {
        return out;
    }
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    // UTF-16 positions counted forward from the previous line start.
    std::size_t byteAt = 0, unitAt = 0;
    auto unitsTo = [&](std::size_t byte) {
        byte = std::min(byte, text.size());
        while (byteAt < byte) {
            char32_t c = decodeUtf8(text, byteAt);
            unitAt += c > 0xFFFF ? 2 : 1;
        }
        return unitAt;
    };
    std::vector<std::pair<std::size_t, PangoRectangle>> starts;
    std::vector<int> baselines;
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        starts.emplace_back(std::size_t(line->start_index), logical);
        baselines.push_back(pango_layout_iter_get_baseline(iter));
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    std::size_t count = starts.size();
    if (maxLines > 0) {
        count = std::min(count, std::size_t(maxLines));
    }
    int32_t top = count > 0 ? starts[0].second.y : 0;
    for (std::size_t i = 0; i < count; ++i) {
        LineBox lb;
        lb.start16 = uint32_t(unitsTo(starts[i].first));
        std::size_t endByte = i + 1 < starts.size() ? starts[i + 1].first : text.size();
        // Measure the length from a copy of the counter so the next line starts from this line's start.
        std::size_t saveByte = byteAt, saveUnit = unitAt;
        lb.len16 = uint32_t(unitsTo(endByte) - lb.start16);
        byteAt = saveByte;
        unitAt = saveUnit;
        const PangoRectangle& r = starts[i].second;
        lb.w = wrapWidth >= 0 ? std::min(r.width, wrapWidth) : r.width;
        lb.h = r.height;
        lb.baseline = baselines[i] - top;
        out.width = std::max(out.width, lb.w);
        out.height = r.y + r.height - top;
        out.lines.push_back(lb);
    }
    return out;
}

} // namespace PangoText

std::shared_ptr<PangoTextMeasurer> PangoTextMeasurer::create(std::size_t cacheCapacity) {
    if (!FontConfiguration::config() || !PangoText::threadContext()) {
        return nullptr;
    }
    return std::make_shared<PangoTextMeasurer>(cacheCapacity);
}

PangoTextMeasurer::PangoTextMeasurer(std::size_t cacheCapacity) : mCapacity(cacheCapacity) {}

FontMetrics PangoTextMeasurer::metrics(const UIFont& font) {
    FontMetrics m;
    PangoContext* context = PangoText::threadContext();
    if (!context) {
        return m;
    }
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, FontConfiguration::kFamilies);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc, std::max(1.0, double(font.pointSize)) * PANGO_SCALE);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, desc, nullptr);
    m.ascent = pango_font_metrics_get_ascent(metrics);
    m.descent = pango_font_metrics_get_descent(metrics);
    m.lineHeight = m.ascent + m.descent;
    pango_font_metrics_unref(metrics);
    pango_font_description_free(desc);
    return m;
}

TextBox PangoTextMeasurer::layoutUncached(std::string_view utf8, const UIFont& font, int32_t wrapWidth,
                                          UILineBreakMode mode, int maxLines) {
    PangoContext* context = PangoText::threadContext();
    if (!context || utf8.empty()) {
        return {};
    }
    std::string text = PangoText::sanitized(utf8);
    PangoLayout* layout = pango_layout_new(context);
    PangoText::configure(layout, text, font, wrapWidth, mode, maxLines);
    TextBox out = PangoText::box(layout, text, wrapWidth, maxLines);
    g_object_unref(layout);
    return out;
}

TextBox PangoTextMeasurer::layout(std::string_view utf8, const UIFont& font, int32_t wrapWidth, UILineBreakMode mode,
                                  int maxLines) {
    if (mCapacity == 0) {
        return layoutUncached(utf8, font, wrapWidth, mode, maxLines);
    }
    std::string key;
    key.reserve(utf8.size() + 24);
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
            mLru.splice(mLru.begin(), mLru, it->second);
            return it->second->box;
        }
    }
    TextBox box = layoutUncached(utf8, font, wrapWidth, mode, maxLines);
    std::lock_guard<std::mutex> lock(mMutex);
    if (mIndex.find(key) == mIndex.end()) {
        mLru.push_front({key, box});
        mIndex.emplace(std::move(key), mLru.begin());
        if (mLru.size() > mCapacity) {
            mIndex.erase(mLru.back().key);
            mLru.pop_back();
        }
    }
    return box;
}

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

std::vector<std::string> PangoTextMeasurer::familiesUsed(std::string_view utf8, const UIFont& font) {
    std::vector<std::string> out;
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
        if (run) {
            PangoFontDescription* desc = pango_font_describe(run->item->analysis.font);
            out.emplace_back(pango_font_description_get_family(desc));
            pango_font_description_free(desc);
        }
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);
    return out;
}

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
    g_free(families);
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t PangoTextMeasurer::cacheSize() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLru.size();
}

} // namespace pf
