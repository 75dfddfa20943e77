#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Base64 in the standard alphabet ("+/") and the web-safe alphabet ("-_"), with strict decoding.
// Every failure (including empty input) is an absent result.
class ZRBase64 {
public:
    using Bytes = std::vector<std::uint8_t>;

    static std::optional<Bytes> encodeData(const Bytes& data);
    static std::optional<Bytes> encodeBytes(const void* bytes, std::size_t length);
    static std::optional<std::string> stringByEncodingData(const Bytes& data);
    static std::optional<std::string> stringByEncodingBytes(const void* bytes, std::size_t length);
    static std::optional<Bytes> decodeData(const Bytes& data);
    static std::optional<Bytes> decodeBytes(const void* bytes, std::size_t length);
    static std::optional<Bytes> decodeString(std::string_view text);

    static std::optional<Bytes> webSafeEncodeData(const Bytes& data, bool padded);
    static std::optional<Bytes> webSafeEncodeBytes(const void* bytes, std::size_t length, bool padded);
    static std::optional<std::string> stringByWebSafeEncodingData(const Bytes& data, bool padded);
    static std::optional<std::string> stringByWebSafeEncodingBytes(const void* bytes, std::size_t length, bool padded);
    static std::optional<Bytes> webSafeDecodeData(const Bytes& data);
    static std::optional<Bytes> webSafeDecodeBytes(const void* bytes, std::size_t length);
    static std::optional<Bytes> webSafeDecodeString(std::string_view text);

    // Buffer level: the result sized in advance, filled by the raw routines below.
    static std::optional<Bytes> baseEncode(const void* bytes, std::size_t length, const char* charset, bool padded);
    static std::optional<Bytes> baseDecode(const void* bytes, std::size_t length, const std::uint8_t* table,
                                           bool requirePadding);

    // Raw routines: the number of characters (bytes) written, 0 on any failure.
    static std::size_t baseEncode(const std::uint8_t* src, std::size_t srcLen, char* destBytes, std::size_t destLen,
                                  const char* charset, bool padded);
    static std::size_t baseDecode(const char* src, std::size_t srcLen, std::uint8_t* destBytes, std::size_t destLen,
                                  const std::uint8_t* table, bool requirePadding);

    // Number of characters the encoding of `length` bytes takes.
    static std::size_t encodedLength(std::size_t length, bool padded);

    static const char* standardCharset();
    static const char* webSafeCharset();
    static const std::uint8_t* standardDecodeTable();
    static const std::uint8_t* webSafeDecodeTable();
};
