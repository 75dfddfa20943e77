#pragma once

#include <string>

namespace pf {

// The MIME type the platform prefers for a file name extension (case ignored); empty when it knows none.
std::string mimeTypeForExtension(const std::string& extension);

} // namespace pf
