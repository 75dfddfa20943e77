#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Object.h"

namespace pf {

// Storage of the concrete dictionaries: entries in insertion order with a hash index over the keys.
// Removed entries leave a hole (null key) until the table compacts itself.
class OrderedTable {
public:
    struct Entry {
        Id key;
        Id value;
    };

    std::size_t count() const { return mIndex.size(); }
    Id find(const Object& key) const;
    Id findString(std::string_view key) const;
    // Replacing keeps the entry's place and its first key.
    void set(Id key, Id value);
    bool remove(const Object& key);
    void clear();
    void reserve(std::size_t capacity);

    // Slots in order; a removed slot has a null key.
    std::size_t slotCount() const { return mEntries.size(); }
    const Entry& slot(std::size_t i) const { return mEntries[i]; }

private:
    struct KeyRef {
        const Object* object;
        std::string_view text; // when object is null: a string key given as text
    };
    struct KeyHash {
        std::size_t operator()(const KeyRef& key) const;
    };
    struct KeyEqual {
        bool operator()(const KeyRef& a, const KeyRef& b) const;
    };

    void compact();

    std::vector<Entry> mEntries;
    std::unordered_map<KeyRef, std::size_t, KeyHash, KeyEqual> mIndex;
};

} // namespace pf
