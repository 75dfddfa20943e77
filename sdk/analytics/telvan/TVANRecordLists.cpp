/*
 * Holds the SDK's records in five parallel lists, moves them between store and batch, and converts
 * them to and from one body dictionary. After an upload, removeEqual takes the delivered records
 * out again list by list, leaving those added meanwhile. That step relies on tvanDeepHash to find
 * candidates by content and on pf::isEqual to confirm them.
 */
#include "sdk/analytics/telvan/TVANRecordLists.h"

#include <unordered_map>

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"

namespace {

std::size_t mix(std::size_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// Drops from the list every entry equal (by value) to a delivered one; the others keep their order.
//
// The batch is filled from these very lists in their order, so the delivered entries are mostly the list's own
// objects in the same sequence: one walk along both finds those by identity, without reading their contents. Only
// the entries left over (records added during the upload, records read back from the cache file) are compared by
// value, against every delivered entry, so that an equal copy goes as well.
void removeFrom(std::vector<pf::Id>& list, const std::vector<pf::Id>& delivered) {
    if (list.empty() || delivered.empty()) return;
    auto kept = list.begin();
    std::size_t next = 0;
    for (auto it = list.begin(); it != list.end(); ++it) {
        // next moves on only at a match. With the list A, B, C, D and delivered A, B, D' (an equal
        // copy of D), the walk drops A and B and keeps C and D; the pass by value below then drops
        // D.
        if (*it && next < delivered.size() && it->get() == delivered[next].get()) {
            ++next;
            continue;
        }
        // kept falls behind it once something has been dropped, and the survivors are moved
        // forward over the gaps in their old order.
        if (kept != it) *kept = std::move(*it);
        ++kept;
    }
    list.erase(kept, list.end());
    if (list.empty()) return;
    // The index holds plain pointers, which stay valid because delivered owns the objects
    // throughout this call.
    std::unordered_multimap<std::size_t, const pf::Object*> index;
    index.reserve(delivered.size());
    for (const auto& entry : delivered)
        if (entry) index.emplace(tvanDeepHash(*entry), entry.get());
    // A delivered entry is not used up by a match, so several equal leftovers all go. Null entries
    // are kept.
    std::erase_if(list, [&](const pf::Id& entry) {
        if (!entry) return false;
        auto [first, last] = index.equal_range(tvanDeepHash(*entry));
        // Different contents may share a hash, so each candidate is still compared in full.
        for (auto it = first; it != last; ++it)
            if (pf::isEqual(entry.get(), it->second)) return true;
        return false;
    });
}

void put(pf::MutableDictionary& body, const char* name, const std::vector<pf::Id>& list) {
    if (!list.empty()) body.setObject(pf::Array::create(list), name);
}

std::vector<pf::Id> dictionariesOf(const std::shared_ptr<pf::Dictionary>& body, const char* name) {
    // A missing body, a missing member or one that is not an array gives an empty list.
    std::vector<pf::Id> out;
    auto list = body ? pf::as<pf::Array>(body->objectForKey(name)) : nullptr;
    if (!list) return out;
    for (const auto& entry : *list)
        if (pf::is<pf::Dictionary>(entry)) out.push_back(entry);
    return out;
}

} // namespace

std::size_t tvanDeepHash(const pf::Object& object) {
    if (auto* dictionary = dynamic_cast<const pf::Dictionary*>(&object)) {
        std::size_t h = dictionary->count();
        // The pairs are summed, so their order does not count: {"a": 1, "b": 2} hashes the same
        // whichever pair comes first. Mixing each pair before adding keeps a key tied to its own
        // value.
        for (const auto& [key, value] : dictionary->keyObjectPairs())
            h += mix((key ? key->hash() : 0) * 31 + (value ? tvanDeepHash(*value) : 0));
        return h;
    }
    if (auto* array = dynamic_cast<const pf::Array*>(&object)) {
        std::size_t h = array->count();
        // Here each step feeds the hash so far into the next, so the order of the entries counts,
        // as it does when arrays are compared.
        for (const auto& entry : *array)
            h = mix(h * 31 + (entry ? tvanDeepHash(*entry) : 0));
        return h;
    }
    return object.hash();
}

// Recurses through the values only; the keys are shared with the source dictionary. A null object
// gives null.
pf::Id tvanDeepCopy(const pf::Id& object) {
    if (auto dictionary = pf::as<pf::Dictionary>(object)) {
        std::vector<std::pair<pf::Id, pf::Id>> pairs = dictionary->keyObjectPairs();
        for (auto& pair : pairs)
            pair.second = tvanDeepCopy(pair.second);
        return pf::Dictionary::create(std::move(pairs));
    }
    if (auto array = pf::as<pf::Array>(object)) {
        std::vector<pf::Id> entries = array->allObjects();
        for (auto& entry : entries)
            entry = tvanDeepCopy(entry);
        return pf::Array::create(std::move(entries));
    }
    return object ? object->copy() : nullptr;
}

bool TVANRecordLists::empty() const {
    return launches.empty() && terminates.empty() && events.empty() && errors.empty() && ekv.empty();
}

void TVANRecordLists::clear() {
    launches.clear();
    terminates.clear();
    events.clear();
    errors.clear();
    ekv.clear();
}

// other must not be this same object, because vector::insert may not take its range from the
// vector it changes; prepend has the same condition.
void TVANRecordLists::append(const TVANRecordLists& other) {
    launches.insert(launches.end(), other.launches.begin(), other.launches.end());
    terminates.insert(terminates.end(), other.terminates.begin(), other.terminates.end());
    events.insert(events.end(), other.events.begin(), other.events.end());
    errors.insert(errors.end(), other.errors.begin(), other.errors.end());
    ekv.insert(ekv.end(), other.ekv.begin(), other.ekv.end());
}

void TVANRecordLists::prepend(const TVANRecordLists& other) {
    launches.insert(launches.begin(), other.launches.begin(), other.launches.end());
    terminates.insert(terminates.begin(), other.terminates.begin(), other.terminates.end());
    events.insert(events.begin(), other.events.begin(), other.events.end());
    errors.insert(errors.begin(), other.errors.begin(), other.errors.end());
    ekv.insert(ekv.begin(), other.ekv.begin(), other.ekv.end());
}

void TVANRecordLists::removeEqual(const TVANRecordLists& delivered) {
    removeFrom(launches, delivered.launches);
    removeFrom(terminates, delivered.terminates);
    removeFrom(events, delivered.events);
    removeFrom(errors, delivered.errors);
    removeFrom(ekv, delivered.ekv);
}

// The member names here and in fromBody must stay the same, or records written out would not be
// found when read back. The entries are shared with the lists, not deep-copied.
std::shared_ptr<pf::MutableDictionary> TVANRecordLists::body() const {
    auto body = pf::MutableDictionary::create();
    put(*body, "launch", launches);
    put(*body, "terminate", terminates);
    put(*body, "event", events);
    put(*body, "ekv", ekv);
    put(*body, "error", errors);
    return body;
}

TVANRecordLists TVANRecordLists::fromBody(const std::shared_ptr<pf::Dictionary>& body) {
    TVANRecordLists out;
    out.launches = dictionariesOf(body, "launch");
    out.terminates = dictionariesOf(body, "terminate");
    out.events = dictionariesOf(body, "event");
    out.errors = dictionariesOf(body, "error");
    out.ekv = dictionariesOf(body, "ekv");
    return out;
}
