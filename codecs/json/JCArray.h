#pragma once

#include <cstdint>
#include <memory>

#include "codecs/json/JCCodecNames.h"
#include "codecs/json/JCDocument.h"
#include "platform/foundation/MutableArray.h"

namespace jc {

// What the decoder hands over to make a container: the references of its values (and, for an object, of its
// keys with their platform hashes), the nested containers they refer to and the document of the parse.
// Nested containers are referred to by JCRefChild + their index in the decoder's stack of them; the first
// one handed over has index `childBase`.
struct JCReadContainer {
    const std::shared_ptr<JCDocument>* document = nullptr;
    const uint32_t* refs = nullptr;
    const uint32_t* keyRefs = nullptr;
    const uint32_t* keyHashes = nullptr;
    uint32_t count = 0;
    Id* children = nullptr;                 // moved out; null when every nested container is kept as a record
    const uint32_t* childRecords = nullptr; // with children null: the document's record of each
    uint32_t childCount = 0;
    uint32_t childBase = 0;
    bool hasAtoms = false; // whether any value or key refers to the document
    bool isMutable = false;
};

// Moves the nested containers read into a container's pending values, or notes the records they are kept as.
inline void jk_takeChildren(JCPendingValues& values, JCReadContainer& read) {
    if (read.children != nullptr) {
        for (uint32_t i = 0; i < read.childCount; i++)
            values.children()[i] = std::move(read.children[i]);
    } else {
        for (uint32_t i = 0; i < read.childCount; i++)
            values.childRecords()[i] = read.childRecords[i] + 1;
    }
}

// The reference of a value as a container keeps it: nested containers counted from the container's first.
inline uint32_t jk_localRef(uint32_t ref, uint32_t childBase) {
    return jk_refIsChild(ref) ? ref - childBase : ref;
}

// The storage of the codec's arrays, shared by the three copies (the serializer reads it directly). An array
// the decoder made keeps its values as references into the parse's document until it is first read.
struct JCArrayStorage {
    mutable pf::Id* objects = nullptr; // each non-null entry holds one reference
    uint32_t count = 0;
    mutable uint32_t capacity = 0;
    // 0 marks an immutable instance; a mutable one starts at 1 and never returns to 0.
    unsigned long mutations = 0;
    // The values not yet made into objects, null once they are; replaced under jk_pendingLock(this).
    mutable std::atomic<JCPendingValues*> pending{nullptr};

    // Makes the pending values into objects. Throws std::bad_alloc.
    void materialize() const {
        if (pending.load(std::memory_order_acquire) != nullptr) materializePending();
    }

    virtual ~JCArrayStorage();

private:
    void materializePending() const;
};

// A block of `capacity` object slots holding the `count` objects moved out of `from`, the rest null; null when
// memory cannot be had. Freed with jk_freeObjects().
pf::Id* jk_allocateObjects(pf::Id* from, uint32_t count, std::size_t capacity);
void jk_freeObjects(pf::Id* objects, std::size_t capacity);

// The mutation count after one more mutation: wraps from 4,294,967,295 to 1.
inline unsigned long jk_nextMutation(unsigned long mutations) {
    return mutations >= 0xFFFFFFFFul ? 1ul : mutations + 1;
}

} // namespace jc

// The array in which parsed JSON arrives: one contiguous block of objects, made in one step at its final size
// by the decoder, either immutable for life or mutable. Only the decoder makes instances. One class per copy
// of the codec (JCArray, ZXJCArray, VDSOCIALJCArray).
template <class Copy> class JCArrayT final : public pf::MutableArray, public jc::JCArrayStorage {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // A new array holding the given objects in order, moved out of the caller's buffer. Null when memory
    // cannot be had.
    static std::shared_ptr<JCArrayT> _JCArrayCreate(pf::Id* objects, uint32_t count, bool isMutable);
    // The array of values the decoder has read. Null when memory cannot be had.
    static pf::Id createRead(jc::JCReadContainer& read);
    // Instances cannot be made any other way: raises NSInvalidArgumentException.
    [[noreturn]] static void allocWithZone();

    explicit JCArrayT(PrivateKey) {}
    ~JCArrayT() override;

    std::size_t count() const override { return jc::JCArrayStorage::count; }
    pf::Id objectAtIndex(std::size_t index) const override;
    void getObjects(pf::Id* buffer, pf::Range range) const override;
    std::size_t countByEnumerating(pf::FastEnumerationState& state, pf::Id* buffer, std::size_t len) const override;

    void insertObjectAtIndex(pf::Id object, std::size_t index) override;
    void removeObjectAtIndex(std::size_t index) override;
    void replaceObjectAtIndex(std::size_t index, pf::Id object) override;

    const char* className() const override { return Copy::names.arrayClass; }
    pf::Id copy() const override;
    pf::Id mutableCopy() const override;

    uint32_t capacity() const { return jc::JCArrayStorage::capacity; }
    unsigned long mutations() const { return jc::JCArrayStorage::mutations; }
    bool isMutable() const { return jc::JCArrayStorage::mutations != 0; }

private:
    void checkMutable(const char* selector) const;
};

extern template class JCArrayT<JCUnprefixedCopy>;
extern template class JCArrayT<JCZXCopy>;
extern template class JCArrayT<JCSocialCopy>;
