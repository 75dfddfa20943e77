#pragma once

#include <string_view>
#include <vector>

#include "platform/foundation/Range.h"

#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/CGContext.h"

// Drawing text into the current context in its fill colour, set by Pango in the pinned fonts. Each answers the size
// drawn in whole points, as the measuring forms would give it.
namespace pf::UIStringDrawing {

// One line at the point (its first line when the text holds line breaks).
CGSize drawAtPoint(std::string_view text, CGPoint point, const UIFont& font);
// One line at the point within the width.
CGSize drawAtPoint(std::string_view text, CGPoint point, CGFloat forWidth, const UIFont& font,
                   UILineBreakMode lineBreakMode);
// The lines that fit in the rectangle (at least one), laid out as sizeWithFont(text, font, rect.size, mode) lays them
// out, each line placed by the alignment; the mode applies to the last line drawn.
CGSize drawInRect(std::string_view text, CGRect rect, const UIFont& font,
                  UILineBreakMode lineBreakMode = UILineBreakModeWordWrap,
                  UITextAlignment alignment = UITextAlignmentLeft);
// The same into any context.
CGSize drawInContext(const CGContextRef& context, std::string_view text, CGRect rect, const UIFont& font,
                     UILineBreakMode lineBreakMode, UITextAlignment alignment, int maxLines = 0);

// Where a range of the text (UTF-16 units, clamped to the text) lies as drawInContext draws it with the same
// arguments (the context's transform may change the layout): one rectangle per visual run of the range on each line
// drawn, each as high as its line. An empty range is the caret's place: one rectangle 0 wide, at the line's start on an
// empty text. Nothing without fonts.
std::vector<CGRect> rectsForRange(const CGContextRef& context, std::string_view text, CGRect rect, const UIFont& font,
                                  UILineBreakMode lineBreakMode, UITextAlignment alignment, int maxLines, Range range);

} // namespace pf::UIStringDrawing
