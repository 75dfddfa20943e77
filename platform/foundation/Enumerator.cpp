/*
 * Builds allObjects() on the subclass's nextObject(), draining it until the first null, which ends
 * the loop and is not stored.
 */
#include "platform/foundation/Enumerator.h"

#include <vector>

#include "platform/foundation/Array.h"

namespace pf {

std::shared_ptr<Array> Enumerator::allObjects() {
    std::vector<Id> objects;
    while (Id next = nextObject())
        objects.push_back(std::move(next));
    return Array::create(std::move(objects));
}

const char* Enumerator::className() const {
    return "NSEnumerator";
}

} // namespace pf
