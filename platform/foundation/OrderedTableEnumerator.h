#pragma once

#include <memory>

#include "platform/foundation/Enumerator.h"

namespace pf {

class OrderedTable;

// Walks the keys (or values) of a concrete dictionary's table, keeping the dictionary alive.
class OrderedTableEnumerator final : public Enumerator {
public:
    OrderedTableEnumerator(Id owner, const OrderedTable* table, bool values)
        : mOwner(std::move(owner)), mTable(table), mValues(values) {}

    Id nextObject() override;

private:
    Id mOwner;
    const OrderedTable* mTable;
    bool mValues;
    std::size_t mSlot = 0;
};

} // namespace pf
