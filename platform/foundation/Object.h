#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace pf {

class Object;
using Id = std::shared_ptr<Object>;

// Root of the reference object model. Objects are always held by std::shared_ptr and made through
// create factories; identity is the pointer ("the same object"), equality is isEqual().
class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // Class name as the platform prints it in exception texts ("*** -[%@ %@]").
    virtual const char* className() const;

    // Equality and hash: identity by default. Subclasses that override one override both.
    virtual bool isEqual(const Object& other) const;
    virtual std::size_t hash() const;

    // Text form as %@ prints it.
    virtual std::string description() const;

    // copy() of an immutable object is the object itself; mutable classes return an immutable copy.
    // mutableCopy() of a class without a mutable variant raises NSInvalidArgumentException.
    virtual Id copy() const;
    virtual Id mutableCopy() const;

    // Permissive reads: 0 / false / empty unless the class gives them a meaning (numbers convert,
    // strings parse their leading number).
    virtual int intValue() const;
    virtual long long integerValue() const;
    virtual long long longLongValue() const;
    virtual unsigned long long unsignedLongLongValue() const;
    virtual double doubleValue() const;
    virtual float floatValue() const;
    virtual bool boolValue() const;
    virtual std::string stringValue() const;

    // Shared pointer to this object; null for an object not owned by a shared_ptr.
    Id self() const;
};

// Null-tolerant helpers: a null Id reads as 0 / false / empty.
int intValue(const Id& object);
long long integerValue(const Id& object);
long long longLongValue(const Id& object);
unsigned long long unsignedLongLongValue(const Id& object);
double doubleValue(const Id& object);
float floatValue(const Id& object);
bool boolValue(const Id& object);
std::string stringValue(const Id& object);

// "(null)" for a null Id, else the object's description.
std::string description(const Id& object);

// Two null Ids are equal; a null and a non-null are not; else the same object or a->isEqual(*b).
bool isEqual(const Id& a, const Id& b);
bool isEqual(const Object* a, const Object* b);

// Class checks and casts.
template <class T, class U> std::shared_ptr<T> as(const std::shared_ptr<U>& object) {
    return std::dynamic_pointer_cast<T>(object);
}
template <class T, class U> bool is(const std::shared_ptr<U>& object) {
    return dynamic_cast<const T*>(object.get()) != nullptr;
}
template <class T> bool is(const Object& object) {
    return dynamic_cast<const T*>(&object) != nullptr;
}

} // namespace pf
