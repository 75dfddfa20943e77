#pragma once

#include <optional>
#include <string>

namespace pf {
class Dictionary;
}

namespace nimbra {

// The text of the key's value (a number's text too); nothing when absent or null.
std::optional<std::string> optionalText(const pf::Dictionary& dictionary, const char* key);

} // namespace nimbra
