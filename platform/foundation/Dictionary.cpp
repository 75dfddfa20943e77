/*
 * Implements the dictionary operations on top of three primitives that subclasses supply: the
 * count, the lookup and the key enumerator. Most bulk operations first take a snapshot through
 * getObjectsAndKeys(), which pairs each enumerated key with its looked-up value, and then work on
 * the vectors. String-key reads all pass through objectForStringKey(), so overriding it affects
 * every typed read. create() checks the entries and builds the concrete, table-backed dictionary.
 */
#include "platform/foundation/Dictionary.h"

#include <algorithm>

#include "platform/foundation/Array.h"
#include "platform/foundation/CollectionDescription.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Enumerator.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/OrderedTable.h"
#include "platform/foundation/OrderedTableDictionary.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"

namespace pf {

namespace {

// The concrete immutable dictionary.
class ConcreteDictionary final : public OrderedTableDictionary<Dictionary> {
public:
    // mTable belongs to the base template, so it is assigned in the body and not in an initialiser
    // list.
    explicit ConcreteDictionary(OrderedTable table) { mTable = std::move(table); }

    Id copy() const override { return self(); }
};

} // namespace

std::shared_ptr<Dictionary> Dictionary::create(std::vector<std::pair<Id, Id>> keysAndValues) {
    OrderedTable table;
    table.reserve(keysAndValues.size());
    // The index is kept because the exception text names the offending position. The table is
    // local, so a raise leaves no partly filled dictionary behind.
    for (std::size_t i = 0; i < keysAndValues.size(); ++i) {
        auto& [key, value] = keysAndValues[i];
        if (!value)
            raise(kInvalidArgumentException,
                  "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil object from objects[%lu]",
                  i);
        if (!key)
            raise(kInvalidArgumentException,
                  "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil key from keys[%lu]", i);
        // Storing a copy keeps a later change to the caller's key object from disturbing lookup. A
        // key whose copy() gives null is stored itself.
        Id keyCopy = key->copy();
        table.set(keyCopy ? std::move(keyCopy) : key, std::move(value));
    }
    return std::make_shared<ConcreteDictionary>(std::move(table));
}

std::shared_ptr<Dictionary> Dictionary::create(std::initializer_list<std::pair<std::string_view, Id>> entries) {
    std::vector<std::pair<Id, Id>> pairs;
    pairs.reserve(entries.size());
    for (const auto& [key, value] : entries)
        pairs.emplace_back(String::create(std::string(key)), value);
    return create(std::move(pairs));
}

Id Dictionary::objectForStringKey(std::string_view key) const {
    return objectForKey(String::create(std::string(key)));
}

// Writes at most count() entries and stops early if the enumerator ends first. Slots not reached
// keep their old content, which is null in the vectors the callers here pre-size; that is why
// several of them test keys[i].
void Dictionary::getObjectsAndKeys(Id* objects, Id* keys) const {
    std::size_t out = 0;
    std::size_t n = count();
    auto enumerator = keyEnumerator();
    while (out < n) {
        Id key = enumerator->nextObject();
        if (!key) break;
        if (objects) objects[out] = objectForKey(key);
        if (keys) keys[out] = key;
        ++out;
    }
}

std::size_t Dictionary::countByEnumerating(FastEnumerationState& state, Id* buffer, std::size_t len) const {
    // State 0 marks the first call. extra[0] serves as the mutation counter and is not written
    // here, so the caller sees no change; extra[1] holds the index of the next key. mutationsPtr
    // points into the state itself, so the caller must keep using the same object.
    if (state.state == 0) {
        state.state = 1;
        state.mutationsPtr = &state.extra[0];
        state.extra[1] = 0;
    }
    if (!buffer || len == 0) return 0;
    // The key list is rebuilt on each call, so resuming by index needs a stable enumeration order.
    // With 5 keys and len 2, successive calls return 2, 2, 1 and 0.
    std::vector<Id> keys = allKeys();
    std::size_t index = state.extra[1];
    if (index >= keys.size()) return 0;
    std::size_t batch = std::min(len, keys.size() - index);
    std::copy_n(keys.begin() + static_cast<std::ptrdiff_t>(index), batch, buffer);
    state.itemsPtr = buffer;
    state.extra[1] = index + batch;
    return batch;
}

std::shared_ptr<Enumerator> Dictionary::objectEnumerator() const {
    // The values are gathered first, so the enumerator does not follow later changes to the
    // dictionary.
    return Array::create(allValues())->objectEnumerator();
}

std::shared_ptr<String> Dictionary::stringForKey(std::string_view key) const {
    return as<String>(objectForStringKey(key));
}

std::shared_ptr<Number> Dictionary::numberForKey(std::string_view key) const {
    return as<Number>(objectForStringKey(key));
}

std::shared_ptr<Dictionary> Dictionary::dictionaryForKey(std::string_view key) const {
    return as<Dictionary>(objectForStringKey(key));
}

std::shared_ptr<Array> Dictionary::arrayForKey(std::string_view key) const {
    return as<Array>(objectForStringKey(key));
}

std::shared_ptr<Data> Dictionary::dataForKey(std::string_view key) const {
    return as<Data>(objectForStringKey(key));
}

int Dictionary::intForKey(std::string_view key) const {
    // A missing key arrives as a null Id in the free function, which has to turn it into 0; the
    // numeric and bool reads below work alike.
    return pf::intValue(objectForStringKey(key));
}

long long Dictionary::integerForKey(std::string_view key) const {
    return pf::integerValue(objectForStringKey(key));
}

long long Dictionary::longLongForKey(std::string_view key) const {
    return pf::longLongValue(objectForStringKey(key));
}

double Dictionary::doubleForKey(std::string_view key) const {
    return pf::doubleValue(objectForStringKey(key));
}

bool Dictionary::boolForKey(std::string_view key) const {
    return pf::boolValue(objectForStringKey(key));
}

std::string Dictionary::textForKey(std::string_view key) const {
    Id value = objectForStringKey(key);
    // The type test keeps collections and data from being rendered as text; they read as empty.
    if (is<String>(value) || is<Number>(value)) return value->stringValue();
    return {};
}

std::vector<Id> Dictionary::allKeys() const {
    std::vector<Id> keys(count());
    getObjectsAndKeys(nullptr, keys.data());
    return keys;
}

std::vector<Id> Dictionary::allValues() const {
    std::vector<Id> values(count());
    getObjectsAndKeys(values.data(), nullptr);
    return values;
}

std::vector<Id> Dictionary::keysSortedUtf16() const {
    std::vector<Id> keys = allKeys();
    // UTF-16 order differs from UTF-8 byte order outside the basic plane: U+1F600 starts with unit
    // D83D and sorts before U+FF5E, though its bytes sort after. The stable sort leaves keys that
    // compare equal in enumeration order.
    std::stable_sort(keys.begin(), keys.end(), [](const Id& a, const Id& b) {
        const auto* sa = dynamic_cast<const String*>(a.get());
        const auto* sb = dynamic_cast<const String*>(b.get());
        if (sa && sb) return compareUtf16(sa->utf8(), sb->utf8()) < 0;
        // Exactly one of the two is a String here, and it goes first.
        if (sa || sb) return sa != nullptr;
        return compareUtf16(a->description(), b->description()) < 0;
    });
    return keys;
}

std::vector<Id> Dictionary::allKeysForObject(const Id& object) const {
    std::vector<Id> values(count()), keys(count()), found;
    getObjectsAndKeys(values.data(), keys.data());
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (pf::isEqual(values[i], object)) found.push_back(keys[i]);
    return found;
}

bool Dictionary::isEqualToDictionary(const Dictionary& other) const {
    if (this == &other) return true;
    std::size_t n = count();
    if (n != other.count()) return false;
    std::vector<Id> values(n), keys(n);
    getObjectsAndKeys(values.data(), keys.data());
    // Keys are unique, so equal counts plus a match for each of our keys prove equality without a
    // reverse pass. Order plays no part.
    for (std::size_t i = 0; i < n; ++i) {
        if (!keys[i]) return false;
        Id theirs = other.objectForKey(keys[i]);
        if (!theirs || !pf::isEqual(values[i], theirs)) return false;
    }
    return true;
}

void Dictionary::enumerateKeysAndObjects(
    const std::function<void(const Id& key, const Id& object, bool& stop)>& fn) const {
    std::size_t n = count();
    // The loop runs over a snapshot, so fn can change the dictionary without upsetting the
    // iteration; it still receives the entries as they were at the start.
    std::vector<Id> values(n), keys(n);
    getObjectsAndKeys(values.data(), keys.data());
    bool stop = false;
    for (std::size_t i = 0; i < n && !stop; ++i)
        if (keys[i]) fn(keys[i], values[i], stop);
}

const char* Dictionary::className() const {
    return "NSDictionary";
}

bool Dictionary::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* dictionary = dynamic_cast<const Dictionary*>(&other);
    return dictionary && isEqualToDictionary(*dictionary);
}

std::size_t Dictionary::hash() const {
    // Equal dictionaries must hash alike whatever their order or class, and the count guarantees
    // that. The price is that all dictionaries of one size collide.
    return count();
}

std::string Dictionary::descriptionWithIndent(unsigned level) const {
    std::size_t n = count();
    std::vector<Id> values(n), keys(n);
    getObjectsAndKeys(values.data(), keys.data());
    std::string out = "{\n";
    for (std::size_t i = 0; i < n; ++i) {
        if (!keys[i] || !values[i]) continue;
        // Entries sit one level deeper than the braces. The opening brace gets no indent because a
        // nested dictionary follows "key = " on the same line.
        out += collectionIndent(level + 1);
        out += collectionElementDescription(*keys[i], level + 1);
        out += " = ";
        out += collectionElementDescription(*values[i], level + 1);
        out += ";\n";
    }
    out += collectionIndent(level);
    out += '}';
    return out;
}

std::string Dictionary::description() const {
    return descriptionWithIndent(0);
}

Id Dictionary::copy() const {
    // Sharing the object as its own copy holds only while the entries cannot change; a mutable
    // subclass needs its own copy().
    return self();
}

std::vector<std::pair<Id, Id>> Dictionary::keyObjectPairs() const {
    std::size_t n = count();
    std::vector<Id> values(n), keys(n);
    getObjectsAndKeys(values.data(), keys.data());
    std::vector<std::pair<Id, Id>> pairs;
    pairs.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (keys[i] && values[i]) pairs.emplace_back(keys[i], values[i]);
    return pairs;
}

Id Dictionary::mutableCopy() const {
    return MutableDictionary::create(keyObjectPairs());
}

} // namespace pf
