#pragma once

#include <cstddef>

#include "platform/foundation/Object.h"

namespace pf {

// State of fast enumeration (countByEnumerating). Zero-filled before the first call. After each call the
// caller reads itemsPtr[0 .. returned count) and, between batches, checks that *mutationsPtr has not changed
// since the first batch (a change means the collection was mutated while being enumerated).
struct FastEnumerationState {
    unsigned long state = 0;
    const Id* itemsPtr = nullptr;
    const unsigned long* mutationsPtr = nullptr;
    unsigned long extra[5] = {0, 0, 0, 0, 0};
};

} // namespace pf
