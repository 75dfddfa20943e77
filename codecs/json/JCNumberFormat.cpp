#include "codecs/json/JCNumberFormat.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace jc {

namespace {

constexpr uint64_t kTen16 = 10000000000000000ull; // 10^16
constexpr uint64_t kTen17 = 100000000000000000ull;

// 10^0 to 10^21.
struct PowersOfTen {
    unsigned __int128 value[22];
    constexpr PowersOfTen() : value() {
        value[0] = 1;
        for (int i = 1; i < 22; i++)
            value[i] = value[i - 1] * 10;
    }
};
constexpr PowersOfTen kPowersOfTen;

// round(mantissa * 2^binaryExponent * 10^scale) to the nearest integer, ties to even, computed exactly. The
// caller keeps the product within 128 bits.
uint64_t scaledRound(uint64_t mantissa, int binaryExponent, int scale) {
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kPowersOfTen.value[scale];
    if (binaryExponent >= 0) return static_cast<uint64_t>(product << binaryExponent);
    const int shift = -binaryExponent;
    if (shift >= 128) return 0;
    const unsigned __int128 quotient = product >> shift;
    const unsigned __int128 remainder = product - (quotient << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    uint64_t q = static_cast<uint64_t>(quotient);
    if (remainder > half || (remainder == half && (q & 1) != 0)) q++;
    return q;
}

// The general case, through the standard library.
std::size_t formatSlowly(double value, char* out) {
    auto result = std::to_chars(out, out + 32, value, std::chars_format::general, 17);
    return static_cast<std::size_t>(result.ptr - out);
}

} // namespace

std::size_t jk_formatDouble17(double value, char* out) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((1ull << 52) - 1);
    // Zero, subnormal and very large or small values go the general way; so does anything whose printed form
    // uses an exponent (below 1e-4) or that could need more than 128 bits below.
    if (biased == 0 || biased == 0x7FF) return formatSlowly(value, out);
    const int binaryExponent = biased - 1075; // value = mantissa * 2^binaryExponent
    const uint64_t mantissa = fraction | (1ull << 52);
    // floor(log10(value)), off by at most one: corrected below.
    // (78913 / 2^18 is log10(2) to within 2^-20; the shift rounds down for negative exponents too.)
    int decimalExponent = ((biased - 1023) * 78913) >> 18;
    if (decimalExponent < -4 || decimalExponent > 15) return formatSlowly(value, out);
    uint64_t digits = 0;
    for (int attempt = 0;; attempt++) {
        const int scale = 16 - decimalExponent;
        if (scale < 0 || scale > 21 || attempt > 2) return formatSlowly(value, out);
        digits = scaledRound(mantissa, binaryExponent, scale);
        if (digits >= kTen17) {
            decimalExponent++;
        } else if (digits < kTen16) {
            decimalExponent--;
        } else {
            break;
        }
    }
    if (decimalExponent < -4 || decimalExponent > 16) return formatSlowly(value, out);

    // The 17 digits as a 9-digit and an 8-digit half, worked out side by side.
    char text[18];
    uint32_t high = static_cast<uint32_t>(digits / 100000000);
    uint32_t low = static_cast<uint32_t>(digits % 100000000);
    for (int i = 7; i >= 1; i -= 2) {
        const uint32_t highPair = high % 100, lowPair = low % 100;
        high /= 100;
        low /= 100;
        text[i] = static_cast<char>('0' + highPair / 10);
        text[i + 1] = static_cast<char>('0' + highPair % 10);
        text[i + 8] = static_cast<char>('0' + lowPair / 10);
        text[i + 9] = static_cast<char>('0' + lowPair % 10);
    }
    text[0] = static_cast<char>('0' + high); // what is left of the high half: its first digit
    int significant = 17;
    while (significant > 1 && text[significant - 1] == '0')
        significant--;

    char* p = out;
    if (negative) *p++ = '-';
    if (decimalExponent >= 0) {
        const int whole = decimalExponent + 1;
        std::memcpy(p, text, static_cast<std::size_t>(whole));
        p += whole;
        if (significant > whole) {
            *p++ = '.';
            std::memcpy(p, text + whole, static_cast<std::size_t>(significant - whole));
            p += significant - whole;
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > decimalExponent; i--)
            *p++ = '0';
        std::memcpy(p, text, static_cast<std::size_t>(significant));
        p += significant;
    }
    return static_cast<std::size_t>(p - out);
}

} // namespace jc
