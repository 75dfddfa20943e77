#pragma once

#include <cstdint>
#include <string_view>

#include "platform/foundation/Range.h"

// Face codes in text: "[", "/", two characters read as a number, "]". "[/01]" to "[/46]" (and "[/00]") are the
// face values 34 to 79 (and 33).
namespace NSString_Smiley {

// The range of the first face code whose "[" lies inside the search range of the UTF-16 text, or {kNotFound, 0}.
// The face value is -1 on entry and the code's value once one is found; the search range then starts behind the
// code and runs to the text's end. The code itself may reach past the end of the search range.
pf::Range scanFirstFaceValue(std::u16string_view text, int32_t* faceValue, pf::Range* searchRange);

} // namespace NSString_Smiley
