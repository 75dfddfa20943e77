#pragma once

#include <cstdint>

// Options of the JSON codec (every copy uses the same values).

using JCParseOptionFlags = uint32_t;
inline constexpr JCParseOptionFlags JCParseOptionNone = 0;
// "/* ... */" and "// ..." comments count as white space.
inline constexpr JCParseOptionFlags JCParseOptionAllowComments = 1;
// U+2028, U+2029 and U+0085 count as line breaks.
inline constexpr JCParseOptionFlags JCParseOptionUnicodeLineBreaks = 2;
// Ill-formed UTF-8, bad \u escapes, lone surrogates, \u0000 and noncharacters become U+FFFD.
inline constexpr JCParseOptionFlags JCParseOptionReplaceBadUnicode = 4;
// Text after the top-level value is not an error.
inline constexpr JCParseOptionFlags JCParseOptionAllowTrailingText = 8;
inline constexpr JCParseOptionFlags JCParseOptionValidFlags = 15;

using JCSerializeOptionFlags = uint32_t;
inline constexpr JCSerializeOptionFlags JCSerializeOptionNone = 0;
// Line breaks, two spaces of indentation per level, ": " after keys, keys sorted.
inline constexpr JCSerializeOptionFlags JCSerializeOptionPretty = 1;
// Every character above U+007F as a \u escape (a surrogate pair above U+FFFF).
inline constexpr JCSerializeOptionFlags JCSerializeOptionEscapeNonASCII = 2;
// '/' written as "\/".
inline constexpr JCSerializeOptionFlags JCSerializeOptionEscapeSlash = 16;

// Encode option word chosen by the writing entry points.
using JCEncodeOptionType = uint32_t;
inline constexpr JCEncodeOptionType JCEncodeOutputData = 1;
inline constexpr JCEncodeOptionType JCEncodeOutputString = 2;
inline constexpr JCEncodeOptionType JCEncodeOutputMask = 7;
inline constexpr JCEncodeOptionType JCEncodeOptionCollectionObj = 8;
inline constexpr JCEncodeOptionType JCEncodeOptionStringObj = 16;
inline constexpr JCEncodeOptionType JCEncodeOptionStringObjTrimQuotes = 32;
