#pragma once

#include <string>
#include <string_view>

namespace NSString_MD5 {

// MD5 digest of the text's UTF-8 bytes up to the first NUL, as 32 upper-case hexadecimal digits.
std::string md5String(std::string_view text);

} // namespace NSString_MD5
