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

// The text as Pango takes it: ill-formed bytes and NUL become U+FFFD (one UTF-16 unit each, as the text counts them).
std::string sanitized(std::string_view utf8);

void configure(PangoLayout* layout, std::string_view validUtf8, const UIFont& font, int32_t wrapWidth,
               UILineBreakMode mode, int maxLines);
// The lines of a configured layout, cut to maxLines and to the wrap width.
TextBox box(PangoLayout* layout, std::string_view validUtf8, int32_t wrapWidth, int maxLines);

} // namespace pf::PangoText
