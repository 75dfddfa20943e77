/*
 * Gives the object model its defaults: identity for equality and hash, zero or empty for value
 * reads, and the object itself as its copy. The free functions wrap the virtual methods so that
 * callers can pass a null Id; for a non-null one the subclass's override decides.
 */
#include "platform/foundation/Object.h"

#include <cstdio>
#include <functional>

#include "platform/foundation/Exception.h"

namespace pf {

Object::~Object() = default;

const char* Object::className() const {
    return "NSObject";
}

bool Object::isEqual(const Object& other) const {
    return this == &other;
}

// Hashes the address, matching the identity test in isEqual.
std::size_t Object::hash() const {
    return std::hash<const void*>()(this);
}

// The buffer holds just the address part, so a long class name is not cut off.
std::string Object::description() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ": %p>", static_cast<const void*>(this));
    return std::string("<") + className() + buffer;
}

// Relies on self(), so an object without a shared_ptr owner yields null.
Id Object::copy() const {
    return self();
}

// There is no return statement, so raise has to leave by throwing.
Id Object::mutableCopy() const {
    raise(kInvalidArgumentException, "-[%@ mutableCopyWithZone:]: unrecognized selector sent to instance %p",
          className(), static_cast<const void*>(this));
}

int Object::intValue() const {
    return 0;
}
long long Object::integerValue() const {
    return 0;
}
long long Object::longLongValue() const {
    return 0;
}
unsigned long long Object::unsignedLongLongValue() const {
    return 0;
}
double Object::doubleValue() const {
    return 0;
}
float Object::floatValue() const {
    return 0;
}
bool Object::boolValue() const {
    return false;
}
std::string Object::stringValue() const {
    return {};
}

// The lock also gives null during construction and destruction, when no shared_ptr owns the object
// yet or any longer.
Id Object::self() const {
    return std::const_pointer_cast<Object>(weak_from_this().lock());
}

int intValue(const Id& object) {
    return object ? object->intValue() : 0;
}
long long integerValue(const Id& object) {
    return object ? object->integerValue() : 0;
}
long long longLongValue(const Id& object) {
    return object ? object->longLongValue() : 0;
}
unsigned long long unsignedLongLongValue(const Id& object) {
    return object ? object->unsignedLongLongValue() : 0;
}
double doubleValue(const Id& object) {
    return object ? object->doubleValue() : 0;
}
float floatValue(const Id& object) {
    return object ? object->floatValue() : 0;
}
bool boolValue(const Id& object) {
    return object && object->boolValue();
}
std::string stringValue(const Id& object) {
    return object ? object->stringValue() : std::string();
}

std::string description(const Id& object) {
    return object ? object->description() : std::string("(null)");
}

bool isEqual(const Object* a, const Object* b) {
    // Also covers two nulls, so the next line sees at most one.
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqual(*b);
}

bool isEqual(const Id& a, const Id& b) {
    return isEqual(a.get(), b.get());
}

} // namespace pf
