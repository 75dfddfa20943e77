#pragma once

#include <pango/pangocairo.h>

#include <string>
#include <string_view>

#include "platform/ui/base/TextMeasurer.h"

// Pango pieces shared by measuring and drawing inside pf_graphics.
namespace pf::PangoText {

// This thread's font map over the pinned fonts (null when they are missing).
PangoFontMap* threadFontMap();
// This thread's measuring context (identity transform).
PangoContext* threadContext();
// A new context on the thread's font map with the pinned options; the caller unrefs it.
PangoContext* newContext();
// Makes the thread's font map hold the fallback faces from now on when the text needs one of them.
void prepareFor(std::string_view text);

// Whether Pango takes the text as it is (well-formed UTF-8 without NUL).
bool isPangoText(std::string_view utf8);
// The text as Pango takes it: ill-formed bytes and NUL become U+FFFD (one UTF-16 unit each, as the text counts them).
std::string sanitized(std::string_view utf8);

// The thread's description of the font (family list, weight, absolute size); owned by the thread.
const PangoFontDescription* fontDescription(const UIFont& font);

// Prepares the font map for the text (prepareFor) and sets the layout's text, font, wrapping and cut.
void configure(PangoLayout* layout, std::string_view validUtf8, const UIFont& font, int32_t wrapWidth,
               UILineBreakMode mode, int maxLines);
// The lines of a configured layout, cut to maxLines and to the wrap width.
TextBox box(PangoLayout* layout, std::string_view validUtf8, int32_t wrapWidth, int maxLines);

} // namespace pf::PangoText
