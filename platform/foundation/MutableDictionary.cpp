/*
 * Implements the changeable dictionary on top of an ordered table. The text-key overloads,
 * setValue() and the bulk operations end in the two virtual calls that set or remove one Id key,
 * except that removeAllObjects() clears the concrete table in one go. The concrete class refuses
 * null keys and values, copies each key before storing it, and bumps a counter on changes so that
 * enumeration can detect them.
 */
#include "platform/foundation/MutableDictionary.h"

#include "platform/foundation/Enumerator.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/OrderedTable.h"
#include "platform/foundation/OrderedTableDictionary.h"
#include "platform/foundation/String.h"

namespace pf {

namespace {

// The concrete mutable dictionary: insertion order and a mutation counter.
class ConcreteMutableDictionary final : public OrderedTableDictionary<MutableDictionary> {
public:
    // Resumable walk over the table: extra[1] holds the next slot to look at, and slots without a
    // key are skipped and not counted. With slots A, empty, B and len 1, the calls return A, then
    // B, then 0.
    std::size_t countByEnumerating(FastEnumerationState& state, Id* buffer, std::size_t len) const override {
        if (state.state == 0) {
            state.state = 1;
            state.extra[1] = 0;
        }
        state.mutationsPtr = &mMutations;
        if (!buffer || len == 0) return 0;
        std::size_t slot = state.extra[1], out = 0;
        while (slot < mTable.slotCount() && out < len) {
            const auto& entry = mTable.slot(slot++);
            if (entry.key) buffer[out++] = entry.key;
        }
        state.extra[1] = slot;
        state.itemsPtr = buffer;
        return out;
    }

    void setObject(Id object, const Id& key) override {
        if (!key)
            raise(kInvalidArgumentException, "*** -[%@ %@]: attempt to insert nil key", className(),
                  "setObject:forKey:");
        if (!object)
            raise(kInvalidArgumentException, "*** -[%@ %@]: attempt to insert nil value (key: %@)", className(),
                  "setObject:forKey:", key);
        // The table gets a copy so that a later change to a mutable key cannot upset lookups; if
        // copy() gives null, the key itself is stored.
        Id keyCopy = key->copy();
        mTable.set(keyCopy ? std::move(keyCopy) : key, std::move(object));
        ++mMutations;
    }

    void removeObjectForKey(const Id& key) override {
        if (!key)
            raise(kInvalidArgumentException, "*** -[%@ %@]: attempt to remove nil key", className(),
                  "removeObjectForKey:");
        // Removing an absent key leaves the counter alone, so a running enumeration sees no
        // change.
        if (mTable.remove(*key)) ++mMutations;
    }

    void reserve(std::size_t capacity) { mTable.reserve(capacity); }
    void clear() {
        mTable.clear();
        ++mMutations;
    }

private:
    unsigned long mMutations = 1;
};

} // namespace

std::shared_ptr<MutableDictionary> MutableDictionary::create(std::vector<std::pair<Id, Id>> keysAndValues) {
    auto dictionary = std::make_shared<ConcreteMutableDictionary>();
    dictionary->reserve(keysAndValues.size());
    // A repeated key keeps its first place and takes the last value.
    for (auto& [key, value] : keysAndValues)
        dictionary->setObject(std::move(value), key);
    return dictionary;
}

std::shared_ptr<MutableDictionary> MutableDictionary::dictionaryWithCapacity(std::size_t capacity) {
    auto dictionary = std::make_shared<ConcreteMutableDictionary>();
    dictionary->reserve(capacity);
    return dictionary;
}

void MutableDictionary::setObject(Id object, std::string_view key) {
    setObject(std::move(object), Id(String::create(std::string(key))));
}

void MutableDictionary::setObject(Id object, const char* key) {
    // A null pointer cannot become a string_view, so it is passed on as an empty Id and the
    // primitive raises its usual nil-key error.
    if (!key)
        setObject(std::move(object), Id());
    else
        setObject(std::move(object), std::string_view(key));
}

void MutableDictionary::removeObjectForKey(std::string_view key) {
    removeObjectForKey(Id(String::create(std::string(key))));
}

void MutableDictionary::removeObjectForKey(const char* key) {
    if (!key)
        removeObjectForKey(Id());
    else
        removeObjectForKey(std::string_view(key));
}

void MutableDictionary::setValue(Id object, std::string_view key) {
    if (object)
        setObject(std::move(object), key);
    else
        removeObjectForKey(key);
}

void MutableDictionary::addEntriesFromDictionary(const Dictionary& other) {
    std::size_t n = other.count();
    std::vector<Id> values(n), keys(n);
    // Reads everything before the first write, so other may be this dictionary.
    other.getObjectsAndKeys(values.data(), keys.data());
    for (std::size_t i = 0; i < n; ++i)
        if (keys[i] && values[i]) setObject(values[i], keys[i]);
}

void MutableDictionary::removeAllObjects() {
    // The concrete table is emptied with a single counter bump; other subclasses lose their keys
    // one by one through removeObjectForKey().
    if (auto* concrete = dynamic_cast<ConcreteMutableDictionary*>(this)) {
        concrete->clear();
        return;
    }
    for (const Id& key : allKeys())
        removeObjectForKey(key);
}

void MutableDictionary::removeObjectsForKeys(const std::vector<Id>& keys) {
    for (const Id& key : keys)
        removeObjectForKey(key);
}

const char* MutableDictionary::className() const {
    return "NSMutableDictionary";
}

Id MutableDictionary::copy() const {
    return Dictionary::create(keyObjectPairs());
}

} // namespace pf
