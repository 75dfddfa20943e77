/*
 * Turns an object graph into property-list objects by recursion, wraps the result in a three-entry
 * envelope and has PropertyList write it as binary. Encoder does the walk: encode handles leaves
 * and arrays and hands dictionaries to encodeDictionary, which calls back into it for their
 * contents. A nullptr from any depth abandons the whole graph, so no partial archive is made.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"

#include <vector>

namespace pf {

namespace {

// One Encoder serves one archive. why is set right before the nullptr that starts a failure, and
// the callers above pass that nullptr up without touching it, so it names the innermost cause.
struct Encoder {
    std::string why;

    // depth is 0 for the root and grows by one per container. If kMaxDepth were 100, depth 48
    // would pass and 49 fail. The limit also ends the walk of a container that holds itself.
    Id encode(const Id& object, int depth) {
        // Each level of the graph may take two property-list levels (the key/value form).
        if (depth > PropertyList::kMaxDepth / 2 - 2) {
            why = "graph nested too deeply";
            return nullptr;
        }
        if (!object) {
            why = "nil object";
            return nullptr;
        }
        if (is<String>(object) || is<Number>(object) || is<Data>(object) || is<Date>(object)) return object->copy();
        // Property lists have no null type, so a marker dictionary takes its place. A real
        // dictionary with the key "$null" can't be mistaken for it, because encodeDictionary
        // writes that key as "$$null".
        if (is<Null>(object)) return Dictionary::create({{"$null", Number::trueValue()}});
        if (auto array = as<Array>(object)) {
            std::vector<Id> items;
            items.reserve(array->count());
            for (size_t i = 0, n = array->count(); i < n; ++i) {
                Id item = encode(array->objectAtIndex(i), depth + 1);
                if (!item) return nullptr;
                items.push_back(std::move(item));
            }
            return Array::create(std::move(items));
        }
        if (auto dictionary = as<Dictionary>(object)) return encodeDictionary(*dictionary, depth);
        why = std::string("cannot archive an object of class ") + object->className();
        return nullptr;
    }

    Id encodeDictionary(const Dictionary& dictionary, int depth) {
        size_t count = dictionary.count();
        std::vector<Id> keys(count);
        std::vector<Id> values(count);
        dictionary.getObjectsAndKeys(values.data(), keys.data());
        // An empty dictionary leaves this true and so takes the plain form.
        bool stringKeys = true;
        for (const Id& key : keys)
            stringKeys = stringKeys && is<String>(key);
        std::vector<Id> encodedValues;
        encodedValues.reserve(count);
        for (const Id& value : values) {
            Id item = encode(value, depth + 1);
            if (!item) return nullptr;
            encodedValues.push_back(std::move(item));
        }
        if (stringKeys) {
            std::vector<std::pair<Id, Id>> entries;
            entries.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                const std::string& text = as<String>(keys[i])->utf8();
                // "price" stays as it is and "$price" becomes "$$price", which leaves keys with a
                // single "$" free for the markers.
                Id key = text.empty() || text[0] != '$' ? keys[i] : String::create("$" + text);
                entries.emplace_back(std::move(key), std::move(encodedValues[i]));
            }
            return Dictionary::create(std::move(entries));
        }
        // Keys go through encode like values, so a key may itself be an array or a dictionary.
        // Entry i of one list belongs to entry i of the other, so both must keep the same order.
        std::vector<Id> encodedKeys;
        encodedKeys.reserve(count);
        for (const Id& key : keys) {
            Id item = encode(key, depth + 1);
            if (!item) return nullptr;
            encodedKeys.push_back(std::move(item));
        }
        return Dictionary::create(
            {{"$keys", Array::create(std::move(encodedKeys))}, {"$values", Array::create(std::move(encodedValues))}});
    }
};

} // namespace

std::shared_ptr<Data> KeyedArchiver::archivedData(const Id& rootObject, std::shared_ptr<Error>* error) {
    Encoder encoder;
    Id top = encoder.encode(rootObject, 0);
    if (!top) {
        if (error) {
            *error = Error::createWithDescription(kCocoaErrorDomain, PropertyList::kWriteInvalidError,
                                                  "The object cannot be archived: " + encoder.why + ".");
        }
        return nullptr;
    }
    // KeyedUnarchiver accepts exactly these three entries and this version; adding an entry here
    // makes it refuse the archive.
    Id archive = Dictionary::create(
        {{"$archiver", String::create(kArchiverName)}, {"$version", Number::numberWithLong(kVersion)}, {"$top", top}});
    return PropertyList::dataWithPropertyList(archive, PropertyList::Format::Binary, error);
}

} // namespace pf
