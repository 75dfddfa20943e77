#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "codecs/json/JCArray.h"
#include "codecs/json/JCCodecNames.h"
#include "codecs/json/JCDocument.h"
#include "platform/foundation/Enumerator.h"
#include "platform/foundation/MutableDictionary.h"

namespace jc {

// One slot of the open-addressing table. A free slot has a null key, a null object and keyHash 0.
struct JCHashTableEntry {
    uint32_t keyHash = 0; // the key's platform hash (low 32 bits)
    pf::Id key;
    pf::Id object;
};

// The hash table of the codec's dictionaries, shared by the three copies (the serializer reads it directly). A
// dictionary the decoder made keeps its keys and values as references into the parse's document until it is
// first read: slot i of the table is then slot i of the pending slots (key and value references and the key's
// hash; a free slot has the key JCRefNone).
struct JCDictionaryTable {
    mutable JCHashTableEntry* entry = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0; // always a value of the capacity table
    unsigned long mutations = 0;
    // The keys and values not yet made into objects, null once they are; replaced under jk_pendingLock(this).
    mutable std::atomic<JCPendingValues*> pending{nullptr};

    // Makes the pending keys and values into objects, each in the slot its references had. Throws
    // std::bad_alloc.
    void materialize() const {
        if (pending.load(std::memory_order_acquire) != nullptr) materializePending();
    }

    virtual ~JCDictionaryTable();

private:
    void materializePending() const;
};

// The 40 table sizes, ascending.
extern const uint32_t JCDictionaryCapacities[40];
// The table size for a number of entries: the first capacity not below floor(count x 1.33); 0 when the
// count is beyond the largest capacity.
uint32_t _JCDictionaryCapacityForCount(std::size_t count);

// The slot holding the key, or null.
JCHashTableEntry* _JCDictionaryHashTableEntryForKey(const JCDictionaryTable& table, const pf::Object* key);
// The slot holding a string key of that text, or null.
JCHashTableEntry* _JCDictionaryHashTableEntryForStringKey(const JCDictionaryTable& table, std::string_view key);
// Stores the triple, replacing an equal key; the references are taken over. Without a free slot the key and
// object are released and nothing is stored.
void _JCDictionaryAddObject(JCDictionaryTable& table, uint32_t keyHash, pf::Id key, pf::Id object);
// Empties the slot and moves the entries after it back towards their homes.
void _JCDictionaryRemoveObjectWithEntry(JCDictionaryTable& table, JCHashTableEntry* slot);
// Grows the table when it cannot take one more entry at the target load; raises NSMallocException when memory
// cannot be had.
void _JCDictionaryResizeIfNeccessary(JCDictionaryTable& table);

} // namespace jc

// The dictionary in which parsed JSON objects arrive: an open-addressing hash table with linear probing whose
// sizes come from a fixed table of 40 capacities. Made in one step by the decoder, immutable for life or
// mutable. One class per copy of the codec (JCDictionary, ZXJCDictionary, VDSOCIALJCDictionary).
template <class Copy> class JCDictionaryT final : public pf::MutableDictionary, public jc::JCDictionaryTable {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // A new dictionary of the given triples, moved out of the caller's buffers; a later equal key replaces an
    // earlier one. Null when memory cannot be had.
    static std::shared_ptr<JCDictionaryT> _JCDictionaryCreate(pf::Id* keys, const uint32_t* keyHashes, pf::Id* objects,
                                                              uint32_t count, bool isMutable);
    // The dictionary of keys and values the decoder has read; a later equal key replaces an earlier one. Null
    // when memory cannot be had.
    static pf::Id createRead(jc::JCReadContainer& read);
    // Instances cannot be made any other way: raises NSInvalidArgumentException.
    [[noreturn]] static void allocWithZone();

    explicit JCDictionaryT(PrivateKey) {}

    using pf::Dictionary::objectForKey;
    using pf::MutableDictionary::removeObjectForKey;
    using pf::MutableDictionary::setObject;

    std::size_t count() const override { return jc::JCDictionaryTable::count; }
    pf::Id objectForKey(const pf::Id& key) const override;
    pf::Id objectForStringKey(std::string_view key) const override;
    std::shared_ptr<pf::Enumerator> keyEnumerator() const override;
    void getObjectsAndKeys(pf::Id* objects, pf::Id* keys) const override;
    std::size_t countByEnumerating(pf::FastEnumerationState& state, pf::Id* buffer, std::size_t len) const override;

    void setObject(pf::Id object, const pf::Id& key) override;
    void removeObjectForKey(const pf::Id& key) override;

    const char* className() const override { return Copy::names.dictionaryClass; }
    pf::Id copy() const override;
    pf::Id mutableCopy() const override;

    uint32_t capacity() const { return jc::JCDictionaryTable::capacity; }
    unsigned long mutations() const { return jc::JCDictionaryTable::mutations; }
    bool isMutable() const { return jc::JCDictionaryTable::mutations != 0; }

private:
    void checkMutable(const char* selector) const;
};

// The dictionary's key enumerator: keys in slot order.
template <class Copy> class JCDictionaryEnumeratorT final : public pf::Enumerator {
public:
    // Null without a dictionary.
    static std::shared_ptr<JCDictionaryEnumeratorT>
    initWithJCDictionary(std::shared_ptr<const JCDictionaryT<Copy>> dictionary);

    explicit JCDictionaryEnumeratorT(std::shared_ptr<const JCDictionaryT<Copy>> dictionary)
        : mCollection(std::move(dictionary)) {}

    pf::Id nextObject() override;
    std::shared_ptr<pf::Array> allObjects() override;
    const char* className() const override { return Copy::names.enumeratorClass; }

private:
    std::shared_ptr<const JCDictionaryT<Copy>> mCollection;
    uint32_t mNextObject = 0;
};

extern template class JCDictionaryT<JCUnprefixedCopy>;
extern template class JCDictionaryT<JCZXCopy>;
extern template class JCDictionaryT<JCSocialCopy>;
extern template class JCDictionaryEnumeratorT<JCUnprefixedCopy>;
extern template class JCDictionaryEnumeratorT<JCZXCopy>;
extern template class JCDictionaryEnumeratorT<JCSocialCopy>;
