/*
 * Stores the strings and numbers of one parse and turns them into platform objects when something
 * asks for them. A 32-bit reference names an atom, a nested container or a literal, and
 * objectForRef picks the path by its range. Nested containers can be kept as flat runs of words,
 * which addDeferredContainer writes and makeDeferredContainer hands to a factory on first use.
 * JCPendingValues ties a container's references to the document and remembers the children already
 * made. Making shared objects and children changes common state, so it runs under the document's
 * lock, while a separate set of locks chosen by address covers taking hold of a pending block.
 */
#include "codecs/json/JCDocument.h"

#include "codecs/json/JCArray.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace jc {

void JCDocument::addAtomChunk() {
    if (mAtomCount >= JCRefChild) throw std::length_error("too many values");
    // Blocks are added in order, so the count equals the start of the next one. A count of 64
    // selects block 1, which holds 128 entries and lifts the capacity to 192.
    const uint32_t chunk = atomChunkOf(mAtomCount);
    mAtomChunks[chunk].reset(new JCAtom[std::size_t{1} << (chunk + kFirstAtomChunkShift)]);
    mAtomChunkAt[chunk] = mAtomChunks[chunk].get();
    mAtomCapacity = atomChunkStart(chunk + 1);
}

uint8_t* JCDocument::roomForBytes(uint32_t length) {
    // The vector grows first, because a failed growth inside emplace_back would lose the block
    // just allocated.
    if (mByteChunks.size() == mByteChunks.capacity()) mByteChunks.reserve(2 * mByteChunks.size() + 2);
    // A string longer than a quarter of the next block gets a block of its own, and the cursor
    // stays where it is so that the current block's remaining bytes can still be used. With 2048
    // next, that means more than 512 bytes.
    if (length > mNextByteChunk / 4) {
        mByteChunks.emplace_back(new uint8_t[length]);
        return mByteChunks.back().get();
    }
    const std::size_t size = mNextByteChunk;
    if (mNextByteChunk < kLargestByteChunk) mNextByteChunk *= 2;
    mByteChunks.emplace_back(new uint8_t[size]);
    mByteCursor = mByteChunks.back().get() + length;
    mBytesLeft = size - length;
    return mByteChunks.back().get();
}

void JCDocument::shareSlow(uint32_t index) {
    JCAtom& atom = mutableAtom(index);
    if (atom.shared() != JCAtomNotShared || mSharedCount >= JCAtomNotShared) return;
    atom.meta = (mSharedCount++ << 4) | atom.type();
}

static Id makeAtomObject(const JCAtom& atom) {
    switch (atom.type()) {
    case JCValueTypeString:
        return pf::String::createWellFormed(std::string(JCDocument::text(atom))); // checked when it was read
    case JCValueTypeLongLong:
        return std::make_shared<pf::Number>(pf::Number::Type::LongLong, static_cast<long long>(atom.bits));
    case JCValueTypeUnsignedLongLong:
        // Values up to LLONG_MAX use the signed type, so 5 gives a LongLong number and 2^63 a
        // ULongLong one.
        if (atom.bits > static_cast<unsigned long long>(LLONG_MAX))
            return std::make_shared<pf::Number>(pf::Number::Type::ULongLong,
                                                static_cast<unsigned long long>(atom.bits));
        return std::make_shared<pf::Number>(pf::Number::Type::LongLong, static_cast<long long>(atom.bits));
    case JCValueTypeDouble: {
        double value = 0;
        std::memcpy(&value, &atom.bits, sizeof value);
        return std::make_shared<pf::Number>(pf::Number::Type::Double, value);
    }
    default:
        return nullptr;
    }
}

Id JCDocument::objectForAtom(uint32_t index) {
    const JCAtom& entry = atom(index);
    const uint32_t shared = entry.shared();
    if (shared == JCAtomNotShared) return makeAtomObject(entry);
    if (mShared.size() <= shared) growShared();
    Id& object = mShared[shared];
    // An exception here leaves the slot null, so a later read tries again.
    if (!object) object = makeAtomObject(entry);
    return object;
}

void JCDocument::presetObject(uint32_t index, Id object) {
    share(index);
    const uint32_t shared = atom(index).shared();
    if (shared == JCAtomNotShared) return; // made again from the bytes when read
    if (mShared.size() <= shared) growShared();
    mShared[shared] = std::move(object);
}

void JCDocument::growShared() {
    if (mShared.capacity() < mSharedCount)
        mShared.reserve(std::max<std::size_t>({kFirstSharedCapacity, mSharedCount, 2 * mShared.capacity()}));
    mShared.resize(mSharedCount);
}

// ---- Pending values ----

namespace {

constexpr std::size_t alignUp(std::size_t n, std::size_t alignment) {
    return (n + alignment - 1) / alignment * alignment;
}

} // namespace

namespace {

// Offsets of the arrays behind the JCPendingValues header. The Ids come first for their alignment,
// and the 32-bit arrays follow without padding. With 2 children and 3 references, the references
// start 8 bytes after the records and the block ends 12 bytes later.
struct PendingLayout {
    std::size_t childrenAt, recordsAt, refsAt, size;
    PendingLayout(uint32_t refCount, uint32_t childCount) {
        childrenAt = alignUp(sizeof(JCPendingValues), alignof(Id));
        recordsAt = childrenAt + sizeof(Id) * childCount;
        refsAt = recordsAt + sizeof(uint32_t) * childCount;
        size = refsAt + sizeof(uint32_t) * refCount;
    }
};

} // namespace

std::size_t JCPendingValues::sizeFor(uint32_t refCount, uint32_t childCount) {
    return PendingLayout(refCount, childCount).size;
}

JCPendingValues* JCPendingValues::createIn(void* memory, std::shared_ptr<JCDocument> document, uint32_t refCount,
                                           uint32_t childCount) {
    const PendingLayout layout(refCount, childCount);
    auto* pending = new (memory) JCPendingValues();
    auto* bytes = static_cast<uint8_t*>(memory);
    pending->mDocument = std::move(document);
    pending->mChildCount = childCount;
    pending->mChildren = reinterpret_cast<Id*>(bytes + layout.childrenAt);
    std::uninitialized_value_construct(pending->mChildren, pending->mChildren + childCount);
    pending->mChildRecords = reinterpret_cast<uint32_t*>(bytes + layout.recordsAt);
    std::fill_n(pending->mChildRecords, childCount, 0u);
    // The references are left unset, so the caller must fill them before anything reads them.
    pending->mRefs = reinterpret_cast<uint32_t*>(bytes + layout.refsAt);
    return pending;
}

JCPendingValues::~JCPendingValues() {
    std::destroy(mChildren, mChildren + mChildCount);
}

void JCPendingValues::release() {
    // Acquire-release ordering makes the other holders' writes visible to the thread that runs the
    // destructor.
    if (mReferences.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    this->~JCPendingValues();
}

Id JCPendingValues::objectForRef(uint32_t ref) const {
    if (jk_refIsAtom(ref)) return mDocument->objectForAtom(ref);
    if (jk_refIsChild(ref)) return child(ref - JCRefChild);
    return jk_literalObject(ref);
}

Id JCPendingValues::child(uint32_t index) const {
    Id& made = mChildren[index];
    // Records are stored plus one so that zero can mean no record: 7 names record 6. The made
    // object is kept, so later calls return the same one.
    if (!made && mChildRecords[index] != 0)
        made = mDocument->makeDeferredContainer(mChildRecords[index] - 1, mDocument);
    return made;
}

Id JCPendingValues::childUnlocked(uint32_t index) const {
    // The mutex is not recursive, so a thread already holding it must call child instead.
    std::lock_guard<std::mutex> guard(mDocument->lock);
    return child(index);
}

uint32_t JCDocument::addDeferredContainer(bool object, bool isMutable, bool hasAtoms, const uint32_t* refs,
                                          const uint32_t* keyRefs, const uint32_t* keyHashes, uint32_t count,
                                          uint32_t childBase, const uint32_t* childRecords, uint32_t childCount) {
    if (mDeferred.size() >= JCRefLimit - JCRefChild) throw std::length_error("too many containers");
    const std::size_t wordsAt = mDeferredWords.size();
    const std::size_t words = (object ? 3 : 1) * std::size_t{count} + childCount;
    // Both vectors get their room before either changes size, so a failed allocation leaves no
    // half-added record.
    if (mDeferredWords.capacity() < wordsAt + words)
        mDeferredWords.reserve(std::max<std::size_t>({256, wordsAt + words, 2 * mDeferredWords.capacity()}));
    if (mDeferred.capacity() == mDeferred.size()) mDeferred.reserve(std::max<std::size_t>(32, 2 * mDeferred.size()));
    mDeferredWords.resize(wordsAt + words);
    uint32_t* out = mDeferredWords.data() + wordsAt;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t ref = refs[i];
        // Child references are rebased to the record's own first child: with childBase 3,
        // 0x80000005 becomes 0x80000002. Atoms and literals stay as they are.
        out[i] = jk_refIsChild(ref) ? ref - childBase : ref;
    }
    out += count;
    if (object && count != 0) {
        std::memcpy(out, keyRefs, sizeof(uint32_t) * count);
        std::memcpy(out + count, keyHashes, sizeof(uint32_t) * count);
        out += 2 * std::size_t{count};
    }
    if (childCount != 0) std::memcpy(out, childRecords, sizeof(uint32_t) * childCount);
    mDeferred.push_back(Deferred{wordsAt, count, childCount, object, isMutable, hasAtoms});
    return static_cast<uint32_t>(mDeferred.size() - 1);
}

Id JCDocument::makeDeferredContainer(uint32_t record, const std::shared_ptr<JCDocument>& self) const {
    const Deferred& kept = mDeferred[record];
    const uint32_t* words = mDeferredWords.data() + kept.wordsAt;
    JCReadContainer read;
    read.document = &self;
    // The factory reads straight from mDeferredWords, so no record may be added while it runs.
    read.refs = words;
    words += kept.count;
    if (kept.object) {
        read.keyRefs = words;
        read.keyHashes = words + kept.count;
        words += 2 * std::size_t{kept.count};
    }
    read.count = kept.count;
    read.childRecords = words;
    read.childCount = kept.childCount;
    read.childBase = 0;
    read.hasAtoms = kept.hasAtoms || kept.childCount != 0;
    read.isMutable = kept.isMutable;
    const JCContainerFactory make = kept.object ? mMakeDictionary : mMakeArray;
    Id made = make != nullptr ? make(read) : nullptr;
    if (!made) throw std::bad_alloc();
    return made;
}

Id jk_literalObject(uint32_t ref) {
    switch (ref) {
    case JCRefEmptyString:
        return pf::String::empty();
    case JCRefTrue:
        return pf::Number::trueValue();
    case JCRefFalse:
        return pf::Number::falseValue();
    case JCRefNull:
        return pf::Null::null();
    default:
        return nullptr;
    }
}

std::mutex& jk_pendingLock(const void* container) {
    static std::mutex locks[64];
    const auto address = reinterpret_cast<uintptr_t>(container);
    // Unrelated containers can share one of the 64 locks, so a thread must not hold two at once.
    // Address 0x1000 gives (256 ^ 4) % 64, which is 4.
    return locks[((address >> 4) ^ (address >> 10)) % 64];
}

JCPendingValues* jk_retainPending(const void* container, const std::atomic<JCPendingValues*>& pending) {
    if (pending.load(std::memory_order_acquire) == nullptr) return nullptr;
    // The pointer is read again under the lock, since it may have been cleared after the first
    // look. Retaining inside the lock keeps the block from being released in between.
    std::lock_guard<std::mutex> guard(jk_pendingLock(container));
    JCPendingValues* values = pending.load(std::memory_order_relaxed);
    if (values != nullptr) values->retain();
    return values;
}

} // namespace jc
