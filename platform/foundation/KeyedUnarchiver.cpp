/*
 * Parses the property list, checks the envelope and undoes KeyedArchiver's encoding by recursion
 * from "$top". decode handles arrays and leaves and passes dictionaries to decodeDictionary, which
 * tells the null marker, the key and value lists and the plain form apart. nullptr is the only
 * sign of failure: one bad element drops the whole graph, and no cause is given.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"

#include <vector>

namespace pf {

namespace {

Id decode(const Id& value);

Id decodeDictionary(const Dictionary& dictionary) {
    size_t count = dictionary.count();
    std::vector<Id> keys(count);
    std::vector<Id> values(count);
    dictionary.getObjectsAndKeys(values.data(), keys.data());
    // The markers have to be recognised before the plain loop, which refuses any key with a single
    // "$".
    if (count == 1 && keys[0]->isEqual(*String::create("$null"))) return Null::null();
    if (count == 2 && dictionary.objectForKey("$keys") && dictionary.objectForKey("$values")) {
        auto encodedKeys = dictionary.arrayForKey("$keys");
        auto encodedValues = dictionary.arrayForKey("$values");
        // Keys and values are paired by index, so lists of unequal length can't be matched up.
        if (!encodedKeys || !encodedValues || encodedKeys->count() != encodedValues->count()) return nullptr;
        std::vector<std::pair<Id, Id>> entries;
        for (size_t i = 0, n = encodedKeys->count(); i < n; ++i) {
            Id key = decode(encodedKeys->objectAtIndex(i));
            Id value = decode(encodedValues->objectAtIndex(i));
            if (!key || !value) return nullptr;
            entries.emplace_back(std::move(key), std::move(value));
        }
        return Dictionary::create(std::move(entries));
    }
    std::vector<std::pair<Id, Id>> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto key = as<String>(keys[i]);
        if (!key) return nullptr;
        const std::string& text = key->utf8();
        if (!text.empty() && text[0] == '$') {
            // "$$price" becomes "$price", while "$price" or a lone "$" fails, as KeyedArchiver
            // never writes such a key for a string.
            if (text.size() < 2 || text[1] != '$') return nullptr; // a marker where none belongs
            key = String::create(text.substr(1));
        }
        Id value = decode(values[i]);
        if (!value) return nullptr;
        entries.emplace_back(std::move(key), std::move(value));
    }
    return Dictionary::create(std::move(entries));
}

Id decode(const Id& value) {
    if (auto dictionary = as<Dictionary>(value)) return decodeDictionary(*dictionary);
    if (auto array = as<Array>(value)) {
        std::vector<Id> items;
        items.reserve(array->count());
        for (size_t i = 0, n = array->count(); i < n; ++i) {
            Id item = decode(array->objectAtIndex(i));
            if (!item) return nullptr;
            items.push_back(std::move(item));
        }
        return Array::create(std::move(items));
    }
    return value;
}

} // namespace

// The entry count, name and version must match exactly, so an archive of any other version is
// refused and not converted. An archived null comes back as the Null object, which keeps it
// distinct from the nullptr of a failure.
Id KeyedUnarchiver::unarchiveObject(std::string_view bytes) {
    auto archive = as<Dictionary>(PropertyList::propertyListWithData(bytes));
    if (!archive || archive->count() != 3) return nullptr;
    auto archiver = archive->stringForKey("$archiver");
    auto version = archive->numberForKey("$version");
    Id top = archive->objectForKey("$top");
    if (!archiver || archiver->utf8() != KeyedArchiver::kArchiverName || !version ||
        version->longLongValue() != KeyedArchiver::kVersion || !top)
        return nullptr;
    return decode(top);
}

Id KeyedUnarchiver::unarchiveObject(const Data& data) {
    return unarchiveObject(data.view());
}

// A null pointer gives the same nullptr as bytes that can't be read.
Id KeyedUnarchiver::unarchiveObject(const std::shared_ptr<Data>& data) {
    return data ? unarchiveObject(data->view()) : nullptr;
}

} // namespace pf
