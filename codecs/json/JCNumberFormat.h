#pragma once

#include <cstddef>

namespace jc {

// Writes a finite double as the C format "%.17g" would (17 significant digits, trailing zeros and a bare decimal
// point dropped, the exponent form below 1e-4 and from 1e17 up) and returns the length; at most 32 bytes.
std::size_t jk_formatDouble17(double value, char* out);

} // namespace jc
