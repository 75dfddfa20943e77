#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/FastEnumeration.h"
#include "platform/foundation/Object.h"

namespace pf {

class Array;
class Enumerator;
class MutableDictionary;
class Number;
class String;
class Data;

// A collection of key/value pairs. Subclasses override the primitives count(), objectForKey() and
// keyEnumerator(); every other operation is built on them. Dictionary::create() makes the concrete
// dictionary, which iterates in insertion order.
//
// Convenience reads take a UTF-8 key (a String key of that text). They are permissive: a missing key, or
// a value of another type, reads as null / 0 / empty.
//
// A subclass that overrides objectForKey(const Id&) adds `using Dictionary::objectForKey;` to keep the
// string-key form visible through its own type.
class Dictionary : public Object {
public:
    // Pairs of (key, value); a later equal key replaces the earlier value; nulls raise NSInvalidArgumentException.
    static std::shared_ptr<Dictionary> create(std::vector<std::pair<Id, Id>> keysAndValues = {});
    static std::shared_ptr<Dictionary> create(std::initializer_list<std::pair<std::string_view, Id>> entries);

    // Primitives.
    virtual std::size_t count() const = 0;
    virtual Id objectForKey(const Id& key) const = 0;
    virtual std::shared_ptr<Enumerator> keyEnumerator() const = 0;

    // Lookup by a string key; the base makes a String and calls objectForKey().
    virtual Id objectForStringKey(std::string_view key) const;
    // Writes values and keys at matching positions, in enumeration order; either buffer may be null.
    // Each buffer holds count() entries.
    virtual void getObjectsAndKeys(Id* objects, Id* keys) const;
    // The (key, object) pairs, in the order getObjectsAndKeys gives them.
    std::vector<std::pair<Id, Id>> keyObjectPairs() const;
    // Fast enumeration of the keys (see FastEnumerationState).
    virtual std::size_t countByEnumerating(FastEnumerationState& state, Id* buffer, std::size_t len) const;
    virtual std::shared_ptr<Enumerator> objectEnumerator() const;

    Id objectForKey(std::string_view key) const { return objectForStringKey(key); }
    Id objectForKey(const char* key) const { return objectForStringKey(key); }
    Id operator[](std::string_view key) const { return objectForStringKey(key); }

    // Typed reads: null unless the value has that type.
    std::shared_ptr<String> stringForKey(std::string_view key) const;
    std::shared_ptr<Number> numberForKey(std::string_view key) const;
    std::shared_ptr<Dictionary> dictionaryForKey(std::string_view key) const;
    std::shared_ptr<Array> arrayForKey(std::string_view key) const;
    std::shared_ptr<Data> dataForKey(std::string_view key) const;
    // Permissive reads (numbers convert, strings parse their leading number).
    int intForKey(std::string_view key) const;
    long long integerForKey(std::string_view key) const;
    long long longLongForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    // The text of a string, the stringValue of a number, else empty.
    std::string textForKey(std::string_view key) const;

    bool empty() const { return count() == 0; }
    std::vector<Id> allKeys() const;
    std::vector<Id> allValues() const;
    // String keys in UTF-16 order (the platform's compare:); other keys by description, after the strings.
    std::vector<Id> keysSortedUtf16() const;
    std::vector<Id> allKeysForObject(const Id& object) const;
    bool isEqualToDictionary(const Dictionary& other) const;
    // Calls fn for every entry in enumeration order until it sets stop.
    void enumerateKeysAndObjects(const std::function<void(const Id& key, const Id& object, bool& stop)>& fn) const;

    const char* className() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    // "{\n    key = value;\n}", nested collections indented.
    std::string description() const override;
    std::string descriptionWithIndent(unsigned level) const;
    Id copy() const override;
    Id mutableCopy() const override;
};

} // namespace pf
