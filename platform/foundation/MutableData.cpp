/*
 * Edits a byte vector in place and calls adoptStorage() after each operation that can move the
 * buffer or change its size. Pointers taken from mutableBytes() before such an operation may no
 * longer be valid after it.
 */
#include "platform/foundation/MutableData.h"

#include <cstring>

#include "platform/foundation/Exception.h"

namespace pf {

std::shared_ptr<MutableData> MutableData::create(std::size_t capacity) {
    auto data = std::make_shared<MutableData>();
    data->mStorage.reserve(capacity);
    data->adoptStorage();
    return data;
}

std::shared_ptr<MutableData> MutableData::create(std::string_view bytes) {
    auto data = std::make_shared<MutableData>();
    data->appendBytes(bytes.data(), bytes.size());
    return data;
}

void MutableData::appendBytes(const void* bytes, std::size_t length) {
    if (!bytes || length == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    mStorage.insert(mStorage.end(), p, p + length);
    adoptStorage();
}

void MutableData::setLength(std::size_t length) {
    mStorage.resize(length, 0);
    adoptStorage();
}

void MutableData::replaceBytesInRange(Range range, const void* bytes, std::size_t length) {
    // The length is compared by subtraction because location + length could overflow; the first
    // test keeps the subtraction from wrapping. With 10 bytes, {8, 3} raises since 3 > 2.
    if (range.location > mStorage.size() || range.length > mStorage.size() - range.location)
        raise(kRangeException, "-[%@ replaceBytesInRange:withBytes:length:]: range {%lu, %lu} exceeds data length %lu",
              className(), range.location, range.length, mStorage.size());
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // Copied before the erase, since bytes may point into mStorage. A null pointer gives an empty
    // replacement, so the range is just deleted.
    std::vector<std::uint8_t> replacement(p, p ? p + length : p);
    // For "abcdef", range {1, 2} and "XYZ": the erase leaves "adef", the insert gives "aXYZdef".
    auto first = mStorage.begin() + static_cast<std::ptrdiff_t>(range.location);
    mStorage.erase(first, first + static_cast<std::ptrdiff_t>(range.length));
    mStorage.insert(mStorage.begin() + static_cast<std::ptrdiff_t>(range.location), replacement.begin(),
                    replacement.end());
    adoptStorage();
}

void MutableData::resetBytesInRange(Range range) {
    if (range.location > mStorage.size() || range.length > mStorage.size() - range.location)
        raise(kRangeException, "-[%@ resetBytesInRange:]: range {%lu, %lu} exceeds data length %lu", className(),
              range.location, range.length, mStorage.size());
    std::memset(mStorage.data() + range.location, 0, range.length);
}

const char* MutableData::className() const {
    return "NSMutableData";
}

Id MutableData::copy() const {
    return Data::create(view());
}

} // namespace pf
