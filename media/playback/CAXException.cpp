/*
 * Turns a failed audio status into an exception that carries the operation's text and the code,
 * and turns such codes into readable text for printing.
 */
#include "media/playback/CAXException.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CAXException::CAXException(const char* operation, pf::OSStatus error) : mError(error) {
    const char* text = operation != nullptr ? operation : "";
    // At most 255 characters are copied, so the terminator still fits the 256-byte field; a null
    // operation becomes an empty text.
    std::size_t length = std::min(std::strlen(text), sizeof mOperation - 1);
    std::memcpy(mOperation, text, length);
    mOperation[length] = '\0';
}

std::string CAXException::formatError(pf::OSStatus error) {
    auto code = static_cast<uint32_t>(error);
    char characters[4];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        // The shifts are 24, 16, 8 and 0: 0x666d743f gives 'fmt?', while -50 is 0xffffffce, fails
        // the printable test and prints as -50.
        auto byte = static_cast<unsigned char>(code >> (24 - 8 * i));
        characters[i] = static_cast<char>(byte);
        // The C locale's printable characters: space to tilde.
        printable = printable && byte >= 0x20 && byte <= 0x7e;
    }
    if (printable) {
        return "'" + std::string(characters, 4) + "'";
    }
    char text[16];
    if (error > -200000 && error < 200000) {
        std::snprintf(text, sizeof text, "%d", error);
    } else {
        std::snprintf(text, sizeof text, "0x%x", code);
    }
    return text;
}

void CAXException::throwIfError(pf::OSStatus error, const char* operation) {
    if (error != pf::noErr) {
        throw CAXException(operation, error);
    }
}
