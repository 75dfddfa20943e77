#pragma once

#include <memory>

#include "platform/foundation/Object.h"

namespace pf {

class Array;

// Walks a collection one object at a time. Subclasses override nextObject().
class Enumerator : public Object {
public:
    // The next object, or null at the end.
    virtual Id nextObject() = 0;
    // The objects not yet returned, in order; the enumerator is then at its end.
    virtual std::shared_ptr<Array> allObjects();

    const char* className() const override;
};

} // namespace pf
