#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/foundation/Utf16.h"
#include "platform/ui/base/TextMeasurer.h"

// Line breaking over clusters, for measurers that place code points themselves.
namespace pf {

// A run of code points that stays on one line: a code point with the combining marks, joiners and modifiers
// after it, or one hard line break (CR LF counts as one).
struct TextCluster {
    uint32_t start16 = 0;
    uint32_t len16 = 0;
    int32_t advance = 0;
    bool space = false;     // breakable white space (not the no-break spaces)
    bool wide = false;      // wide or full-width in East Asian text: lines may break on either side
    bool hardBreak = false; // newline, carriage return, CR LF, U+2028, U+2029
};

// Wide or full-width in East Asian text (CJK, kana, hangul, full-width forms, most emoji).
bool isWideCodePoint(char32_t c);

std::vector<TextCluster> textClusters(std::string_view utf8, const std::function<int32_t(char32_t)>& advance);

struct LineLayoutRequest {
    int32_t wrapWidth = -1;
    UILineBreakMode mode = UILineBreakModeWordWrap;
    int maxLines = 0;
    int32_t ascent = 0;
    int32_t lineHeight = 0;
    int32_t ellipsis = 0;
};

// The lines of TextMeasurer::layout() over the clusters of a text of `length16` UTF-16 units.
TextBox layoutClusters(const std::vector<TextCluster>& clusters, std::size_t length16,
                       const LineLayoutRequest& request);

} // namespace pf
