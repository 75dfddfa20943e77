/*
 * Hashes a text the way a C string is read, so bytes after a NUL do not count.
 */
#include "widgets/util/NSString+MD5.h"

#include "platform/crypto/Digest.h"

namespace NSString_MD5 {

std::string md5String(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    return pf::md5Hex(text, pf::HexCase::Upper);
}

} // namespace NSString_MD5
