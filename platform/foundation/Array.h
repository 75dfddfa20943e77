#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FastEnumeration.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"

namespace pf {

class Enumerator;
class MutableArray;

// An ordered collection of objects. Subclasses override the primitives count() and objectAtIndex(); every
// other operation is built on them (a subclass may override getObjects() and countByEnumerating() for speed).
// Array::create() makes the concrete immutable array.
class Array : public Object {
public:
    // Null elements raise NSInvalidArgumentException.
    static std::shared_ptr<Array> create(std::vector<Id> objects = {});
    static std::shared_ptr<Array> create(std::initializer_list<Id> objects);

    // Primitives.
    virtual std::size_t count() const = 0;
    // An index at or beyond count() raises NSRangeException.
    virtual Id objectAtIndex(std::size_t index) const = 0;

    // Copies the objects of the range into the buffer; a range beyond count() raises NSRangeException.
    virtual void getObjects(Id* buffer, Range range) const;
    // Fast enumeration: copies up to len objects into the buffer (or points state.itemsPtr at internal
    // storage) and returns how many; 0 at the end. The base implementation reads through getObjects() and
    // points mutationsPtr at a constant.
    virtual std::size_t countByEnumerating(FastEnumerationState& state, Id* buffer, std::size_t len) const;
    virtual std::shared_ptr<Enumerator> objectEnumerator() const;

    Id operator[](std::size_t index) const { return objectAtIndex(index); }
    bool empty() const { return count() == 0; }
    // Null when empty.
    Id firstObject() const;
    Id lastObject() const;
    bool containsObject(const Id& object) const;
    // First index whose object is equal; kNotFound when none.
    std::size_t indexOfObject(const Id& object) const;
    std::size_t indexOfObjectIdenticalTo(const Id& object) const;
    std::vector<Id> allObjects() const;
    bool isEqualToArray(const Array& other) const;

    std::shared_ptr<Array> subarrayWithRange(Range range) const;
    std::shared_ptr<Array> arrayByAddingObject(const Id& object) const;
    std::shared_ptr<Array>
    sortedArrayUsingComparator(const std::function<ComparisonResult(const Id&, const Id&)>& comparator) const;
    // Descriptions (strings as they are) joined with the separator.
    std::string componentsJoinedByString(std::string_view separator) const;

    const char* className() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    // "(\n    1,\n    two\n)", nested collections indented.
    std::string description() const override;
    std::string descriptionWithIndent(unsigned level) const;
    Id copy() const override;
    Id mutableCopy() const override;

    // Range-for over the elements (by index; stops when the index reaches the current count).
    class Iterator {
    public:
        Iterator(const Array* array, std::size_t index) : mArray(array), mIndex(index) {}
        Id operator*() const { return mArray->objectAtIndex(mIndex); }
        Iterator& operator++() {
            ++mIndex;
            return *this;
        }
        bool operator!=(const Iterator&) const { return mIndex < mArray->count(); }
        bool operator==(const Iterator& other) const { return !(*this != other); }

    private:
        const Array* mArray;
        std::size_t mIndex;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, 0); }

protected:
    // Raises NSRangeException "*** -[<class> <selector>]: index (i) beyond bounds (n)".
    [[noreturn]] void raiseIndexBeyondBounds(const char* selector, std::size_t index, std::size_t bound) const;
};

} // namespace pf
