/*
 * Steps through the table's slots in order, passing over holes, and releases the dictionary at the
 * end; later calls return null.
 */
#include "platform/foundation/OrderedTableEnumerator.h"

#include "platform/foundation/OrderedTable.h"

namespace pf {

Id OrderedTableEnumerator::nextObject() {
    // Once the owner is released mTable may dangle, so it is not read again.
    if (!mOwner) return nullptr;
    while (mSlot < mTable->slotCount()) {
        const OrderedTable::Entry& entry = mTable->slot(mSlot++);
        if (entry.key) return mValues ? entry.value : entry.key;
    }
    mOwner.reset();
    return nullptr;
}

} // namespace pf
