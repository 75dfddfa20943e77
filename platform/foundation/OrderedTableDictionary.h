/*
 * Answers a dictionary's count, lookups and enumeration straight from one ordered table, which
 * derived classes reach through the protected member.
 */
#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/OrderedTable.h"
#include "platform/foundation/OrderedTableEnumerator.h"

namespace pf {

class Enumerator;

// The reading side of the concrete dictionaries (immutable and mutable), over their ordered table.
template <class Base> class OrderedTableDictionary : public Base {
public:
    using Base::objectForKey;

    std::size_t count() const override { return mTable.count(); }
    Id objectForKey(const Id& key) const override { return key ? mTable.find(*key) : nullptr; }
    Id objectForStringKey(std::string_view key) const override { return mTable.findString(key); }
    std::shared_ptr<Enumerator> keyEnumerator() const override {
        // The enumerator holds a raw pointer to the table inside this object, so it is given a
        // shared reference to the owner as well.
        return std::make_shared<OrderedTableEnumerator>(this->self(), &mTable, false);
    }
    std::shared_ptr<Enumerator> objectEnumerator() const override {
        return std::make_shared<OrderedTableEnumerator>(this->self(), &mTable, true);
    }
    void getObjectsAndKeys(Id* objects, Id* keys) const override {
        std::size_t out = 0;
        for (std::size_t i = 0; i < mTable.slotCount(); ++i) {
            const auto& entry = mTable.slot(i);
            // Holes are skipped without moving out: slots A, hole, C fill indices 0 and 1. An
            // array that is passed needs room for count() elements.
            if (!entry.key) continue;
            if (objects) objects[out] = entry.value;
            if (keys) keys[out] = entry.key;
            ++out;
        }
    }

protected:
    OrderedTable mTable;
};

} // namespace pf
