/*
 * Makes, parses and prints 128-bit identifiers. random() forces the version and variant bits onto
 * kernel random bytes, while fromString() takes whatever bits the digits hold, so a parsed value
 * need not be version 4. Text read in lower case prints in upper case.
 */
#include "platform/foundation/Uuid.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace pf {

namespace {

// The kernel's generator; identifiers made from anything weaker could repeat, so a failure is fatal.
void fillRandom(std::uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        // A call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // asks for the rest.
        ssize_t got = getrandom(out + done, size - done, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            std::perror("getrandom");
            std::abort();
        }
        done += size_t(got);
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random() {
    Bytes bytes;
    fillRandom(bytes.data(), bytes.size());
    // The masks keep the other bits random: 0xAB becomes 0x4B here, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80); // variant 10xx
    return Uuid(bytes);
}

std::string Uuid::randomString() {
    return random().string();
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    size_t nibble = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        int value = hexValue(text[i]);
        if (value < 0) return std::nullopt;
        // The first digit of a pair fills the high half: "3F" gives 0x30, then 0x3F. The OR relies
        // on the zeroed array.
        bytes[nibble / 2] = std::uint8_t(bytes[nibble / 2] | (nibble % 2 ? value : value << 4));
        ++nibble;
    }
    return Uuid(bytes);
}

std::string Uuid::string() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < mBytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[mBytes[i] >> 4];
        out += digits[mBytes[i] & 0x0F];
    }
    return out;
}

} // namespace pf
