/*
 * Implements the shared behaviour of an ordered collection: searching, comparing, slicing,
 * sorting, enumerating and describing. Array::create() refuses null elements and wraps the vector
 * in a ConcreteArray; methods that derive a new array collect a vector and pass through create()
 * again, so the same check covers them. Enumeration has two forms: countByEnumerating() delivers
 * batches and keeps its position in the caller's state, while ArrayEnumerator steps through one
 * object per call.
 */
#include "platform/foundation/Array.h"

#include <algorithm>

#include "platform/foundation/CollectionDescription.h"
#include "platform/foundation/Enumerator.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/VectorArray.h"

namespace pf {

namespace {

// The concrete immutable array.
class ConcreteArray final : public VectorArray<Array> {
public:
    using VectorArray::VectorArray;

    // The first call returns the full count and ignores the caller's buffer and length; the second
    // sees state 1 and returns 0. The pointer handed out is valid only while the array lives.
    std::size_t countByEnumerating(FastEnumerationState& state, Id*, std::size_t) const override {
        // Nothing can change: hand out the storage itself, all at once.
        if (state.state != 0) return 0;
        state.state = 1;
        // Points at a slot of the state that is not written here, so a caller watching it for
        // changes sees none.
        state.mutationsPtr = &state.extra[0];
        state.itemsPtr = mObjects.data();
        return mObjects.size();
    }

    // The contents cannot change, so sharing the same object serves as a copy.
    Id copy() const override { return self(); }
};

class ArrayEnumerator final : public Enumerator {
public:
    explicit ArrayEnumerator(std::shared_ptr<const Array> array) : mArray(std::move(array)) {}
    Id nextObject() override {
        if (!mArray || mIndex >= mArray->count()) {
            // Dropping the array at the end frees it early and makes the end final: later calls
            // return null even if the array has grown since.
            mArray.reset();
            return nullptr;
        }
        return mArray->objectAtIndex(mIndex++);
    }

private:
    std::shared_ptr<const Array> mArray;
    std::size_t mIndex = 0;
};

} // namespace

std::shared_ptr<Array> Array::create(std::vector<Id> objects) {
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!objects[i])
            raise(kInvalidArgumentException,
                  "*** -[NSArray initWithObjects:count:]: attempt to insert nil object from objects[%lu]", i);
    return std::make_shared<ConcreteArray>(std::move(objects));
}

std::shared_ptr<Array> Array::create(std::initializer_list<Id> objects) {
    // The explicit vector selects the other overload; passing the list straight on would call this
    // function again without end.
    return create(std::vector<Id>(objects));
}

void Array::raiseIndexBeyondBounds(const char* selector, std::size_t index, std::size_t bound) const {
    raise(kRangeException, "*** -[%@ %@]: index (%lu) beyond bounds (%lu)", className(), selector, index, bound);
}

void Array::getObjects(Id* buffer, Range range) const {
    std::size_t n = count();
    // Comparing by subtraction avoids overflow in location + length, and the first test keeps n -
    // location from wrapping. With 5 objects, location 3 and length 3, the length exceeds the 2
    // that remain and the call raises.
    if (range.location > n || range.length > n - range.location)
        raiseIndexBeyondBounds("getObjects:range:", range.location + range.length, n);
    for (std::size_t i = 0; i < range.length; ++i)
        buffer[i] = objectAtIndex(range.location + i);
}

// extra[1] holds the next index between calls, so the caller must pass the same state each time,
// starting with state 0. Five objects with len 2 come out as batches of 2, 2 and 1, then 0.
std::size_t Array::countByEnumerating(FastEnumerationState& state, Id* buffer, std::size_t len) const {
    if (state.state == 0) {
        state.state = 1;
        state.mutationsPtr = &state.extra[0];
        state.extra[1] = 0;
    }
    std::size_t n = count();
    std::size_t index = state.extra[1];
    if (!buffer || len == 0 || index >= n) return 0;
    std::size_t batch = std::min(len, n - index);
    getObjects(buffer, {index, batch});
    state.itemsPtr = buffer;
    state.extra[1] = index + batch;
    return batch;
}

std::shared_ptr<Enumerator> Array::objectEnumerator() const {
    return std::make_shared<ArrayEnumerator>(std::static_pointer_cast<const Array>(self()));
}

Id Array::firstObject() const {
    return count() ? objectAtIndex(0) : nullptr;
}

Id Array::lastObject() const {
    std::size_t n = count();
    return n ? objectAtIndex(n - 1) : nullptr;
}

bool Array::containsObject(const Id& object) const {
    return indexOfObject(object) != kNotFound;
}

std::size_t Array::indexOfObject(const Id& object) const {
    // Null is never an element, so it is answered here and not passed to isEqual().
    if (!object) return kNotFound;
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i)
        if (pf::isEqual(objectAtIndex(i), object)) return i;
    return kNotFound;
}

std::size_t Array::indexOfObjectIdenticalTo(const Id& object) const {
    std::size_t n = count();
    // Compares the references only, so an equal but distinct object is not found.
    for (std::size_t i = 0; i < n; ++i)
        if (objectAtIndex(i) == object) return i;
    return kNotFound;
}

std::vector<Id> Array::allObjects() const {
    std::vector<Id> objects(count());
    if (!objects.empty()) getObjects(objects.data(), {0, objects.size()});
    return objects;
}

bool Array::isEqualToArray(const Array& other) const {
    if (this == &other) return true;
    std::size_t n = count();
    if (n != other.count()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!pf::isEqual(objectAtIndex(i), other.objectAtIndex(i))) return false;
    return true;
}

std::shared_ptr<Array> Array::subarrayWithRange(Range range) const {
    std::size_t n = count();
    if (range.location > n || range.length > n - range.location)
        raiseIndexBeyondBounds("subarrayWithRange:", range.location + range.length, n);
    std::vector<Id> objects(range.length);
    if (range.length) getObjects(objects.data(), range);
    return create(std::move(objects));
}

std::shared_ptr<Array> Array::arrayByAddingObject(const Id& object) const {
    std::vector<Id> objects = allObjects();
    // A null object is not checked here; create() raises for it.
    objects.push_back(object);
    return create(std::move(objects));
}

std::shared_ptr<Array>
Array::sortedArrayUsingComparator(const std::function<ComparisonResult(const Id&, const Id&)>& comparator) const {
    std::vector<Id> objects = allObjects();
    // Stable, so objects the comparator treats as the same keep their order. Only Ascending counts
    // as "less"; any other result gives false, as the sort requires for equal elements.
    std::stable_sort(objects.begin(), objects.end(),
                     [&](const Id& a, const Id& b) { return comparator(a, b) == ComparisonResult::Ascending; });
    return create(std::move(objects));
}

std::string Array::componentsJoinedByString(std::string_view separator) const {
    std::string out;
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out.append(separator);
        out += objectAtIndex(i)->description();
    }
    return out;
}

const char* Array::className() const {
    return "NSArray";
}

bool Array::isEqual(const Object& other) const {
    if (this == &other) return true;
    // Any Array subclass can be equal; the contents decide, not the concrete class.
    const auto* array = dynamic_cast<const Array*>(&other);
    return array && isEqualToArray(*array);
}

std::size_t Array::hash() const {
    // Equal arrays have equal counts, so equal arrays hash alike as required. Arrays of the same
    // length collide, and isEqual() has to tell them apart.
    return count();
}

std::string Array::descriptionWithIndent(unsigned level) const {
    std::string out = "(\n";
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        out += collectionIndent(level + 1);
        out += collectionElementDescription(*objectAtIndex(i), level + 1);
        if (i + 1 < n) out += ',';
        out += '\n';
    }
    out += collectionIndent(level);
    out += ')';
    return out;
}

std::string Array::description() const {
    return descriptionWithIndent(0);
}

Id Array::copy() const {
    // Suits subclasses whose contents are fixed; one that can change needs its own copy().
    return self();
}

Id Array::mutableCopy() const {
    return MutableArray::create(allObjects());
}

} // namespace pf
