/*
 * Stores key and object pairs in an open-addressing table that is filled in one of two forms.
 * createRead places references to parsed text in pending slots, and the first access that needs
 * objects turns each occupied slot into an entry at the same index; _JCDictionaryCreate places
 * finished objects at once. Both forms use the same placing and removal steps, so slot order does
 * not depend on when the objects are made. A lookup gives up at the first free slot, which is why
 * removal has to close gaps. The mutations counter doubles as the mutability flag, with 0 for
 * immutable.
 */
#include "codecs/json/JCDictionary.h"

#include "codecs/json/JCArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/foundation/String.h"

namespace jc {

const uint32_t JCDictionaryCapacities[40] = {
    0,       3,        7,        13,       23,       41,       71,        127,       191,       251,
    383,     631,      1087,     1723,     2803,     4523,     7351,      11959,     19447,     31231,
    50683,   81919,    132607,   214519,   346607,   561109,   907759,    1468927,   2376191,   3845119,
    6221311, 10066421, 16287743, 26354171, 42641881, 68996069, 111638519, 180634607, 292272623, 472907251};

// A dictionary that was never read still has its pending values here and no entry array; after
// materializing it is the other way round.
JCDictionaryTable::~JCDictionaryTable() {
    delete[] entry;
    if (JCPendingValues* values = pending.load(std::memory_order_relaxed)) values->releaseLast();
}

// Several threads may make the first read at once. The pointer is loaded again under the lock, so
// the thread that comes second finds null and returns without building the entries twice.
void JCDictionaryTable::materializePending() const {
    JCPendingValues* values = nullptr;
    {
        std::lock_guard<std::mutex> guard(jk_pendingLock(this));
        values = pending.load(std::memory_order_relaxed);
        if (values == nullptr) return;
        // Allocated before anything changes: if this or the conversion below throws, the
        // unique_ptr frees the array, and pending stays set so that a later read can try again.
        std::unique_ptr<JCHashTableEntry[]> made(new JCHashTableEntry[capacity]);
        {
            // Taken while the table's pending lock is held, so code that takes both locks must
            // keep this order.
            std::lock_guard<std::mutex> documentGuard(values->document()->lock);
            const JCPendingSlot* slots = values->slots();
            for (uint32_t i = 0; i < capacity; i++) {
                if (slots[i].key == JCRefNone) continue;
                made[i].keyHash = slots[i].hash;
                made[i].key = values->objectForRef(slots[i].key);
                made[i].object = values->objectForRef(slots[i].value);
            }
        }
        // The entries must be in place before pending becomes null. The release store pairs with
        // the acquire load in materialize(), so a reader that sees null also sees the filled
        // array.
        entry = made.release();
        pending.store(nullptr, std::memory_order_release);
    }
    values->release();
}

// Whether two key references of one document name equal keys.
static bool jk_sameKey(const JCDocument& document, uint32_t a, uint32_t b) {
    if (a == b) return true;
    // Two different references can still name equal keys when both are atoms, so those go on to a
    // comparison of length and bytes.
    if (!jk_refIsAtom(a) || !jk_refIsAtom(b)) return false; // the empty string is never an atom
    const JCAtom& x = document.atom(a);
    const JCAtom& y = document.atom(b);
    return x.length == y.length && std::memcmp(x.bytes(), y.bytes(), x.length) == 0;
}

// The first free slot of the search from the hash's home, or `capacity` when there is none.
static uint32_t jk_pendingFreeSlot(const JCPendingSlot* slots, uint32_t capacity, uint32_t keyHash) {
    uint32_t slot = keyHash % capacity;
    for (uint32_t i = 0; i < capacity; i++) {
        if (slots[slot].key == JCRefNone) return slot;
        if (++slot == capacity) slot = 0;
    }
    return capacity;
}

// x mod d without a division, for a divisor fixed over many uses (any 32-bit x and d).
struct FastModulo {
    uint64_t multiplier;
    uint32_t divisor;
    // The multiplier is 2^64 / d rounded up. Multiplying by x and keeping the low 64 bits leaves
    // the fraction of x / d, and scaling that by d gives the remainder: for d = 7 and x = 10 the
    // fraction is 3/7 and the result 3. For d = 1 the multiplier wraps to 0, which still gives 0.
    // A divisor of 0 is not allowed.
    explicit FastModulo(uint32_t d) : multiplier(UINT64_MAX / d + 1), divisor(d) {}
    uint32_t operator()(uint32_t x) const {
        return static_cast<uint32_t>((static_cast<unsigned __int128>(multiplier * x) * divisor) >> 64);
    }
};

// _JCDictionaryAddObject on references: an equal key is removed first (the entries after it moving back
// towards their homes), then the first free slot of the search takes the entry. True when the count grows.
[[gnu::always_inline]] static inline bool jk_pendingAdd(const JCDocument& document, JCPendingSlot* slots,
                                                        const FastModulo& modulo, uint32_t keyHash, uint32_t keyRef,
                                                        uint32_t valueRef) {
    const uint32_t capacity = modulo.divisor;
    uint32_t slot = modulo(keyHash);
    for (uint32_t i = 0; i < capacity; i++) {
        JCPendingSlot& here = slots[slot];
        if (here.key == JCRefNone) {
            here = JCPendingSlot{keyRef, valueRef, keyHash};
            return true;
        }
        // The stored hash is compared first, so key text is looked at only when the full 32-bit
        // hashes agree.
        if (here.hash == keyHash && jk_sameKey(document, here.key, keyRef)) {
            here.key = JCRefNone;
            uint32_t next = slot;
            // Each entry up to the next free slot is lifted out and placed again from its own
            // home; otherwise the hole would cut it off from lookups. It may land in the slot it
            // came from. The bound on j ends the walk in a table without free slots.
            for (uint32_t j = 1; j < capacity; j++) {
                if (++next == capacity) next = 0;
                if (slots[next].key == JCRefNone) break;
                const JCPendingSlot moving = slots[next];
                slots[next].key = JCRefNone;
                slots[jk_pendingFreeSlot(slots, capacity, moving.hash)] = moving;
            }
            // The new pair is searched for afresh, so a replaced key can change slots. With
            // capacity 7 and hashes 1, 8 and 2 in slots 1, 2 and 3, replacing hash 1 moves 8 to
            // slot 1 and 2 to slot 2, and the new pair lands in slot 3.
            slots[jk_pendingFreeSlot(slots, capacity, keyHash)] = JCPendingSlot{keyRef, valueRef, keyHash};
            return false;
        }
        if (++slot == capacity) slot = 0;
    }
    return false; // no free slot: the entry is dropped
}

// Binary search for the first capacity not below the target. A count of 6 gives floor(7.98) = 7
// and capacity 7; a count of 7 gives 9 and capacity 13. A count of 3 gives capacity 3, so a table
// can be completely full. A count of 0 gives capacity 0, the same value that reports a count too
// large, so callers must tell the two apart.
static uint32_t jk_capacityForCount(std::size_t count) {
    const double target = static_cast<double>(std::lround(std::floor(static_cast<double>(count) * 1.33)));
    std::size_t low = 0, high = 40;
    while (low < high) {
        std::size_t middle = (low + high) / 2;
        if (static_cast<double>(JCDictionaryCapacities[middle]) < target)
            low = middle + 1;
        else
            high = middle;
    }
    return low < 40 ? JCDictionaryCapacities[low] : 0;
}

// The capacities of the counts most objects have, worked out once.
namespace {
struct SmallCapacities {
    uint32_t capacity[128];
    SmallCapacities() {
        for (std::size_t i = 0; i < 128; i++)
            capacity[i] = jk_capacityForCount(i);
    }
};
} // namespace

uint32_t _JCDictionaryCapacityForCount(std::size_t count) {
    // Built on the first call; initialization of a local static is thread-safe in C++.
    static const SmallCapacities small;
    return count < 128 ? small.capacity[count] : jk_capacityForCount(count);
}

// Must cut the hash to 32 bits just as setObject does when storing, or lookups would miss.
static inline uint32_t keyHashOf(const pf::Object& key) {
    return static_cast<uint32_t>(key.hash());
}

JCHashTableEntry* _JCDictionaryHashTableEntryForKey(const JCDictionaryTable& table, const pf::Object* key) {
    // Capacity 0 has no entry array and would make the modulo below divide by zero.
    if (key == nullptr || table.capacity == 0) return nullptr;
    const uint32_t h = keyHashOf(*key);
    const uint32_t home = h % table.capacity;
    // The bound matters for a full table, where a missing key meets no free slot to stop at.
    for (uint32_t i = 0; i < table.capacity; i++) {
        JCHashTableEntry* slot = &table.entry[(home + i) % table.capacity];
        if (!slot->key) return nullptr;
        // Equal hashes alone do not prove equal keys. Identity is tried before isEqual, which may
        // be costlier.
        if (slot->keyHash == h && (slot->key.get() == key || slot->key->isEqual(*key))) return slot;
    }
    return nullptr;
}

// Finds a string key without making a string object for it. This relies on hashOfUtf8 giving the
// same value as hash() on a pf::String of that text. A key of another type with the same hash is
// passed over and the search goes on.
JCHashTableEntry* _JCDictionaryHashTableEntryForStringKey(const JCDictionaryTable& table, std::string_view key) {
    if (table.capacity == 0) return nullptr;
    const uint32_t h = static_cast<uint32_t>(pf::String::hashOfUtf8(key));
    const uint32_t home = h % table.capacity;
    for (uint32_t i = 0; i < table.capacity; i++) {
        JCHashTableEntry* slot = &table.entry[(home + i) % table.capacity];
        if (!slot->key) return nullptr;
        if (slot->keyHash != h) continue;
        const auto* text = dynamic_cast<const pf::String*>(slot->key.get());
        if (text != nullptr && text->utf8() == key) return slot;
    }
    return nullptr;
}

// Does not look for an equal key and leaves the count alone; both are the caller's task. On false
// the entry has not been moved from.
static bool placeEntry(JCDictionaryTable& table, JCHashTableEntry&& moving) {
    const uint32_t home = moving.keyHash % table.capacity;
    for (uint32_t i = 0; i < table.capacity; i++) {
        JCHashTableEntry& slot = table.entry[(home + i) % table.capacity];
        if (!slot.key) {
            slot = std::move(moving);
            return true;
        }
    }
    return false;
}

// The key and object are held by value, so removing the old entry cannot destroy the pair being
// stored. A replacement lowers the count in the removal and raises it again on placing, leaving it
// unchanged.
void _JCDictionaryAddObject(JCDictionaryTable& table, uint32_t keyHash, pf::Id key, pf::Id object) {
    if (table.capacity == 0 || !key) return;
    const uint32_t home = keyHash % table.capacity;
    for (uint32_t i = 0; i < table.capacity; i++) {
        JCHashTableEntry* slot = &table.entry[(home + i) % table.capacity];
        if (!slot->key) break;
        if (slot->keyHash == keyHash && (slot->key == key || slot->key->isEqual(*key))) {
            _JCDictionaryRemoveObjectWithEntry(table, slot);
            break;
        }
    }
    JCHashTableEntry entry{keyHash, std::move(key), std::move(object)};
    if (placeEntry(table, std::move(entry))) table.count++;
    // Without a free slot the entry (and so its key and object) is released here.
}

void _JCDictionaryRemoveObjectWithEntry(JCDictionaryTable& table, JCHashTableEntry* slot) {
    *slot = JCHashTableEntry{};
    table.count--;
    const uint32_t start = static_cast<uint32_t>(slot - table.entry);
    for (uint32_t i = 1; i < table.capacity; i++) {
        JCHashTableEntry& next = table.entry[(start + i) % table.capacity];
        // A free slot ends the run: entries beyond it were not placed by probing across the
        // emptied slot.
        if (!next.key) break;
        JCHashTableEntry moving = std::move(next);
        next = JCHashTableEntry{};
        // Finds a slot without fail, since one was just emptied, so the result is not checked. The
        // count stays as it is because the entry only moves.
        placeEntry(table, std::move(moving));
    }
}

void _JCDictionaryResizeIfNeccessary(JCDictionaryTable& table) {
    // Widened before adding 1 so that the sum cannot wrap at 32 bits. The sum is at least 1, so a
    // result of 0 can only mean that the count is too large.
    const uint32_t needed = _JCDictionaryCapacityForCount(static_cast<std::size_t>(table.count) + 1);
    if (needed == 0) pf::raise(pf::kMallocException, "Unable to allocate memory for hash table.");
    // With 5 entries in a table of 7 one more still fits; with 6 the need is 13 and the table
    // grows.
    if (table.capacity >= needed) return;
    auto* grown = new (std::nothrow) JCHashTableEntry[needed];
    if (grown == nullptr) pf::raise(pf::kMallocException, "Unable to allocate memory for hash table.");
    JCHashTableEntry* old = table.entry;
    const uint32_t oldCapacity = table.capacity;
    // The old array is replaced only once the new one exists, so a failed allocation leaves the
    // table as it was. The table must be materialized by now: a pending one has a capacity but a
    // null entry array, and the loop below would read through null.
    table.entry = grown;
    table.capacity = needed;
    table.count = 0;
    for (uint32_t i = 0; i < oldCapacity; i++) {
        // The stored hashes are reused, so no key is hashed again. Adding counts the entries up
        // from the 0 set above.
        if (old[i].key) _JCDictionaryAddObject(table, old[i].keyHash, std::move(old[i].key), std::move(old[i].object));
    }
    delete[] old;
}

} // namespace jc

template <class Copy>
std::shared_ptr<JCDictionaryT<Copy>> JCDictionaryT<Copy>::_JCDictionaryCreate(pf::Id* keys, const uint32_t* keyHashes,
                                                                              pf::Id* objects, uint32_t count,
                                                                              bool isMutable) {
    JC_PRECONDITION(Copy, ((keys != nullptr) && (keyHashes != nullptr) && (objects != nullptr)) || (count == 0U));
    std::shared_ptr<JCDictionaryT> dictionary;
    try {
        dictionary = std::make_shared<JCDictionaryT>(PrivateKey{});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const uint32_t capacity = jc::_JCDictionaryCapacityForCount(count);
    // An empty dictionary also has capacity 0, but it is valid and simply goes without an entry
    // array.
    if (capacity == 0 && count != 0) return nullptr;
    if (capacity != 0) {
        dictionary->entry = new (std::nothrow) jc::JCHashTableEntry[capacity];
        if (dictionary->entry == nullptr) return nullptr;
    }
    // The qualified name is needed because the class's own capacity() hides the table's field; the
    // same goes for count and mutations.
    dictionary->jc::JCDictionaryTable::capacity = capacity;
    for (uint32_t i = 0; i < count; i++)
        jc::_JCDictionaryAddObject(*dictionary, keyHashes[i], std::move(keys[i]), std::move(objects[i]));
    dictionary->jc::JCDictionaryTable::mutations = isMutable ? 1 : 0;
    return dictionary;
}

template <class Copy> pf::Id JCDictionaryT<Copy>::createRead(jc::JCReadContainer& read) {
    if (!read.hasAtoms) {
        // Only empty-string keys and values at hand: made as the platform would.
        std::vector<pf::Id> keys(read.count), objects(read.count);
        for (uint32_t i = 0; i < read.count; i++) {
            keys[i] = jc::jk_literalObject(read.keyRefs[i]);
            const uint32_t ref = read.refs[i];
            // A child reference becomes an index into this container's children by subtracting
            // both JCRefChild and childBase, and the child is moved out rather than shared.
            objects[i] = jc::jk_refIsChild(ref) ? std::move(read.children[ref - jc::JCRefChild - read.childBase])
                                                : jc::jk_literalObject(ref);
        }
        return _JCDictionaryCreate(keys.data(), read.keyHashes, objects.data(), read.count, read.isMutable);
    }
    const uint32_t capacity = jc::_JCDictionaryCapacityForCount(read.count);
    // Returns before FastModulo could be given a divisor of 0.
    if (capacity == 0) return nullptr;
    std::shared_ptr<JCDictionaryT> dictionary;
    void* trailing = nullptr;
    try {
        // The pending keys and values share the dictionary's allocation.
        const std::size_t extra = jc::JCPendingValues::sizeFor(3 * capacity, read.childCount);
        dictionary =
            std::allocate_shared<JCDictionaryT>(jc::JCTrailingAllocator<JCDictionaryT>(extra, &trailing), PrivateKey{});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    jc::JCPendingValues* values =
        jc::JCPendingValues::createIn(trailing, *read.document, 3 * capacity, read.childCount);
    // Relaxed order is enough, as no other thread can reach the dictionary yet.
    dictionary->pending.store(values, std::memory_order_relaxed);
    jc::jk_takeChildren(*values, read);
    jc::JCPendingSlot* slots = values->slots();
    // All slots have to be marked free before the first add, because probing and materializing
    // recognize a free slot by this key alone.
    for (uint32_t i = 0; i < capacity; i++)
        slots[i].key = jc::JCRefNone;
    const jc::JCDocument& document = **read.document;
    const jc::FastModulo modulo(capacity);
    uint32_t count = 0;
    for (uint32_t i = 0; i < read.count; i++) {
        // Only a new key raises the count, so an object that names one key twice counts it once
        // and keeps the later value.
        if (jc::jk_pendingAdd(document, slots, modulo, read.keyHashes[i], read.keyRefs[i],
                              jc::jk_localRef(read.refs[i], read.childBase)))
            count++;
    }
    // Set while the values are still references, so count() answers without materializing.
    dictionary->jc::JCDictionaryTable::count = count;
    dictionary->jc::JCDictionaryTable::capacity = capacity;
    dictionary->jc::JCDictionaryTable::mutations = read.isMutable ? 1 : 0;
    return dictionary;
}

template <class Copy> void JCDictionaryT<Copy>::allocWithZone() {
    // The codec's name is joined into the format string itself, so it must not contain a percent
    // sign; the class name and selector are passed as arguments.
    pf::raise(pf::kInvalidArgumentException,
              (std::string("*** - [%@ %@]: The %@ class is private to ") + Copy::names.codecName +
               " and should not be used in this fashion.")
                  .c_str(),
              Copy::names.dictionaryClass, "allocWithZone:", Copy::names.dictionaryClass);
}

template <class Copy> pf::Id JCDictionaryT<Copy>::objectForKey(const pf::Id& key) const {
    // Has to come before the precondition: a dictionary from createRead has a capacity but no
    // entry array until this call, and the ZX copy would raise.
    materialize();
    JC_PRECONDITION(Copy, ((entry != nullptr) || (jc::JCDictionaryTable::capacity == 0U)) &&
                              (jc::JCDictionaryTable::count <= jc::JCDictionaryTable::capacity));
    jc::JCHashTableEntry* slot = jc::_JCDictionaryHashTableEntryForKey(*this, key.get());
    return slot != nullptr ? slot->object : nullptr;
}

template <class Copy> pf::Id JCDictionaryT<Copy>::objectForStringKey(std::string_view key) const {
    materialize();
    JC_PRECONDITION(Copy, ((entry != nullptr) || (jc::JCDictionaryTable::capacity == 0U)) &&
                              (jc::JCDictionaryTable::count <= jc::JCDictionaryTable::capacity));
    jc::JCHashTableEntry* slot = jc::_JCDictionaryHashTableEntryForStringKey(*this, key);
    return slot != nullptr ? slot->object : nullptr;
}

template <class Copy> std::shared_ptr<pf::Enumerator> JCDictionaryT<Copy>::keyEnumerator() const {
    // The enumerator shares ownership, so the dictionary lives at least as long as it does.
    return JCDictionaryEnumeratorT<Copy>::initWithJCDictionary(
        std::static_pointer_cast<const JCDictionaryT>(shared_from_this()));
}

// Either buffer may be null to skip that half. One that is given needs room for count() elements;
// a key and its object get the same index, in slot order.
template <class Copy> void JCDictionaryT<Copy>::getObjectsAndKeys(pf::Id* objects, pf::Id* keys) const {
    materialize();
    JC_PRECONDITION(Copy, ((entry != nullptr) || (jc::JCDictionaryTable::capacity == 0U)) &&
                              (jc::JCDictionaryTable::count <= jc::JCDictionaryTable::capacity));
    std::size_t n = 0;
    for (uint32_t i = 0; i < jc::JCDictionaryTable::capacity; i++) {
        const jc::JCHashTableEntry& slot = entry[i];
        if (!slot.key) continue;
        if (objects != nullptr) objects[n] = slot.object;
        if (keys != nullptr) keys[n] = slot.key;
        n++;
    }
}

template <class Copy>
std::size_t JCDictionaryT<Copy>::countByEnumerating(pf::FastEnumerationState& state, pf::Id* buffer,
                                                    std::size_t len) const {
    materialize();
    // The first call sets up the state. The buffer's address is recorded only here, so later calls
    // must pass the same buffer. mutationsPtr points at the live counter, which lets the caller
    // notice a change during the loop.
    if (state.state == 0) {
        state.state = 1;
        state.itemsPtr = buffer;
        state.mutationsPtr = &(jc::JCDictionaryTable::mutations);
        state.extra[0] = 0;
    }
    std::size_t copied = 0;
    std::size_t index = state.extra[0];
    while (copied < len && index < jc::JCDictionaryTable::capacity) {
        const jc::JCHashTableEntry& slot = entry[index++];
        if (slot.key) buffer[copied++] = slot.key;
    }
    // Keeps the next slot to look at, not the number of keys returned. With 5 keys and room for 4,
    // the calls return 4, 1 and then 0.
    state.extra[0] = index;
    return copied;
}

template <class Copy> void JCDictionaryT<Copy>::checkMutable(const char* selector) const {
    // Both mutating methods advance the counter through jk_nextMutation, which must not yield 0,
    // or a mutable dictionary would become immutable.
    if (jc::JCDictionaryTable::mutations == 0)
        pf::raise(pf::kInternalInconsistencyException, "*** -[%@ %@]: mutating method sent to immutable object",
                  className(), selector);
}

template <class Copy> void JCDictionaryT<Copy>::setObject(pf::Id object, const pf::Id& key) {
    materialize();
    JC_PRECONDITION(Copy, ((entry != nullptr) || (jc::JCDictionaryTable::capacity == 0U)) &&
                              (jc::JCDictionaryTable::count <= jc::JCDictionaryTable::capacity));
    static constexpr const char* selector = "setObject:forKey:";
    checkMutable(selector);
    if (!key)
        pf::raise(pf::kInvalidArgumentException, "*** -[%@ %@]: attempt to insert nil key", className(), selector);
    if (!object)
        pf::raise(pf::kInvalidArgumentException, "*** -[%@ %@]: attempt to insert nil value (key: %@)", className(),
                  selector, key);
    // Runs after the checks, so a rejected call leaves the table untouched. It does not know
    // whether the key is already present, so replacing a key among 6 entries also grows the table
    // from 7 to 13.
    jc::_JCDictionaryResizeIfNeccessary(*this);
    // The table keeps its own copy, so that later changes to the caller's key cannot put it at
    // odds with the stored hash; the hash is taken from that copy.
    pf::Id keyCopy = key->copy();
    const uint32_t keyHash = static_cast<uint32_t>(keyCopy->hash());
    jc::_JCDictionaryAddObject(*this, keyHash, std::move(keyCopy), std::move(object));
    jc::JCDictionaryTable::mutations = jc::jk_nextMutation(jc::JCDictionaryTable::mutations);
}

template <class Copy> void JCDictionaryT<Copy>::removeObjectForKey(const pf::Id& key) {
    materialize();
    JC_PRECONDITION(Copy, ((entry != nullptr) || (jc::JCDictionaryTable::capacity == 0U)) &&
                              (jc::JCDictionaryTable::count <= jc::JCDictionaryTable::capacity));
    static constexpr const char* selector = "removeObjectForKey:";
    checkMutable(selector);
    if (!key)
        pf::raise(pf::kInvalidArgumentException, "*** -[%@ %@]: attempt to remove nil key", className(), selector);
    // A key that is not present is no error and leaves the counter alone, so running enumerations
    // see no change.
    if (jc::JCHashTableEntry* slot = jc::_JCDictionaryHashTableEntryForKey(*this, key.get())) {
        jc::_JCDictionaryRemoveObjectWithEntry(*this, slot);
        jc::JCDictionaryTable::mutations = jc::jk_nextMutation(jc::JCDictionaryTable::mutations);
    }
}

template <class Copy> pf::Id JCDictionaryT<Copy>::copy() const {
    // Returning itself avoids materializing. A mutable dictionary is copied pair by pair into a
    // platform dictionary instead of this class.
    if (jc::JCDictionaryTable::mutations == 0) return self(); // an immutable one, read or not, is its own copy
    return pf::Dictionary::create(keyObjectPairs());
}

template <class Copy> pf::Id JCDictionaryT<Copy>::mutableCopy() const {
    return pf::MutableDictionary::create(keyObjectPairs());
}

template <class Copy>
std::shared_ptr<JCDictionaryEnumeratorT<Copy>>
JCDictionaryEnumeratorT<Copy>::initWithJCDictionary(std::shared_ptr<const JCDictionaryT<Copy>> dictionary) {
    if (!dictionary) return nullptr;
    return std::make_shared<JCDictionaryEnumeratorT>(std::move(dictionary));
}

template <class Copy> pf::Id JCDictionaryEnumeratorT<Copy>::nextObject() {
    JC_PRECONDITION(Copy, mCollection != nullptr);
    const jc::JCDictionaryTable& table = *mCollection;
    table.materialize();
    // mNextObject is already past the slot last returned, so each call resumes there; at the end
    // it stays at the capacity and further calls return null.
    while (mNextObject < table.capacity) {
        const jc::JCHashTableEntry& slot = table.entry[mNextObject++];
        if (slot.key) return slot.key;
    }
    return nullptr;
}

// Collects only the keys not yet handed out and uses up the enumerator: after 3 of 5 keys it
// returns the other 2.
template <class Copy> std::shared_ptr<pf::Array> JCDictionaryEnumeratorT<Copy>::allObjects() {
    std::vector<pf::Id> keys;
    while (pf::Id key = nextObject())
        keys.push_back(std::move(key));
    return pf::Array::create(std::move(keys));
}

// The member bodies are defined here, while the header declares these instantiations extern. A
// further copy of the codec needs its lines in both places, or its users will not link.
template class JCDictionaryT<JCUnprefixedCopy>;
template class JCDictionaryT<JCZXCopy>;
template class JCDictionaryT<JCSocialCopy>;
template class JCDictionaryEnumeratorT<JCUnprefixedCopy>;
template class JCDictionaryEnumeratorT<JCZXCopy>;
template class JCDictionaryEnumeratorT<JCSocialCopy>;
