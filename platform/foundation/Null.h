#pragma once

#include <memory>

#include "platform/foundation/Object.h"

namespace pf {

// The one null object ("<null>"), used where a collection needs to hold "nothing".
class Null : public Object {
public:
    static const std::shared_ptr<Null>& null();

    const char* className() const override;
    std::string description() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
};

// True when the Id is null or the Null object.
bool isNilOrNull(const Id& object);

} // namespace pf
