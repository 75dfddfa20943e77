/*
 * Implements arrays of parsed JSON values that can stay references into the parsed document until
 * they are needed. createRead() either fills the object slots at once or leaves a pending record
 * beside the array, and methods that touch the slots call materialize() first, which swaps that
 * record for objects under a lock. The mutation count serves both as the mutability flag and as
 * the signal to enumerators, so the mutators check it before a change and advance it after.
 */
#include "codecs/json/JCArray.h"

#include <memory>
#include <new>
#include <vector>

#include "platform/foundation/Exception.h"

namespace jc {

// Needs count <= capacity. With 3 objects and a capacity of 8, slots 0 to 2 are moved in and 3 to
// 7 are null. On failure nothing has been moved, so the caller's objects are intact.
pf::Id* jk_allocateObjects(pf::Id* from, uint32_t count, std::size_t capacity) {
    auto* block = static_cast<pf::Id*>(::operator new(sizeof(pf::Id) * capacity, std::nothrow));
    if (block == nullptr) return nullptr;
    std::uninitialized_move(from, from + count, block);
    // Each slot has to be a constructed object, because jk_freeObjects() destroys all of them up
    // to the capacity.
    std::uninitialized_value_construct(block + count, block + capacity);
    return block;
}

// The capacity must be the one the block was allocated with. This is not for the slots of
// JCArrayT, which come from new[] and go with delete[].
void jk_freeObjects(pf::Id* objects, std::size_t capacity) {
    if (objects == nullptr) return;
    std::destroy(objects, objects + capacity);
    ::operator delete(objects);
}

JCArrayStorage::~JCArrayStorage() {
    // An array that was never read still holds its pending values. Relaxed order is enough, as no
    // other thread may use an object being destroyed.
    if (JCPendingValues* values = pending.load(std::memory_order_relaxed)) values->releaseLast();
}

// Several threads may read an array for the first time at once: the first to get the lock makes
// the objects, and the others find `pending` null and return.
void JCArrayStorage::materializePending() const {
    JCPendingValues* values = nullptr;
    {
        std::lock_guard<std::mutex> guard(jk_pendingLock(this));
        values = pending.load(std::memory_order_relaxed);
        if (values == nullptr) return;
        // Owned locally until complete. If making a value throws, the partial block is freed and
        // the array stays pending, so a later read can try again.
        std::unique_ptr<pf::Id[]> made(new pf::Id[count]);
        {
            // Other containers of the same parse share the document, hence its own lock. It is
            // taken after the pending lock, and code that needs both must keep that order.
            std::lock_guard<std::mutex> documentGuard(values->document()->lock);
            for (uint32_t i = 0; i < count; i++)
                made[i] = values->objectForRef(values->refs()[i]);
        }
        objects = made.release();
        // Stored after `objects`, with release order that pairs with the acquire load in
        // materialize(): a thread that sees null here also sees the finished objects.
        pending.store(nullptr, std::memory_order_release);
    }
    // Runs after both guards are gone, so nothing is freed while its lock is still held.
    values->release();
}

} // namespace jc

// Null is returned before any nested container has been moved out of `read`, so after a failure
// the caller still has them all.
template <class Copy> pf::Id JCArrayT<Copy>::createRead(jc::JCReadContainer& read) {
    const uint32_t count = read.count;
    std::shared_ptr<JCArrayT> array;
    void* trailing = nullptr;
    try {
        if (!read.hasAtoms) {
            array = std::make_shared<JCArrayT>(PrivateKey{});
        } else {
            // The pending values share the array's allocation.
            const std::size_t extra = jc::JCPendingValues::sizeFor(count, read.childCount);
            // One allocation holds the array and, behind it, `extra` bytes whose address comes
            // back in `trailing`.
            array = std::allocate_shared<JCArrayT>(jc::JCTrailingAllocator<JCArrayT>(extra, &trailing), PrivateKey{});
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!read.hasAtoms) {
        // Only nested containers and literals: the objects are at hand.
        if (count != 0) {
            array->objects = new (std::nothrow) pf::Id[count];
            if (array->objects == nullptr) return nullptr;
            for (uint32_t i = 0; i < count; i++) {
                const uint32_t ref = read.refs[i];
                // A child's reference counts from the bottom of the decoder's stack: JCRefChild +
                // 5 with a childBase of 3 is children[2]. This branch needs the nested containers
                // handed over as objects, not as records.
                if (jc::jk_refIsChild(ref))
                    array->objects[i] = std::move(read.children[ref - jc::JCRefChild - read.childBase]);
                else
                    array->objects[i] = jc::jk_literalObject(ref);
            }
        }
    } else {
        jc::JCPendingValues* values = jc::JCPendingValues::createIn(trailing, *read.document, count, read.childCount);
        // The children are stored from slot 0, so the references copied next are rebased to match:
        // JCRefChild + 5 with a childBase of 3 becomes JCRefChild + 2.
        jc::jk_takeChildren(*values, read);
        for (uint32_t i = 0; i < count; i++)
            values->refs()[i] = jc::jk_localRef(read.refs[i], read.childBase);
        // Relaxed order will do, since no other thread can see the array yet.
        array->pending.store(values, std::memory_order_relaxed);
    }
    // The names are qualified because the count(), capacity() and mutations() methods hide the
    // fields of the base.
    array->jc::JCArrayStorage::count = count;
    array->jc::JCArrayStorage::capacity = count;
    array->jc::JCArrayStorage::mutations = read.isMutable ? 1 : 0;
    return array;
}

namespace jc {} // namespace jc

template <class Copy>
std::shared_ptr<JCArrayT<Copy>> JCArrayT<Copy>::_JCArrayCreate(pf::Id* objects, uint32_t count, bool isMutable) {
    // A null buffer is allowed only for an empty array, which then keeps null slots and capacity
    // 0, a state the readers' preconditions accept.
    JC_PRECONDITION(Copy, (objects != nullptr) || (count == 0U));
    std::shared_ptr<JCArrayT> array;
    try {
        array = std::make_shared<JCArrayT>(PrivateKey{});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (count != 0) {
        array->objects = new (std::nothrow) pf::Id[count];
        if (array->objects == nullptr) return nullptr;
        for (uint32_t i = 0; i < count; i++)
            array->objects[i] = std::move(objects[i]);
    }
    array->jc::JCArrayStorage::count = count;
    array->jc::JCArrayStorage::capacity = count;
    array->jc::JCArrayStorage::mutations = isMutable ? 1 : 0;
    return array;
}

template <class Copy> void JCArrayT<Copy>::allocWithZone() {
    // The codec's name becomes part of the format string, so it must not contain a percent sign.
    pf::raise(pf::kInvalidArgumentException,
              (std::string("*** - [%@ %@]: The %@ class is private to ") + Copy::names.codecName +
               " and should not be used in this fashion.")
                  .c_str(),
              Copy::names.arrayClass, "allocWithZone:", Copy::names.arrayClass);
}

template <class Copy> JCArrayT<Copy>::~JCArrayT() {
    // Null if the values were never read; the base destructor then releases the pending ones.
    delete[] objects;
}

template <class Copy> pf::Id JCArrayT<Copy>::objectAtIndex(std::size_t index) const {
    materialize();
    JC_PRECONDITION(Copy, ((objects != nullptr) || (jc::JCArrayStorage::capacity == 0U)) &&
                              (jc::JCArrayStorage::count <= jc::JCArrayStorage::capacity));
    if (index >= jc::JCArrayStorage::count) raiseIndexBeyondBounds("objectAtIndex:", index, jc::JCArrayStorage::count);
    return objects[index];
}

template <class Copy> void JCArrayT<Copy>::getObjects(pf::Id* buffer, pf::Range range) const {
    materialize();
    JC_PRECONDITION(Copy, ((objects != nullptr) || (jc::JCArrayStorage::capacity == 0U)) &&
                              (jc::JCArrayStorage::count <= jc::JCArrayStorage::capacity));
    const std::size_t end = range.location + range.length;
    // A null buffer passes only when the end of the range is 0.
    if (buffer == nullptr && end != 0)
        pf::raise(pf::kRangeException, "*** -[%@ %@]: pointer to objects array is NULL but range length is %lu",
                  className(), "getObjects:range:", static_cast<unsigned long>(end));
    // The last test catches a sum that wrapped: location 2 with the largest length gives end 1,
    // which is below 2.
    if (range.location > jc::JCArrayStorage::count || end > jc::JCArrayStorage::count || end < range.location)
        raiseIndexBeyondBounds("getObjects:range:", end, jc::JCArrayStorage::count);
    for (std::size_t i = 0; i < range.length; i++)
        buffer[i] = objects[range.location + i];
}

template <class Copy>
std::size_t JCArrayT<Copy>::countByEnumerating(pf::FastEnumerationState& state, pf::Id* buffer, std::size_t len) const {
    materialize();
    JC_PRECONDITION(Copy, ((objects != nullptr) || (jc::JCArrayStorage::capacity == 0U)) &&
                              (jc::JCArrayStorage::count <= jc::JCArrayStorage::capacity));
    // The first call sets up the state. Later calls do not set itemsPtr again, so the caller must
    // pass the same buffer throughout.
    if (state.state == 0) {
        state.state = 1;
        state.itemsPtr = buffer;
        state.mutationsPtr = &(jc::JCArrayStorage::mutations);
        state.extra[0] = 0;
    }
    std::size_t copied = 0;
    std::size_t index = state.extra[0];
    while (copied < len && index < jc::JCArrayStorage::count)
        buffer[copied++] = objects[index++];
    // Remembers where the next batch starts. 40 objects with a buffer of 16 come as 16, 16, 8 and
    // then 0, which ends the enumeration.
    state.extra[0] = index;
    return copied;
}

template <class Copy> void JCArrayT<Copy>::checkMutable(const char* selector) const {
    if (jc::JCArrayStorage::mutations == 0)
        pf::raise(pf::kInternalInconsistencyException, "*** -[%@ %@]: mutating method sent to immutable object",
                  className(), selector);
}

template <class Copy> void JCArrayT<Copy>::insertObjectAtIndex(pf::Id object, std::size_t index) {
    materialize();
    JC_PRECONDITION(Copy, ((objects != nullptr) || (jc::JCArrayStorage::capacity == 0U)) &&
                              (jc::JCArrayStorage::count <= jc::JCArrayStorage::capacity));
    static constexpr const char* selector = "insertObject:atIndex:";
    // All the checks, and the allocation below, come before the first change to the contents, so
    // an insertion that raises leaves them as they were.
    checkMutable(selector);
    if (!object) pf::raise(pf::kInvalidArgumentException, "*** -[%@ %@]: attempt to insert nil", className(), selector);
    uint32_t& n = jc::JCArrayStorage::count;
    uint32_t& cap = jc::JCArrayStorage::capacity;
    // An index equal to the count is allowed and appends, so the limit reported is one more than
    // the count.
    if (index > n) raiseIndexBeyondBounds(selector, index, static_cast<std::size_t>(n) + 1);
    // Grows while one slot is still free: 3 objects in 4 slots move to 20. A decoded array has no
    // spare slot, so its first insertion grows it.
    if (n + 1 >= cap) {
        // Keeps the capacity plus 16 from wrapping past 32 bits.
        if (cap > UINT32_MAX - 16) pf::raise(pf::kMallocException, "Unable to resize objects array.");
        auto* grown = new (std::nothrow) pf::Id[cap + 16];
        if (grown == nullptr) pf::raise(pf::kMallocException, "Unable to resize objects array.");
        for (uint32_t i = 0; i < n; i++)
            grown[i] = std::move(objects[i]);
        delete[] objects;
        objects = grown;
        cap += 16;
    }
    // Moves from the back, so that no object is overwritten before it has moved. Inserting at 1 of
    // 3 moves slot 2 to 3, then 1 to 2.
    for (std::size_t i = n; i > index; i--)
        objects[i] = std::move(objects[i - 1]);
    objects[index] = std::move(object);
    n++;
    jc::JCArrayStorage::mutations = jc::jk_nextMutation(jc::JCArrayStorage::mutations);
}

template <class Copy> void JCArrayT<Copy>::removeObjectAtIndex(std::size_t index) {
    materialize();
    JC_PRECONDITION(Copy, ((objects != nullptr) || (jc::JCArrayStorage::capacity == 0U)) &&
                              (jc::JCArrayStorage::count <= jc::JCArrayStorage::capacity));
    static constexpr const char* selector = "removeObjectAtIndex:";
    checkMutable(selector);
    uint32_t& n = jc::JCArrayStorage::count;
    if (index >= n) raiseIndexBeyondBounds(selector, index, n);
    objects[index].reset();
    // Closes the gap from the front: removing index 1 of 4 moves slot 2 to 1 and 3 to 2, and slot
    // 3 is then cleared. The capacity does not shrink.
    for (std::size_t i = index; i + 1 < n; i++)
        objects[i] = std::move(objects[i + 1]);
    objects[n - 1].reset();
    n--;
    jc::JCArrayStorage::mutations = jc::jk_nextMutation(jc::JCArrayStorage::mutations);
}

template <class Copy> void JCArrayT<Copy>::replaceObjectAtIndex(std::size_t index, pf::Id object) {
    materialize();
    JC_PRECONDITION(Copy, ((objects != nullptr) || (jc::JCArrayStorage::capacity == 0U)) &&
                              (jc::JCArrayStorage::count <= jc::JCArrayStorage::capacity));
    static constexpr const char* selector = "replaceObjectAtIndex:withObject:";
    checkMutable(selector);
    if (!object) pf::raise(pf::kInvalidArgumentException, "*** -[%@ %@]: attempt to insert nil", className(), selector);
    if (index >= jc::JCArrayStorage::count) raiseIndexBeyondBounds(selector, index, jc::JCArrayStorage::count);
    objects[index] = std::move(object);
    // The count is unchanged, so this is what tells a running enumeration that the contents are
    // different.
    jc::JCArrayStorage::mutations = jc::jk_nextMutation(jc::JCArrayStorage::mutations);
}

template <class Copy> pf::Id JCArrayT<Copy>::copy() const {
    // Tested before materialize(), so copying an immutable array leaves its values pending.
    if (jc::JCArrayStorage::mutations == 0) return self(); // an immutable one, read or not, is its own copy
    materialize();
    return pf::Array::create(std::vector<pf::Id>(objects, objects + jc::JCArrayStorage::count));
}

template <class Copy> pf::Id JCArrayT<Copy>::mutableCopy() const {
    materialize();
    // The result is a platform array with its own slots, sharing the objects themselves with this
    // one.
    return pf::MutableArray::create(std::vector<pf::Id>(objects, objects + jc::JCArrayStorage::count));
}

// The method bodies are visible only here and the header declares these instances extern, so a
// further codec copy needs a line in both places.
template class JCArrayT<JCUnprefixedCopy>;
template class JCArrayT<JCZXCopy>;
template class JCArrayT<JCSocialCopy>;
