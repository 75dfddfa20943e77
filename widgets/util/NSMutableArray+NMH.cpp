/*
 * Lets a caller append a possibly null object without losing its position, by substituting the
 * shared null object.
 */
#include "widgets/util/NSMutableArray+NMH.h"

#include "platform/foundation/MutableArray.h"
#include "platform/foundation/Null.h"

namespace NSMutableArray_NMH {

void addObjectOrNil(pf::MutableArray& array, pf::Id object) {
    array.addObject(object ? std::move(object) : pf::Id(pf::Null::null()));
}

} // namespace NSMutableArray_NMH
