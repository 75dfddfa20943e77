#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Range.h"

// UTF-16 helpers on plain UTF-8 text. Where the system counts characters it counts UTF-16 units; these
// helpers never cut a surrogate pair. An ill-formed UTF-8 byte counts as one unit (it reads as U+FFFD).
namespace pf {

// Number of UTF-16 units of the UTF-8 text.
std::size_t utf16Length(std::string_view utf8);

// Conversions. Ill-formed UTF-8 and lone surrogates in UTF-16 become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// Byte offset in the UTF-8 text of a UTF-16 index (clamped to the text's end). An index that falls between
// the two units of a surrogate pair gives the offset of the pair's start.
std::size_t utf8OffsetOfUtf16Index(std::string_view utf8, std::size_t utf16Index);

// UTF-16 index of a byte offset (clamped; an offset inside a sequence counts up to the sequence's start).
std::size_t utf16IndexOfUtf8Offset(std::string_view utf8, std::size_t byteOffset);

// The range clipped to the text and widened so that neither end falls inside a surrogate pair.
Range utf16ComposedRange(std::string_view utf8, Range range);

// Substring by UTF-16 range, after utf16ComposedRange().
std::string utf16Substring(std::string_view utf8, Range range);

// At most maxUnits UTF-16 units from the start; a pair that does not fit whole is left out.
std::string utf16Prefix(std::string_view utf8, std::size_t maxUnits);

// The UTF-16 unit at the index (0 past the end).
char16_t utf16CharacterAt(std::string_view utf8, std::size_t utf16Index);

// Comparison in UTF-16 unit order, as the platform's literal compare does; -1, 0 or 1.
int compareUtf16(std::string_view a, std::string_view b);

// Case-insensitive comparison (full case folding), then UTF-16 order; -1, 0 or 1.
int caseInsensitiveCompareUtf16(std::string_view a, std::string_view b);

// Decodes one code point at `pos` and advances it. An ill-formed byte gives U+FFFD and advances by one.
char32_t decodeUtf8(std::string_view utf8, std::size_t& pos);

// Appends the code point as UTF-8; surrogates and values above U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// True when the bytes are well-formed UTF-8 (shortest forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

} // namespace pf
