/*
 * Measures strings by laying them out with the shared measurer and adding up the resulting lines.
 * The overloads differ in the wrap width and the line limit they pass to the layout; sizeOfLines
 * then applies the height limit and converts text units to whole points.
 */
#include "platform/ui/base/UIStringDrawing.h"

#include <algorithm>
#include <cmath>

namespace pf::UIStringDrawing {

int32_t wrapWidthFromPoints(CGFloat width) {
    // Beyond a million points no text wraps; larger values (the largest float) mean no limit.
    if (!(width >= 0) || width > 1.0e6f) {
        // NaN fails every comparison, so the negated test sends it here along with negative
        // lengths.
        return -1;
    }
    return textUnitsFromPoints(width);
}

CGSize sizeOfLines(const TextBox& box, CGFloat maxHeight, std::size_t* lineCount) {
    // The height follows the same no-limit rules as a width.
    int32_t limit = wrapWidthFromPoints(maxHeight);
    int32_t height = 0, width = 0;
    std::size_t count = 0;
    for (const LineBox& line : box.lines) {
        // The count test lets the first line through however small the limit. With 14-point lines
        // and a limit of 30, two lines make 28 and a third would make 42, so it stops at two.
        if (count > 0 && limit >= 0 && height + line.h > limit) {
            break;
        }
        height += line.h;
        width = std::max(width, line.w);
        ++count;
    }
    if (lineCount) {
        *lineCount = count;
    }
    return {CGFloat(wholePointsFromTextUnits(width)), CGFloat(wholePointsFromTextUnits(height))};
}

CGSize sizeWithFont(std::string_view text, const UIFont& font) {
    TextBox box = TextMeasurer::shared().layout(text, font, -1, UILineBreakModeClip, 1);
    return sizeOfLines(box, -1);
}

CGSize sizeWithFont(std::string_view text, const UIFont& font, CGSize constrainedToSize,
                    UILineBreakMode lineBreakMode) {
    int32_t wrap = wrapWidthFromPoints(constrainedToSize.width);
    TextBox box = TextMeasurer::shared().layout(text, font, wrap, lineBreakMode, 0);
    return sizeOfLines(box, constrainedToSize.height);
}

CGSize sizeWithFont(std::string_view text, const UIFont& font, CGFloat forWidth, UILineBreakMode lineBreakMode) {
    TextBox box = TextMeasurer::shared().layout(text, font, wrapWidthFromPoints(forWidth), lineBreakMode, 1);
    return sizeOfLines(box, -1);
}

} // namespace pf::UIStringDrawing
