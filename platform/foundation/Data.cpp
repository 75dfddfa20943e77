/*
 * Holds immutable bytes, either in the object's own vector or as a view of outside memory. Both
 * kinds are read through the same pointer and length, so comparing, hashing and describing need
 * not tell them apart. Because the bytes do not change, copy() hands back the object itself, while
 * subdataWithRange() and mutableCopy() create new objects.
 */
#include "platform/foundation/Data.h"

#include <cstring>
#include <functional>

#include "platform/foundation/Exception.h"
#include "platform/foundation/MutableData.h"

namespace pf {

Data::Data(std::vector<std::uint8_t> bytes) : mStorage(std::move(bytes)) {
    adoptStorage();
}

// A null pointer gives empty data whatever length is passed. mStorage stays empty, so the bytes
// must remain valid through the owner or by the caller's care.
Data::Data(const void* bytes, std::size_t length, std::shared_ptr<const void> owner)
    : mBytes(static_cast<const std::uint8_t*>(bytes)), mLength(bytes ? length : 0), mOwner(std::move(owner)) {}

Data::~Data() = default;

std::shared_ptr<Data> Data::create(const void* bytes, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    return std::make_shared<Data>(p ? std::vector<std::uint8_t>(p, p + length) : std::vector<std::uint8_t>());
}

std::shared_ptr<Data> Data::create(std::string_view bytes) {
    return create(bytes.data(), bytes.size());
}

std::shared_ptr<Data> Data::create(std::vector<std::uint8_t> bytes) {
    return std::make_shared<Data>(std::move(bytes));
}

std::shared_ptr<Data> Data::createNoCopy(const void* bytes, std::size_t length, std::shared_ptr<const void> owner) {
    return std::make_shared<Data>(bytes, length, std::move(owner));
}

std::shared_ptr<Data> Data::subdataWithRange(Range range) const {
    // Subtracting avoids the overflow that location + length could have, and the first test keeps
    // the subtraction from wrapping. For 10 bytes, {8, 3} fails as 3 > 2, while {10, 0} passes and
    // gives empty data.
    if (range.location > mLength || range.length > mLength - range.location)
        raise(kRangeException, "-[%@ subdataWithRange:]: range {%lu, %lu} exceeds data length %lu", className(),
              range.location, range.length, mLength);
    return create(mBytes + range.location, range.length);
}

const char* Data::className() const {
    return "NSData";
}

bool Data::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* d = dynamic_cast<const Data*>(&other);
    return d && isEqualToData(*d);
}

// Equal bytes give equal hashes, as isEqual() requires. Data of one length that differ only after
// byte 80 share a hash and are told apart by isEqual().
std::size_t Data::hash() const {
    // The length and the first 80 bytes, enough to spread keys and cheap for large data.
    return std::hash<std::string_view>()(view().substr(0, 80)) ^ (mLength * 0x9E3779B97F4A7C15ull);
}

std::string Data::description() const {
    static const char* hex = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < mLength; ++i) {
        // The test on i keeps a space from following the opening bracket; the fifth byte, i = 4,
        // gets the first one.
        if (i > 0 && i % 4 == 0) out += ' ';
        out += hex[mBytes[i] >> 4];
        out += hex[mBytes[i] & 15];
    }
    out += '>';
    return out;
}

Id Data::copy() const {
    return self();
}

Id Data::mutableCopy() const {
    return MutableData::create(view());
}

} // namespace pf
