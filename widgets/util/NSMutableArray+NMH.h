#pragma once

#include "platform/foundation/Object.h"

namespace pf {
class MutableArray;
}

namespace NSMutableArray_NMH {

// Appends the object; for null it appends the shared null placeholder, so every position stays filled.
void addObjectOrNil(pf::MutableArray& array, pf::Id object);

} // namespace NSMutableArray_NMH
