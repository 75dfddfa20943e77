#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/AsciiText.h"

namespace pf {

// Message digests of bytes (OpenSSL), as raw bytes or as hexadecimal text in either case.

std::string md5Digest(std::string_view bytes);
std::string sha1Digest(std::string_view bytes);
std::string md5Hex(std::string_view bytes, HexCase letters = HexCase::Lower);
std::string sha1Hex(std::string_view bytes, HexCase letters = HexCase::Lower);

} // namespace pf
