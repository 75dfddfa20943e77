#pragma once

#include "platform/foundation/Data.h"

namespace pf {

// Bytes that can change. Its copy is an immutable Data.
class MutableData : public Data {
public:
    static std::shared_ptr<MutableData> create(std::size_t capacity = 0);
    static std::shared_ptr<MutableData> create(std::string_view bytes);

    MutableData() = default;

    std::uint8_t* mutableBytes() { return mStorage.data(); }
    void appendBytes(const void* bytes, std::size_t length);
    void appendData(const Data& data) { appendBytes(data.bytes(), data.length()); }
    // Grows with zero bytes or truncates.
    void setLength(std::size_t length);
    void increaseLengthBy(std::size_t extra) { setLength(length() + extra); }
    // Out-of-range raises NSRangeException.
    void replaceBytesInRange(Range range, const void* bytes, std::size_t length);
    void resetBytesInRange(Range range);

    const char* className() const override;
    Id copy() const override;
};

} // namespace pf
