/*
 * Implements the changeable array in two layers. The base class builds its bulk operations from
 * the virtual count, read, insert, remove and replace calls, so they work for other subclasses
 * too, and a private vector-backed class supplies those calls. Each change there bumps a counter
 * that enumeration exposes, which lets a loop notice that the array changed under it. Null objects
 * are refused before the vector is touched.
 */
#include "platform/foundation/MutableArray.h"

#include <algorithm>

#include "platform/foundation/Exception.h"
#include "platform/foundation/VectorArray.h"

namespace pf {

namespace {

// The concrete mutable array: a vector and a mutation counter.
class ConcreteMutableArray final : public VectorArray<MutableArray> {
public:
    using VectorArray::VectorArray;

    // The base call fills the batch; pointing mutationsPtr at this array's own counter afterwards
    // lets the caller compare its value between batches.
    std::size_t countByEnumerating(FastEnumerationState& state, Id* buffer, std::size_t len) const override {
        std::size_t batch = Array::countByEnumerating(state, buffer, len);
        state.mutationsPtr = &mMutations;
        return batch;
    }

    void insertObjectAtIndex(Id object, std::size_t index) override {
        if (!object)
            raise(kInvalidArgumentException, "*** -[%@ %@]: attempt to insert nil", className(),
                  "insertObject:atIndex:");
        // The index may equal the size, which appends: with 3 objects, 3 is accepted and 4 raises.
        // The bound passed on is therefore size + 1.
        if (index > mObjects.size()) raiseIndexBeyondBounds("insertObject:atIndex:", index, mObjects.size() + 1);
        mObjects.insert(mObjects.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
        ++mMutations;
    }

    void removeObjectAtIndex(std::size_t index) override {
        if (index >= mObjects.size()) raiseIndexBeyondBounds("removeObjectAtIndex:", index, mObjects.size());
        mObjects.erase(mObjects.begin() + static_cast<std::ptrdiff_t>(index));
        ++mMutations;
    }

    void replaceObjectAtIndex(std::size_t index, Id object) override {
        if (!object)
            raise(kInvalidArgumentException, "*** -[%@ %@]: attempt to insert nil", className(),
                  "replaceObjectAtIndex:withObject:");
        if (index >= mObjects.size())
            raiseIndexBeyondBounds("replaceObjectAtIndex:withObject:", index, mObjects.size());
        mObjects[index] = std::move(object);
        ++mMutations;
    }

    // Pushes directly instead of going through count() and insertObjectAtIndex() as the base
    // version does, so it must check for null and bump the counter itself.
    void addObject(Id object) override {
        if (!object) raise(kInvalidArgumentException, "*** -[%@ %@]: attempt to insert nil", className(), "addObject:");
        mObjects.push_back(std::move(object));
        ++mMutations;
    }

    void reserve(std::size_t capacity) { mObjects.reserve(capacity); }

private:
    unsigned long mMutations = 1;
};

} // namespace

std::shared_ptr<MutableArray> MutableArray::create(std::vector<Id> objects) {
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!objects[i])
            raise(kInvalidArgumentException,
                  "*** -[NSMutableArray initWithObjects:count:]: attempt to insert nil object from objects[%lu]", i);
    return std::make_shared<ConcreteMutableArray>(std::move(objects));
}

std::shared_ptr<MutableArray> MutableArray::arrayWithCapacity(std::size_t capacity) {
    auto array = std::make_shared<ConcreteMutableArray>(std::vector<Id>());
    array->reserve(capacity);
    return array;
}

void MutableArray::addObject(Id object) {
    insertObjectAtIndex(std::move(object), count());
}

void MutableArray::removeLastObject() {
    std::size_t n = count();
    // Checked here because n - 1 would wrap around for an empty array.
    if (n == 0) raiseIndexBeyondBounds("removeLastObject", 0, 0);
    removeObjectAtIndex(n - 1);
}

void MutableArray::addObjectsFromArray(const Array& other) {
    // Read first: the other array may be this one.
    std::vector<Id> objects = other.allObjects();
    for (auto& object : objects)
        addObject(std::move(object));
}

void MutableArray::removeAllObjects() {
    while (count() > 0)
        removeObjectAtIndex(count() - 1);
}

void MutableArray::removeObject(const Id& object) {
    // Walks backwards: a removal shifts only the objects already checked, so neighbours that both
    // match are both removed.
    for (std::size_t i = count(); i > 0; --i)
        if (pf::isEqual(objectAtIndex(i - 1), object)) removeObjectAtIndex(i - 1);
}

void MutableArray::removeObjectIdenticalTo(const Id& object) {
    for (std::size_t i = count(); i > 0; --i)
        if (objectAtIndex(i - 1) == object) removeObjectAtIndex(i - 1);
}

void MutableArray::exchangeObjectAtIndex(std::size_t a, std::size_t b) {
    // Both objects are held before the first write, which would otherwise drop the one at a.
    Id first = objectAtIndex(a);
    Id second = objectAtIndex(b);
    replaceObjectAtIndex(a, second);
    replaceObjectAtIndex(b, first);
}

// Sorts a copy and writes it back through replaceObjectAtIndex(), so the comparator never sees a
// half-sorted array. Only Ascending counts as less, and objects that compare the same keep their
// order.
void MutableArray::sortUsingComparator(const std::function<ComparisonResult(const Id&, const Id&)>& comparator) {
    std::vector<Id> objects = allObjects();
    std::stable_sort(objects.begin(), objects.end(),
                     [&](const Id& a, const Id& b) { return comparator(a, b) == ComparisonResult::Ascending; });
    for (std::size_t i = 0; i < objects.size(); ++i)
        replaceObjectAtIndex(i, objects[i]);
}

const char* MutableArray::className() const {
    return "NSMutableArray";
}

Id MutableArray::copy() const {
    return Array::create(allObjects());
}

} // namespace pf
