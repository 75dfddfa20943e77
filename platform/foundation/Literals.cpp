/*
 * Builds foundation objects from plain C++ values by handing each value to a factory of its class.
 * The num() overloads keep the C++ type of the argument by calling the matching Number factory,
 * while mutableDict() is the one function that fills its container itself, entry by entry.
 */
#include "platform/foundation/Literals.h"

namespace pf {

std::shared_ptr<String> str(std::string text) {
    return String::create(std::move(text));
}
std::shared_ptr<Number> num(int value) {
    return Number::numberWithInt(value);
}
std::shared_ptr<Number> num(long value) {
    return Number::numberWithLong(value);
}
std::shared_ptr<Number> num(long long value) {
    return Number::numberWithLongLong(value);
}
std::shared_ptr<Number> num(unsigned value) {
    return Number::numberWithUnsignedInt(value);
}
std::shared_ptr<Number> num(unsigned long value) {
    return Number::numberWithUnsignedLong(value);
}
std::shared_ptr<Number> num(unsigned long long value) {
    return Number::numberWithUnsignedLongLong(value);
}
std::shared_ptr<Number> num(float value) {
    return Number::numberWithFloat(value);
}
std::shared_ptr<Number> num(double value) {
    return Number::numberWithDouble(value);
}
std::shared_ptr<Number> boolean(bool value) {
    return Number::numberWithBool(value);
}
// Gives the Null object, which can sit in a mutable array or dictionary where an empty Id would
// raise.
Id null() {
    return Null::null();
}

std::shared_ptr<Array> arr(std::initializer_list<Id> objects) {
    return Array::create(std::vector<Id>(objects));
}

std::shared_ptr<MutableArray> mutableArr(std::initializer_list<Id> objects) {
    return MutableArray::create(std::vector<Id>(objects));
}

std::shared_ptr<Dictionary> dict(std::initializer_list<std::pair<std::string_view, Id>> entries) {
    return Dictionary::create(entries);
}

// Entries go in one at a time, so with {{"k", a}, {"k", b}} the second setObject() replaces a and
// one entry remains.
std::shared_ptr<MutableDictionary> mutableDict(std::initializer_list<std::pair<std::string_view, Id>> entries) {
    auto dictionary = MutableDictionary::dictionaryWithCapacity(entries.size());
    for (const auto& [key, value] : entries)
        dictionary->setObject(value, key);
    return dictionary;
}

} // namespace pf
