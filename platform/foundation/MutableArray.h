#pragma once

#include "platform/foundation/Array.h"

namespace pf {

// An array that can change. Subclasses override the primitives insertObjectAtIndex(),
// removeObjectAtIndex() and replaceObjectAtIndex() (and count()/objectAtIndex()); the rest is built on them.
// MutableArray::create() makes the concrete vector-backed array. copy() gives an immutable Array.
class MutableArray : public Array {
public:
    static std::shared_ptr<MutableArray> create(std::vector<Id> objects = {});
    static std::shared_ptr<MutableArray> arrayWithCapacity(std::size_t capacity);

    // Primitives. Null objects raise NSInvalidArgumentException, bad indexes NSRangeException.
    virtual void insertObjectAtIndex(Id object, std::size_t index) = 0;
    virtual void removeObjectAtIndex(std::size_t index) = 0;
    virtual void replaceObjectAtIndex(std::size_t index, Id object) = 0;

    virtual void addObject(Id object);
    // An empty array raises NSRangeException.
    virtual void removeLastObject();

    void addObjectsFromArray(const Array& other);
    void removeAllObjects();
    // Removes every object equal to (or, for the second, identical to) the given one.
    void removeObject(const Id& object);
    void removeObjectIdenticalTo(const Id& object);
    void exchangeObjectAtIndex(std::size_t a, std::size_t b);
    void sortUsingComparator(const std::function<ComparisonResult(const Id&, const Id&)>& comparator);

    const char* className() const override;
    Id copy() const override;
};

} // namespace pf
