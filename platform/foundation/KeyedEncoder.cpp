/*
 * Builds one record per object, each with its own encoder. recordOf passes a fresh encoder to
 * encodeWithCoder, the encode methods file values in mValues, and a nested Coding object goes
 * through recordOf again. Bytes are made only at the end by KeyedArchiver, so a value it can't
 * archive is reported there and not by the encode call.
 */
#include "platform/foundation/KeyedEncoder.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace pf {

KeyedEncoder::KeyedEncoder() : mValues(MutableDictionary::create()) {}

// Wraps the value with its kind, so 7 under "n" is stored as "n": {"int": 7}; KeyedDecoder checks
// the kind when reading.
void KeyedEncoder::put(std::string_view kind, Id value, std::string_view key) {
    mValues->setObject(Dictionary::create({{kind, std::move(value)}}), key);
}

void KeyedEncoder::encodeInt(long long value, std::string_view key) {
    put("int", Number::numberWithLongLong(value), key);
}

void KeyedEncoder::encodeFloat(float value, std::string_view key) {
    put("float", Number::numberWithFloat(value), key);
}

void KeyedEncoder::encodeDouble(double value, std::string_view key) {
    put("double", Number::numberWithDouble(value), key);
}

void KeyedEncoder::encodeBool(bool value, std::string_view key) {
    put("bool", Number::numberWithBool(value), key);
}

void KeyedEncoder::encodeBytes(std::string_view bytes, std::string_view key) {
    put("bytes", Data::create(bytes), key);
}

void KeyedEncoder::encodeObject(const Id& object, std::string_view key) {
    // Leaving the key out is enough, since decodeObject answers nullptr for a missing key.
    if (object) put("object", object, key);
}

void KeyedEncoder::encodeCodingObject(const std::shared_ptr<const Coding>& object, std::string_view key) {
    if (object) put("coded", recordOf(*object), key);
}

Id KeyedEncoder::recordOf(const Coding& object) {
    KeyedEncoder encoder;
    object.encodeWithCoder(encoder);
    std::vector<Id> chain;
    std::string name;
    for (const std::string& className : object.classChain()) {
        if (name.empty()) name = className;
        chain.push_back(String::create(className));
    }
    // To KeyedArchiver these are ordinary keys, so "$class" is written as "$$class" and
    // KeyedUnarchiver strips the extra "$" again.
    return Dictionary::create({{"$class", String::create(name)},
                               {"$classes", Array::create(std::move(chain))},
                               {"$values", encoder.mValues->copy()}});
}

std::shared_ptr<Data> KeyedEncoder::archivedData(const Coding& rootObject, std::shared_ptr<Error>* error) {
    return KeyedArchiver::archivedData(recordOf(rootObject), error);
}

} // namespace pf
