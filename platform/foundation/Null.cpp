/*
 * Supplies the shared object that marks an empty value, and a test that treats it like a null
 * pointer.
 */
#include "platform/foundation/Null.h"

namespace pf {

const std::shared_ptr<Null>& Null::null() {
    static const std::shared_ptr<Null> instance = std::make_shared<Null>();
    return instance;
}

const char* Null::className() const {
    return "NSNull";
}

std::string Null::description() const {
    return "<null>";
}

bool Null::isEqual(const Object& other) const {
    return dynamic_cast<const Null*>(&other) != nullptr;
}

// Constant, because any two Null instances are equal and equal objects must hash alike.
std::size_t Null::hash() const {
    return 0x6e756c6c;
}

bool isNilOrNull(const Id& object) {
    return !object || dynamic_cast<const Null*>(object.get()) != nullptr;
}

} // namespace pf
