#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

// The five lists of attribute dictionaries that the store gathers and a batch carries: launches, terminates,
// events, errors and key-value maps (session id to that session's key-value attributes).
struct TVANRecordLists {
    std::vector<pf::Id> launches;
    std::vector<pf::Id> terminates;
    std::vector<pf::Id> events;
    std::vector<pf::Id> errors;
    std::vector<pf::Id> ekv;

    bool empty() const;
    void clear();
    // Appends every entry of the other lists to these.
    void append(const TVANRecordLists& other);
    // Puts the other lists' entries in front of these (records given back after a failed save).
    void prepend(const TVANRecordLists& other);
    // Removes from each list every entry equal (by value) to an entry of the other's list of that kind; the others
    // keep their order. The lists' own objects are found by identity in one walk, the rest through a hash of their
    // contents, so the work grows with the sum of the lengths, not their product.
    void removeEqual(const TVANRecordLists& delivered);
    // {"launch": ..., "terminate": ..., "event": ..., "ekv": ..., "error": ...}, each member only when its list is
    // not empty.
    std::shared_ptr<pf::MutableDictionary> body() const;
    // The lists of a body read back (the cache file): members that are not lists and entries that are not
    // dictionaries are left out.
    static TVANRecordLists fromBody(const std::shared_ptr<pf::Dictionary>& body);
};

// A hash of an object's contents, consistent with pf::isEqual for dictionaries, arrays and plain values.
std::size_t tvanDeepHash(const pf::Object& object);
// A copy of an object down to its plain values (dictionaries and arrays become new immutable containers).
pf::Id tvanDeepCopy(const pf::Id& object);
