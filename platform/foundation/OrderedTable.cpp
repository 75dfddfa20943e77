/*
 * Keeps key and value pairs in insertion order in a vector, with a hash index from key to slot.
 * Index keys borrow raw pointers to key objects that the entries own, so an entry must outlive its
 * index record. A removal inside the vector leaves a hole with a null key, which keeps the other
 * slot numbers valid until compact renumbers them.
 */
#include "platform/foundation/OrderedTable.h"

#include "platform/foundation/String.h"

namespace pf {

std::size_t OrderedTable::KeyHash::operator()(const KeyRef& key) const {
    // A text lookup finds a String key only if hashOfUtf8 agrees with that string's own hash().
    return key.object ? key.object->hash() : String::hashOfUtf8(key.text);
}

bool OrderedTable::KeyEqual::operator()(const KeyRef& a, const KeyRef& b) const {
    if (a.object && b.object) return pf::isEqual(a.object, b.object);
    if (!a.object && !b.object) return a.text == b.text;
    // With one side text and the other an object, only a String with the same UTF-8 bytes matches.
    const Object* object = a.object ? a.object : b.object;
    std::string_view text = a.object ? b.text : a.text;
    const auto* string = dynamic_cast<const String*>(object);
    return string && string->utf8() == text;
}

Id OrderedTable::find(const Object& key) const {
    auto it = mIndex.find(KeyRef{&key, {}});
    return it == mIndex.end() ? nullptr : mEntries[it->second].value;
}

Id OrderedTable::findString(std::string_view key) const {
    auto it = mIndex.find(KeyRef{nullptr, key});
    return it == mIndex.end() ? nullptr : mEntries[it->second].value;
}

// The key must not be null, since a null key marks a hole. For an equal key already present, the
// old key object and its position stay and just the value changes.
void OrderedTable::set(Id key, Id value) {
    auto it = mIndex.find(KeyRef{key.get(), {}});
    if (it != mIndex.end()) {
        mEntries[it->second].value = std::move(value);
        return;
    }
    // Taken before the move empties key; vector growth moves the shared_ptr, not the object, so
    // the pointer stays valid.
    const Object* raw = key.get();
    mEntries.push_back({std::move(key), std::move(value)});
    mIndex.emplace(KeyRef{raw, {}}, mEntries.size() - 1);
}

bool OrderedTable::remove(const Object& key) {
    auto it = mIndex.find(KeyRef{&key, {}});
    if (it == mIndex.end()) return false;
    std::size_t slot = it->second;
    mIndex.erase(it);
    // Drop the entry's references only after the index no longer points at its key.
    Entry removed = std::move(mEntries[slot]);
    // Leaves a hole; with 17 slots and 8 live keys, 17 > 16 on both tests below and the table is
    // compacted.
    mEntries[slot] = Entry{};
    if (slot + 1 == mEntries.size())
        mEntries.pop_back();
    else if (mEntries.size() > 16 && mEntries.size() > 2 * mIndex.size())
        compact();
    return true;
}

// The old entries die at the end of the scope, so a destructor that reaches back finds an empty
// table.
void OrderedTable::clear() {
    mIndex.clear();
    std::vector<Entry> old;
    old.swap(mEntries);
}

void OrderedTable::reserve(std::size_t capacity) {
    mEntries.reserve(capacity);
    mIndex.reserve(capacity);
}

void OrderedTable::compact() {
    std::vector<Entry> live;
    live.reserve(mIndex.size());
    for (auto& entry : mEntries)
        if (entry.key) live.push_back(std::move(entry));
    mEntries.swap(live);
    // The slots have shifted, so every index record is rebuilt.
    mIndex.clear();
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        mIndex.emplace(KeyRef{mEntries[i].key.get(), {}}, i);
}

} // namespace pf
