#pragma once

#include <string>

namespace pf {

class Object;

// Text of an element inside a collection description at the given nesting level: nested arrays and
// dictionaries indented, strings quoted when they hold anything but letters, digits and "_./$".
std::string collectionElementDescription(const Object& object, unsigned level);

// Four spaces per level.
std::string collectionIndent(unsigned level);

} // namespace pf
