#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Base64 in the standard alphabet with "=" padding. With line separation the encoder puts "\r\n" after every 64
// characters (48 input bytes), never after the last line. The caller frees the buffers with std::free; nullptr when
// a buffer cannot be allocated.
char* nimbraBase64Encode(const void* bytes, std::size_t length, bool separateLines, std::size_t* outLength);
// Decodes the characters (length -1: a zero-terminated text), skipping every character outside the alphabet.
unsigned char* nimbraBase64Decode(const char* characters, long length, std::size_t* outLength);

class Base64NSDataHelper {
public:
    // Line-separated Base64 text of the bytes.
    static std::string base64EncodedString(std::string_view bytes);
    // One-line Base64 text, for header values.
    static std::string base64EncodedLine(std::string_view bytes);
    static std::string dataFromBase64String(std::string_view text);
};
