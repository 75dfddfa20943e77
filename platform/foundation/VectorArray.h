/*
 * Gives an array class its storage and bounds-checked reads, with the vector left protected for
 * subclasses.
 */
#pragma once

#include <algorithm>
#include <vector>

#include "platform/foundation/Range.h"

namespace pf {

// The reading side of the concrete arrays (immutable and mutable), over a vector of objects.
template <class Base> class VectorArray : public Base {
public:
    explicit VectorArray(std::vector<Id> objects) : mObjects(std::move(objects)) {}

    std::size_t count() const override { return mObjects.size(); }

    Id objectAtIndex(std::size_t index) const override {
        // The indexing below is unchecked, so raiseIndexBeyondBounds() must not return.
        if (index >= mObjects.size()) this->raiseIndexBeyondBounds("objectAtIndex:", index, mObjects.size());
        return mObjects[index];
    }

    void getObjects(Id* buffer, Range range) const override {
        // Subtracting after the location check avoids the wrap that location + length could have.
        // With 5 objects {3, 3} fails, as 3 > 2, while {5, 0} passes.
        if (range.location > mObjects.size() || range.length > mObjects.size() - range.location)
            this->raiseIndexBeyondBounds("getObjects:range:", range.location + range.length, mObjects.size());
        std::copy_n(mObjects.begin() + static_cast<std::ptrdiff_t>(range.location), range.length, buffer);
    }

protected:
    std::vector<Id> mObjects;
};

} // namespace pf
