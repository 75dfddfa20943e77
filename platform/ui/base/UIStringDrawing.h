#pragma once

#include <string_view>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/TextMeasurer.h"

// String measuring as the text drawing category gives it, through TextMeasurer::shared(). Sizes are whole points,
// rounded up.
namespace pf::UIStringDrawing {

// The text on one line (its first line when it holds line breaks).
CGSize sizeWithFont(std::string_view text, const UIFont& font);
// The text wrapped (word and character modes) or one line per paragraph (clip and truncation modes) within the
// width; the height keeps the whole lines that fit in the size's height, at least one.
CGSize sizeWithFont(std::string_view text, const UIFont& font, CGSize constrainedToSize,
                    UILineBreakMode lineBreakMode = UILineBreakModeWordWrap);
// One line within the width: the first wrapped line (word and character modes) or the text cut to the width.
CGSize sizeWithFont(std::string_view text, const UIFont& font, CGFloat forWidth, UILineBreakMode lineBreakMode);

// A point length as a wrap width: -1 (no limit) for a negative, enormous or not-a-number length.
int32_t wrapWidthFromPoints(CGFloat width);
// The part of the box's lines that fit in the height (at least one line): their count, and the size in whole points.
CGSize sizeOfLines(const TextBox& box, CGFloat maxHeight, std::size_t* lineCount = nullptr);

} // namespace pf::UIStringDrawing
