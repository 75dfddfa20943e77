/*
 * Collects keys into one mutable dictionary through chained calls. Each write checks mEnded, which
 * addText() sets on an absent text and nothing clears; the composite adders obey it through
 * addInt() and addFloat(). After addText("a", std::nullopt), addInt("b", 5) changes nothing, while
 * earlier keys stay.
 */
#include "core/commands/ZRPacketBodyBuilder.h"

#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

ZRPacketBodyBuilder::ZRPacketBodyBuilder() : mBody(pf::MutableDictionary::create()) {}

ZRPacketBodyBuilder& ZRPacketBodyBuilder::addInt(std::string_view key, std::int32_t value) {
    if (!mEnded) mBody->setObject(pf::Number::numberWithInt(value), key);
    return *this;
}

ZRPacketBodyBuilder& ZRPacketBodyBuilder::addUInt(std::string_view key, std::uint32_t value) {
    if (!mEnded) mBody->setObject(pf::Number::numberWithUnsignedInt(value), key);
    return *this;
}

ZRPacketBodyBuilder& ZRPacketBodyBuilder::addBool(std::string_view key, bool value) {
    return addInt(key, value ? 1 : 0);
}

ZRPacketBodyBuilder& ZRPacketBodyBuilder::addFloat(std::string_view key, double value) {
    // Narrowed before boxing, so 0.1 travels as roughly 0.100000001.
    if (!mEnded) mBody->setObject(pf::Number::numberWithFloat(static_cast<float>(value)), key);
    return *this;
}

ZRPacketBodyBuilder& ZRPacketBodyBuilder::addDouble(std::string_view key, double value) {
    if (!mEnded) mBody->setObject(pf::Number::numberWithDouble(value), key);
    return *this;
}

ZRPacketBodyBuilder& ZRPacketBodyBuilder::addText(std::string_view key, const std::optional<std::string>& value) {
    // Must precede the write, which dereferences the value. An empty string counts as present and
    // is still added.
    if (!value) mEnded = true;
    if (!mEnded) mBody->setObject(pf::String::create(*value), key);
    return *this;
}

ZRPacketBodyBuilder& ZRPacketBodyBuilder::addPageKeys(std::uint32_t page, std::uint32_t pageSize) {
    return addInt("currentPage", static_cast<std::int32_t>(page))
        .addInt("pageSize", static_cast<std::int32_t>(pageSize));
}

ZRPacketBodyBuilder& ZRPacketBodyBuilder::addCoordinateKeys(const ZRCoordinate& coordinate) {
    return addFloat("longitude", coordinate.longitude).addFloat("latitude", coordinate.latitude);
}

std::shared_ptr<pf::Dictionary> ZRPacketBodyBuilder::body() const {
    // Hands out the builder's own dictionary, not a copy, so keys added afterwards appear in it
    // too.
    return mBody;
}
