// The value cache both readers share: the document entry of a string or number token, the one an earlier token
// with equal bytes made when the cache recognises it.

#pragma once

#include <cstdint>
#include <cstring>
#include <exception>

#include "codecs/json/JCDocument.h"
#include "codecs/json/JCParseState.h"
#include "platform/foundation/String.h"

namespace jc {

// Whether the slot's value has the token value's bytes (sizes and types already equal).
inline bool jk_sameBytes(const JCTokenCacheItem& item, bool current, const JCTokenValue& v) {
    if (v.type != JCValueTypeString) return std::memcmp(&item.numberBits, v.ptr, sizeof item.numberBits) == 0;
    const uint8_t* bytes =
        current ? item.atomBytes
                : reinterpret_cast<const uint8_t*>(static_cast<const pf::String*>(item.object.get())->utf8().data());
    if (v.length <= 16) {
        // Keys and short values: two overlapping 8-byte reads when they fit, else byte by byte.
        if (v.length >= 8) {
            uint64_t a0, b0, a1, b1;
            std::memcpy(&a0, bytes, 8);
            std::memcpy(&b0, v.ptr, 8);
            std::memcpy(&a1, bytes + v.length - 8, 8);
            std::memcpy(&b1, v.ptr + v.length - 8, 8);
            return ((a0 ^ b0) | (a1 ^ b1)) == 0;
        }
        for (uint32_t i = 0; i < v.length; i++)
            if (bytes[i] != v.ptr[i]) return false;
        return true;
    }
    return std::memcmp(bytes, v.ptr, v.length) == 0;
}

// A new document entry for the token's value. Throws std::bad_alloc or std::length_error.
[[gnu::always_inline]] inline uint32_t jk_newAtom(JCParseState& s, const JCTokenValue& v) {
    if (v.type == JCValueTypeString) return s.document->addString(v.ptr, v.length);
    uint64_t bits;
    std::memcpy(&bits, v.ptr, sizeof bits);
    return s.document->addNumber(v.type, bits);
}

// The reference of a string or number token's value (of a known type): a document entry, the one the cache
// recognises for equal bytes when it has one. JCRefNone when memory cannot be had.
[[gnu::always_inline]] inline uint32_t jk_cachedValue(JCParseState& s) try {
    JCTokenValue& v = s.token.value;
    if (v.type == JCValueTypeString && v.length == 0) return JCRefEmptyString;
    if (!s.cachesValues) return jk_newAtom(s, v);

    const uint32_t mask = s.cache.count - 1;
    const uint32_t serial = s.parseSerial;
    uint32_t chosen = UINT32_MAX, firstOccupied = UINT32_MAX;
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t slot = (v.hash + i * (v.length + v.type + 3)) & mask;
        const JCTokenCacheProbe probe = s.cache.probes[slot];
        const bool current = probe.tag == serial;
        if (!current && probe.tag != JCCacheHoldsObject) {
            chosen = slot;
            break;
        }
        if (probe.hash == v.hash) {
            JCTokenCacheItem* item = &s.cache.items[slot];
            if (item->size == v.length && item->type == v.type && jk_sameBytes(*item, current, v)) {
                v.cacheItem = item;
                if (current) {
                    if (!item->atomShared) {
                        s.document->share(item->atom);
                        item->atomShared = true;
                    }
                    return item->atom;
                }
                // Cached by an earlier parse: this document's entry gets that object.
                const uint32_t atom = jk_newAtom(s, v);
                s.document->presetObject(atom, item->object);
                s.cache.filled.push_back(slot);
                s.cache.probes[slot].tag = serial;
                item->atom = atom;
                item->atomShared = true;
                if (v.type == JCValueTypeString) item->atomBytes = s.document->atom(atom).bytes();
                return atom;
            }
        }
        if (firstOccupied == UINT32_MAX) firstOccupied = slot;
    }
    if (chosen == UINT32_MAX) chosen = firstOccupied;

    s.cache.filled.push_back(chosen);

    const uint32_t atom = jk_newAtom(s, v);
    JCTokenCacheItem* item = &s.cache.items[chosen];
    if (v.type != JCValueTypeString) std::memcpy(&item->numberBits, v.ptr, sizeof item->numberBits);
    if (item->object) item->object.reset();
    item->cfHash = 0;
    item->size = v.length;
    item->type = v.type;
    item->atom = atom;
    item->atomShared = false;
    if (v.type == JCValueTypeString) item->atomBytes = s.document->atom(atom).bytes();
    s.cache.probes[chosen] = JCTokenCacheProbe{v.hash, serial};
    v.cacheItem = item;
    return atom;
} catch (const std::exception&) {
    return JCRefNone; // out of memory or of references: the caller reports the missing value
}

} // namespace jc
