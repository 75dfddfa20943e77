#pragma once

#include <string>

namespace pf {

// The MIME type the platform prefers for a file name extension (case ignored); empty when it knows none.
std::string mimeTypeForExtension(const std::string& extension);

// Splits a "Content-Type" value: the media type (trimmed, case kept) and the "charset" parameter (trimmed, quotes
// removed; empty when none).
void parseContentType(const std::string& contentType, std::string* mediaType, std::string* charset);

} // namespace pf
