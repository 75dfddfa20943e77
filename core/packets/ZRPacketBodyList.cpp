/*
 * Collects request fields into a dictionary until a string value is absent, after which both add
 * overloads leave the body unchanged.
 */
#include "core/packets/ZRPacketBodyList.h"

#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

ZRPacketBodyList::ZRPacketBodyList() : mBody(pf::MutableDictionary::create()) {}

ZRPacketBodyList& ZRPacketBodyList::add(std::string_view key, const std::optional<std::string>& value) {
    if (!value) mEnded = true;
    // mEnded is set before this test, so an absent value is never dereferenced. A present but
    // empty string is still added.
    if (!mEnded) mBody->setObject(pf::String::create(*value), key);
    return *this;
}

ZRPacketBodyList& ZRPacketBodyList::add(std::string_view key, long long value) {
    if (!mEnded) mBody->setObject(pf::Number::numberWithLongLong(value), key);
    return *this;
}
