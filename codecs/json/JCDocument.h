#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace pf {
class Object;
}

// Parsed values kept compactly until they are read. A parse puts the decoded bytes of its strings and the
// values of its numbers into one document; the containers it makes refer to them by 32-bit references and
// turn them into objects the first time anything reads the container. Equal tokens the decoder's cache
// recognises share one entry, and so one object.
namespace jc {

using Id = std::shared_ptr<pf::Object>;
struct JCReadContainer;
// Makes a container of a copy's own class from what the decoder has read. Null when memory cannot be had.
using JCContainerFactory = Id (*)(JCReadContainer& read);

// Value types; they also enter the decoder cache's probe step.
enum : uint32_t {
    JCValueTypeNone = 0,
    JCValueTypeString = 5,
    JCValueTypeLongLong = 7,
    JCValueTypeUnsignedLongLong = 11,
    JCValueTypeDouble = 13,
};

// A string or number of a document.
struct JCAtom {
    uint64_t bits = 0;   // string: address of its bytes (owned by the document); number: the 8-byte value
    uint32_t length = 0; // string: byte count
    uint32_t meta = 0;   // value type in the low 4 bits, index among the shared objects above them

    uint32_t type() const { return meta & 0xF; }
    uint32_t shared() const { return meta >> 4; }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(bits)); }
};

inline constexpr uint32_t JCAtomNotShared = 0x0FFFFFFFu; // in shared(): read from one place only

// References held by containers that have not been read yet. Below JCRefChild: an atom. With JCRefChild set:
// the container's nested container of that index. The top values stand for themselves.
inline constexpr uint32_t JCRefChild = 0x80000000u;
inline constexpr uint32_t JCRefLimit = 0xFFFFFFF0u; // child indexes stay below this
inline constexpr uint32_t JCRefNone = 0xFFFFFFFBu;  // a free dictionary slot, or a failed value
inline constexpr uint32_t JCRefEmptyString = 0xFFFFFFFCu;
inline constexpr uint32_t JCRefTrue = 0xFFFFFFFDu;
inline constexpr uint32_t JCRefFalse = 0xFFFFFFFEu;
inline constexpr uint32_t JCRefNull = 0xFFFFFFFFu;

inline bool jk_refIsAtom(uint32_t ref) {
    return ref < JCRefChild;
}
inline bool jk_refIsChild(uint32_t ref) {
    return ref >= JCRefChild && ref < JCRefLimit;
}

class JCDocument {
public:
    JCDocument() { mAtomChunkAt[0] = mFirstAtoms; }
    JCDocument(const JCDocument&) = delete;
    JCDocument& operator=(const JCDocument&) = delete;

    // A new entry; a string's bytes are copied. Throws std::bad_alloc, and std::length_error when there are
    // more entries than references can tell apart.
    uint32_t addString(const uint8_t* bytes, uint32_t length) {
        uint8_t* copy;
        if (length <= mBytesLeft) {
            copy = mByteCursor;
            mByteCursor += length;
            mBytesLeft -= length;
        } else {
            copy = roomForBytes(length);
        }
        std::memcpy(copy, bytes, length);
        JCAtom& atom = newAtom();
        atom.bits = reinterpret_cast<uintptr_t>(copy);
        atom.length = length;
        atom.meta = (JCAtomNotShared << 4) | JCValueTypeString;
        return mAtomCount - 1;
    }
    uint32_t addNumber(uint32_t type, uint64_t bits) {
        JCAtom& atom = newAtom();
        atom.bits = bits;
        atom.length = sizeof bits;
        atom.meta = (JCAtomNotShared << 4) | type;
        return mAtomCount - 1;
    }

    const JCAtom& atom(uint32_t index) const {
        const uint32_t chunk = atomChunkOf(index);
        return mAtomChunkAt[chunk][index - atomChunkStart(chunk)];
    }
    static std::string_view text(const JCAtom& atom) {
        return {reinterpret_cast<const char*>(atom.bytes()), atom.length};
    }

    // Marks an atom as read from several places, so that all of them get one object. (Past 2^28 shared
    // entries the rest stay unshared: equal, but separate objects.)
    void share(uint32_t index) {
        if (atom(index).shared() == JCAtomNotShared) shareSlow(index);
    }
    // The object of an atom: the shared one (made once) or a new one. Called with `lock` held once the
    // document is visible to more than one thread. Throws std::bad_alloc.
    Id objectForAtom(uint32_t index);
    // Gives an atom an object made elsewhere (a token the decoder had cached from an earlier parse).
    void presetObject(uint32_t index, Id object);

    // A nested container kept as its references until its parent is read: its values (nested containers counted
    // from its first), for an object its keys and their hashes, and its nested containers, themselves kept so.
    // Answers the record's index. Throws std::bad_alloc.
    uint32_t addDeferredContainer(bool object, bool isMutable, bool hasAtoms, const uint32_t* refs,
                                  const uint32_t* keyRefs, const uint32_t* keyHashes, uint32_t count,
                                  uint32_t childBase, const uint32_t* childRecords, uint32_t childCount);
    // The factories that make kept containers, set before any is kept.
    void setFactories(JCContainerFactory makeArray, JCContainerFactory makeDictionary) {
        mMakeArray = makeArray;
        mMakeDictionary = makeDictionary;
    }
    // Makes the kept container of that record (with `self`, the document's own reference). Called with `lock`
    // held. Throws std::bad_alloc.
    Id makeDeferredContainer(uint32_t record, const std::shared_ptr<JCDocument>& self) const;

    std::mutex lock;

private:
    // Entries and bytes live in blocks that double in size, so that small documents stay small and large
    // ones need few blocks. Entry block k holds 64 << k entries. The first block of each is part of the document
    // itself, so that a small document takes one allocation.
    static constexpr uint32_t kFirstAtomChunkShift = 6;
    static constexpr uint32_t kAtomChunks = 27;
    static constexpr std::size_t kFirstByteChunk = 1024;
    static constexpr std::size_t kFirstSharedCapacity = 64;
    static constexpr std::size_t kLargestByteChunk = 1 << 20;
    static uint32_t atomChunkOf(uint32_t index) {
        return static_cast<uint32_t>(std::bit_width((index >> kFirstAtomChunkShift) + 1u)) - 1;
    }
    static uint32_t atomChunkStart(uint32_t chunk) { return ((1u << chunk) - 1) << kFirstAtomChunkShift; }

    JCAtom& newAtom() {
        if (mAtomCount == mAtomCapacity) addAtomChunk();
        return mutableAtom(mAtomCount++);
    }
    void addAtomChunk();
    uint8_t* roomForBytes(uint32_t length);
    void shareSlow(uint32_t index);
    // Makes room in mShared for every shared index handed out so far.
    void growShared();
    JCAtom& mutableAtom(uint32_t index) { return const_cast<JCAtom&>(atom(index)); }

    JCAtom* mAtomChunkAt[kAtomChunks] = {};
    std::unique_ptr<JCAtom[]> mAtomChunks[kAtomChunks]; // the blocks after the first
    uint32_t mAtomCount = 0;
    uint32_t mAtomCapacity = 1u << kFirstAtomChunkShift;
    std::size_t mNextByteChunk = 2 * kFirstByteChunk;
    std::vector<std::unique_ptr<uint8_t[]>> mByteChunks;
    uint8_t* mByteCursor = mFirstBytes;
    std::size_t mBytesLeft = kFirstByteChunk;
    uint32_t mSharedCount = 0;
    std::vector<Id> mShared;
    struct Deferred {
        std::size_t wordsAt;
        uint32_t count;
        uint32_t childCount;
        bool object;
        bool isMutable;
        bool hasAtoms;
    };
    std::vector<Deferred> mDeferred;
    std::vector<uint32_t> mDeferredWords; // per record: values, [keys, key hashes,] nested records
    JCContainerFactory mMakeArray = nullptr;
    JCContainerFactory mMakeDictionary = nullptr;
    JCAtom mFirstAtoms[1u << kFirstAtomChunkShift];
    uint8_t mFirstBytes[kFirstByteChunk];
};

// One slot of a pending dictionary's table: key and value references and the key's platform hash. A free
// slot has the key JCRefNone.
struct JCPendingSlot {
    uint32_t key;
    uint32_t value;
    uint32_t hash;
};

// The references of a container not read yet, its nested containers and the document. The block lives in the
// container's own allocation (see JCTrailingAllocator); writers that encode the container without reading it
// hold a reference so that the nested containers and the document stay while they write.
class JCPendingValues {
public:
    // Bytes a block needs. Dictionaries pass 3 references per slot of their table.
    static std::size_t sizeFor(uint32_t refCount, uint32_t childCount);
    // Makes a block in `memory` (sizeFor bytes, suitably aligned).
    static JCPendingValues* createIn(void* memory, std::shared_ptr<JCDocument> document, uint32_t refCount,
                                     uint32_t childCount);
    void retain() { mReferences.fetch_add(1, std::memory_order_relaxed); }
    // The last release lets go of the nested containers and the document; the memory goes with the container.
    void release();
    // The container's own release when it is destroyed: nothing else can hold the block then.
    void releaseLast() { this->~JCPendingValues(); }

    const std::shared_ptr<JCDocument>& document() const { return mDocument; }
    uint32_t* refs() { return mRefs; }
    const uint32_t* refs() const { return mRefs; }
    JCPendingSlot* slots() { return reinterpret_cast<JCPendingSlot*>(mRefs); }
    const JCPendingSlot* slots() const { return reinterpret_cast<const JCPendingSlot*>(mRefs); }
    Id* children() { return mChildren; }
    uint32_t childCount() const { return mChildCount; }
    // Per nested container: 0 when it is made (in children()), else 1 + the document's record of a container
    // made when first needed.
    uint32_t* childRecords() { return mChildRecords; }

    // The object of a reference. Called with the document's lock held.
    Id objectForRef(uint32_t ref) const;
    // A nested container, made now if it was kept as a record. Called with the document's lock held.
    Id child(uint32_t index) const;
    // The same for a caller not holding the lock.
    Id childUnlocked(uint32_t index) const;

private:
    JCPendingValues() = default;
    ~JCPendingValues();

    std::atomic<uint32_t> mReferences{1};
    uint32_t mChildCount = 0;
    std::shared_ptr<JCDocument> mDocument;
    Id* mChildren = nullptr;
    uint32_t* mChildRecords = nullptr;
    uint32_t* mRefs = nullptr;
};

// An allocator for std::allocate_shared that adds `extra` bytes after the object's own block and reports
// where they start, so that a container and its pending values take one allocation.
template <class T> struct JCTrailingAllocator {
    using value_type = T;
    std::size_t extra;
    void** trailing;

    JCTrailingAllocator(std::size_t extraBytes, void** trailingOut) : extra(extraBytes), trailing(trailingOut) {}
    template <class U>
    JCTrailingAllocator(const JCTrailingAllocator<U>& other) : extra(other.extra), trailing(other.trailing) {}

    T* allocate(std::size_t n) {
        const std::size_t head =
            (n * sizeof(T) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
        void* block = ::operator new(head + extra);
        *trailing = static_cast<char*>(block) + head;
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) { ::operator delete(static_cast<void*>(p)); }
    template <class U> bool operator==(const JCTrailingAllocator<U>& other) const {
        return extra == other.extra && trailing == other.trailing;
    }
};

// The object of the empty string, true, false or null reference; null for any other.
Id jk_literalObject(uint32_t ref);

// Guards the hand-over from pending references to objects of one container: containers are read from
// several threads, and the first reader makes the objects.
std::mutex& jk_pendingLock(const void* container);

// Takes a reference to a container's pending values when it still has them (null when it has been read).
JCPendingValues* jk_retainPending(const void* container, const std::atomic<JCPendingValues*>& pending);

} // namespace jc
