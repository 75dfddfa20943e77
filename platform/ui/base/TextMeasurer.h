#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/base/UIFont.h"
#include "platform/ui/base/UIText.h"

namespace pf {

// Text metrics in integer units of 1/1024 point; positions in UTF-16 units.
inline constexpr int32_t kTextUnitsPerPoint = 1024;

inline int32_t textUnitsFromPoints(double points) {
    return static_cast<int32_t>(points * kTextUnitsPerPoint + (points < 0 ? -0.5 : 0.5));
}
inline double pointsFromTextUnits(int32_t units) {
    return double(units) / kTextUnitsPerPoint;
}
// Whole points, rounded up: (u + 1023) / 1024.
inline int32_t wholePointsFromTextUnits(int32_t units) {
    return units <= 0 ? 0 : (units + kTextUnitsPerPoint - 1) / kTextUnitsPerPoint;
}

struct FontMetrics {
    int32_t ascent = 0;     // above the baseline
    int32_t descent = 0;    // below the baseline (positive)
    int32_t lineHeight = 0; // baseline to baseline
    bool operator==(const FontMetrics&) const = default;
};

struct LineBox {
    uint32_t start16 = 0; // first UTF-16 unit of the line
    uint32_t len16 = 0;   // UTF-16 units of the line, its line break included
    int32_t w = 0;        // width (trailing white space left out), at most the wrap width when one is given
    int32_t h = 0;        // height
    int32_t baseline = 0; // from the top of the whole text
    bool operator==(const LineBox&) const = default;
};

struct TextBox {
    int32_t width = 0;  // widest line
    int32_t height = 0; // all lines
    std::vector<LineBox> lines;
    bool operator==(const TextBox&) const = default;
};

// Lays text out in lines. Hard line breaks (newline, carriage return, CR LF, U+2028, U+2029) always end a line;
// empty text has no lines.
//
// layout(text, font, wrapWidth, mode, maxLines):
// - wrapWidth < 0: no width limit, every paragraph is one line.
// - word and character modes wrap at wrapWidth (by words, breaking anywhere in CJK and inside a word too long
//   for a line; or by characters). The clip and truncation modes measure each paragraph as one line, cut to
//   wrapWidth, unless maxLines > 1: then they wrap by words and apply the mode to the last line.
// - maxLines > 0 keeps the first maxLines lines; the last one is cut there (a truncation mode marks the cut).
// A line never breaks inside a surrogate pair or before a combining mark.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual FontMetrics metrics(const UIFont& font) = 0;
    virtual TextBox layout(std::string_view utf8, const UIFont& font, int32_t wrapWidth, UILineBreakMode mode,
                           int maxLines) = 0;

    // The measurer in use: FixedAdvanceMeasurer until the app or a test installs another.
    static TextMeasurer& shared();
    // Installs a measurer for the whole process; nullptr goes back to the fixed one.
    static void setShared(std::shared_ptr<TextMeasurer> measurer);
    static std::shared_ptr<TextMeasurer> sharedPointer();
};

// A measurer without fonts, for algorithm tests: every code point advances size / 2 (size when it is wide or
// full-width in East Asian text), ascender size, descender 4, so lines are size + 4 high. Lines break after white
// space, anywhere around CJK characters and inside a word too long for a line.
class FixedAdvanceMeasurer : public TextMeasurer {
public:
    FontMetrics metrics(const UIFont& font) override;
    TextBox layout(std::string_view utf8, const UIFont& font, int32_t wrapWidth, UILineBreakMode mode,
                   int maxLines) override;

    // The advance of one code point in the font.
    static int32_t advance(char32_t codePoint, const UIFont& font);
};

} // namespace pf
