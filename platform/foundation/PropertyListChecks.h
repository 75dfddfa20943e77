#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pf::plist {

// Walks the object graph of a binary property list from its top object. False (with the reason in `why`) for a
// structure that does not hold together, a cycle, or nesting beyond maxDepth.
bool binaryStructureIsSound(const std::uint8_t* p, size_t n, int maxDepth, std::string& why);

// Checks the XML form: nesting of <array> and <dict> up to maxDepth, keys paired with values, one value at the
// top, and the text of integers, reals, dates and data. False with the reason in `why`.
bool xmlStructureIsSound(std::string_view text, int maxDepth, std::string& why);

} // namespace pf::plist
