// The decoder's one-pass reader: tokens, white space and comments, the value cache, arrays and objects.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/json/JCCodecNames.h"
#include "codecs/json/JCParseState.h"
#include "codecs/json/JCUnicode.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace jc {

namespace {

constexpr uint32_t kStackObjects = 1024;
constexpr uint32_t kStackTokenBuffer = 2048;
constexpr uint32_t kTokenBufferGranularity = 4096;
constexpr uint32_t kObjectStackGranularity = 2048;

const char* const kUnexpectedToken =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";

void internalError(JCParseState& s, const char* format, int line) {
    jk_error(s, pf::stringWithFormat(format, JCSourceFile, static_cast<long>(line)));
}

#define JC_CHECK(s, condition)                                                                                         \
    do {                                                                                                               \
        if ((s).checksPreconditions && !(condition))                                                                   \
            JCPreconditionFailed(#condition, __func__, JCSourceFile, __LINE__);                                        \
    } while (0)

} // namespace

void jk_error(JCParseState& s, std::string message) {
    if (s.hasError) return;
    s.hasError = true;
    s.errorMessage = std::move(message);
    s.errorAtIndex = s.atIndex;
    s.errorLineNumber = s.lineNumber;
}

// ---- Object stack ----

static void jk_objectStack_release(JCObjectStack& stack) {
    if ((stack.flags & JCObjectStackMustFree) != 0) delete[] stack.objects;
    if ((stack.keyFlags & JCObjectStackMustFree) != 0) {
        delete[] stack.keys;
        delete[] stack.cfHashes;
    }
    stack.objects = nullptr;
    stack.keys = nullptr;
    stack.cfHashes = nullptr;
    stack.count = 0;
    stack.keysCount = 0;
    stack.index = 0;
    stack.highWater = 0;
    stack.flags &= ~(JCObjectStackLocationMask | JCObjectStackMustFree);
    stack.keyFlags &= ~(JCObjectStackLocationMask | JCObjectStackMustFree);
}

static void jk_objectStack_setToStackBuffer(JCObjectStack& stack, uint32_t* objects, uint32_t* keys, uint32_t* cfHashes,
                                            uint32_t count) {
    jk_objectStack_release(stack);
    stack.objects = objects;
    stack.keys = keys;
    stack.cfHashes = cfHashes;
    stack.count = count;
    stack.keysCount = count;
    stack.index = 0;
    stack.flags = (stack.flags & ~(JCObjectStackLocationMask | JCObjectStackMustFree)) | JCObjectStackOnStack;
    stack.keyFlags = stack.flags;
}

// Copies `count` entries into a new heap array of `size` entries; null when memory cannot be had.
static uint32_t* jk_growRefs(const uint32_t* old, uint32_t count, std::size_t size) {
    auto* grown = new (std::nothrow) uint32_t[size];
    if (grown == nullptr) return nullptr;
    if (count != 0) std::memcpy(grown, old, sizeof(uint32_t) * count);
    return grown;
}

// Grows the objects to hold at least `size` entries (rounded up to the granularity).
static bool jk_objectStack_resize(JCObjectStack& stack, std::size_t size) {
    std::size_t rounded = jk_roundUp(size, stack.roundSizeUpToMultipleOf);
    if (rounded == 0 || rounded > UINT32_MAX / sizeof(Id)) return false;
    if (rounded <= stack.count) return true;
    uint32_t* objects = jk_growRefs(stack.objects, stack.count, rounded);
    if (objects == nullptr) return false;
    if ((stack.flags & JCObjectStackMustFree) != 0) delete[] stack.objects;
    stack.objects = objects;
    stack.count = static_cast<uint32_t>(rounded);
    stack.flags = (stack.flags & ~JCObjectStackLocationMask) | JCObjectStackOnHeap | JCObjectStackMustFree;
    return true;
}

// Grows the keys and key hashes the same way; their capacity changes only when both succeed.
static bool jk_objectStack_resizeKeys(JCObjectStack& stack, std::size_t size) {
    std::size_t rounded = jk_roundUp(size, stack.roundSizeUpToMultipleOf);
    if (rounded == 0 || rounded > UINT32_MAX / sizeof(Id)) return false;
    if (rounded <= stack.keysCount) return true;
    uint32_t* keys = jk_growRefs(stack.keys, stack.keysCount, rounded);
    uint32_t* hashes = jk_growRefs(stack.cfHashes, stack.keysCount, rounded);
    if (keys == nullptr || hashes == nullptr) {
        delete[] keys;
        delete[] hashes;
        return false;
    }
    if ((stack.keyFlags & JCObjectStackMustFree) != 0) {
        delete[] stack.keys;
        delete[] stack.cfHashes;
    }
    stack.keys = keys;
    stack.cfHashes = hashes;
    stack.keysCount = static_cast<uint32_t>(rounded);
    stack.keyFlags = (stack.keyFlags & ~JCObjectStackLocationMask) | JCObjectStackOnHeap | JCObjectStackMustFree;
    return true;
}

// ---- State ----

bool jk_parseState_init(JCParseState& s, uint32_t options, JCArrayFactory makeArray, JCDictionaryFactory makeDictionary,
                        bool checksPreconditions) {
    s.parseOptionFlags = options;
    s.token.tokenBuffer.roundSizeUpToMultipleOf = kTokenBufferGranularity;
    s.objectStack.roundSizeUpToMultipleOf = kObjectStackGranularity;
    s.makeArray = makeArray;
    s.makeDictionary = makeDictionary;
    s.checksPreconditions = checksPreconditions;
    s.cache.count = JCTokenCacheSlots;
    s.cache.prng_lfsr = 1;
    s.cache.items = new (std::nothrow) JCTokenCacheItem[JCTokenCacheSlots];
    s.cache.probes = new (std::nothrow) JCTokenCacheProbe[JCTokenCacheSlots];
    s.cache.age = new (std::nothrow) uint8_t[JCTokenCacheSlots]();
    try {
        s.cache.filled.reserve(JCTokenCacheSlots);
    } catch (const std::bad_alloc&) {
    }
    if (s.cache.items == nullptr || s.cache.probes == nullptr || s.cache.age == nullptr) {
        delete[] s.cache.items;
        delete[] s.cache.probes;
        delete[] s.cache.age;
        s.cache.items = nullptr;
        s.cache.probes = nullptr;
        s.cache.age = nullptr;
        return false;
    }
    return true;
}

void jk_clearCache(JCParseState& s) {
    if (s.cache.items == nullptr) return;
    for (uint32_t i = 0; i < s.cache.count; i++) {
        s.cache.items[i] = JCTokenCacheItem{};
        s.cache.probes[i] = JCTokenCacheProbe{};
        s.cache.age[i] = 0;
    }
    s.cache.filled.clear();
}

void jk_parseState_release(JCParseState& s) {
    jk_managedBuffer_release(s.token.tokenBuffer);
    jk_objectStack_release(s.objectStack);
    jk_clearCache(s);
    delete[] s.cache.items;
    delete[] s.cache.probes;
    delete[] s.cache.age;
    s.cache.items = nullptr;
    s.cache.probes = nullptr;
    s.cache.age = nullptr;
    s.cache.count = 0;
}

// ---- White space and tokens ----

// Length of the line break at p, 0 for none.
static inline uint32_t jk_parse_is_newline(const JCParseState& s, const uint8_t* p) {
    const uint8_t* end = s.inputPtr + s.inputLength;
    const uint8_t c = *p;
    if (c == '\n') return 1;
    if (c == '\r') return (p + 1 < end && p[1] == '\n') ? 2 : 1;
    if ((s.parseOptionFlags & JCParseOptionUnicodeLineBreaks) != 0) {
        if (c == 0xE2 && p + 2 < end && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) return 3;
        if (c == 0xC2 && p + 1 < end && p[1] == 0x85) return 2;
    }
    return 0;
}

static void jk_parse_skip_whitespace(JCParseState& s) {
    const uint8_t* const input = s.inputPtr;
    const uint8_t* const end = input + s.inputLength;
    const uint8_t* p = input + s.atIndex;
    const bool comments = (s.parseOptionFlags & JCParseOptionAllowComments) != 0;
    auto newLine = [&](const uint8_t* after) {
        s.lineNumber++;
        s.lineStartIndex = static_cast<uint32_t>(after - input);
    };
    while (p < end) {
        const uint8_t c = *p;
        if (c == ' ' || c == '\t') {
            p++;
            continue;
        }
        if (uint32_t n = jk_parse_is_newline(s, p)) {
            p += n;
            newLine(p);
            continue;
        }
        if (c == '/' && comments && p + 1 < end) {
            if (p[1] == '*') {
                p += 2;
                while (p < end) {
                    if (*p == '*' && p + 1 < end && p[1] == '/') {
                        p += 2;
                        break;
                    }
                    if (uint32_t n = jk_parse_is_newline(s, p)) {
                        p += n;
                        newLine(p);
                    } else {
                        p++;
                    }
                }
                if (p >= end) break;
                continue;
            }
            if (p[1] == '/') {
                p += 2;
                while (p < end) {
                    if (uint32_t n = jk_parse_is_newline(s, p)) {
                        p += n;
                        newLine(p);
                        break;
                    }
                    p++;
                }
                continue;
            }
        }
        break;
    }
    s.atIndex = static_cast<uint32_t>(p - input);
}

static bool jk_parse_next_token(JCParseState& s) {
    s.prev_atIndex = s.atIndex;
    s.prev_lineNumber = s.lineNumber;
    s.prev_lineStartIndex = s.lineStartIndex;

    // Most tokens follow the previous one directly: skip only when something to skip may be there.
    if (s.atIndex >= s.inputLength || s.inputPtr[s.atIndex] <= ' ' || s.inputPtr[s.atIndex] == '/' ||
        s.inputPtr[s.atIndex] >= 0xC2)
        jk_parse_skip_whitespace(s);
    if (s.atIndex >= s.inputLength) {
        jk_error(s, kUnexpectedToken);
        return false;
    }
    const uint8_t* p = s.inputPtr + s.atIndex;
    const uint32_t remaining = s.inputLength - s.atIndex;
    uint32_t type = JCTokenTypeInvalid;
    uint32_t length = 1;
    switch (*p) {
    case '"':
        if (jk_parse_string(s)) return true;
        jk_error(s, "Invalid string.");
        jk_error(s, kUnexpectedToken);
        return false;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        if (jk_parse_number(s)) return true;
        jk_error(s, kUnexpectedToken);
        return false;
    case '{':
        type = JCTokenTypeObjectBegin;
        break;
    case '}':
        type = JCTokenTypeObjectEnd;
        break;
    case '[':
        type = JCTokenTypeArrayBegin;
        break;
    case ']':
        type = JCTokenTypeArrayEnd;
        break;
    case ':':
        type = JCTokenTypeSeparator;
        break;
    case ',':
        type = JCTokenTypeComma;
        break;
    case 't':
        if (remaining > 4 && std::memcmp(p, "true", 4) == 0) type = JCTokenTypeTrue, length = 4;
        break;
    case 'f':
        if (remaining > 5 && std::memcmp(p, "false", 5) == 0) type = JCTokenTypeFalse, length = 5;
        break;
    case 'n':
        if (remaining > 4 && std::memcmp(p, "null", 4) == 0) type = JCTokenTypeNull, length = 4;
        break;
    default:
        break;
    }
    if (type == JCTokenTypeInvalid) {
        jk_error(s, kUnexpectedToken);
        return false;
    }
    s.token.tokenPtr = p;
    s.token.tokenLength = length;
    s.token.type = type;
    s.atIndex += length;
    return true;
}

// Token types of the bytes that are one-byte tokens by themselves, 0 for the rest.
struct StructuralTokens {
    uint8_t type[256];
    constexpr StructuralTokens() : type() {
        type['{'] = JCTokenTypeObjectBegin;
        type['}'] = JCTokenTypeObjectEnd;
        type['['] = JCTokenTypeArrayBegin;
        type[']'] = JCTokenTypeArrayEnd;
        type[':'] = JCTokenTypeSeparator;
        type[','] = JCTokenTypeComma;
    }
};
constexpr StructuralTokens kStructuralTokens;

// jk_parse_next_token, with the commonest case (a structural byte directly after the previous token) read here.
static inline bool jk_nextToken(JCParseState& s) {
    if (s.atIndex < s.inputLength) {
        const uint8_t* p = s.inputPtr + s.atIndex;
        if (const uint32_t type = kStructuralTokens.type[*p]) {
            s.prev_atIndex = s.atIndex;
            s.prev_lineNumber = s.lineNumber;
            s.prev_lineStartIndex = s.lineStartIndex;
            s.token.tokenPtr = p;
            s.token.tokenLength = 1;
            s.token.type = type;
            s.atIndex++;
            return true;
        }
    }
    return jk_parse_next_token(s);
}

// ---- Value objects and the cache ----

// Whether the slot's value has the token value's bytes (sizes and types already equal).
static inline bool jk_sameBytes(const JCTokenCacheItem& item, bool current, const JCTokenValue& v) {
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
[[gnu::always_inline]] static inline uint32_t jk_newAtom(JCParseState& s, const JCTokenValue& v) {
    if (v.type == JCValueTypeString) return s.document->addString(v.ptr, v.length);
    uint64_t bits;
    std::memcpy(&bits, v.ptr, sizeof bits);
    return s.document->addNumber(v.type, bits);
}

// The reference of a string or number token's value (of a known type): a document entry, the one the cache
// recognises for equal bytes when it has one. JCRefNone when memory cannot be had.
[[gnu::always_inline]] static inline uint32_t jk_cachedValue(JCParseState& s) try {
    JCTokenValue& v = s.token.value;
    if (v.type == JCValueTypeString && v.length == 0) return JCRefEmptyString;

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

// jk_cachedValue for a token of any type.
static uint32_t jk_cachedObjects(JCParseState& s) {
    const JCTokenValue& v = s.token.value;
    JC_CHECK(s, (s.cache.items != nullptr) && (s.cache.prng_lfsr != 0U));
    if (v.type != JCValueTypeString && v.type != JCValueTypeLongLong && v.type != JCValueTypeUnsignedLongLong &&
        v.type != JCValueTypeDouble) {
        internalError(s, "Internal error: Unknown token value type. %@ line #%ld", __LINE__);
        return JCRefNone;
    }
    return jk_cachedValue(s);
}

// At the end of a parse the slots it filled get the objects of their values, for later parses to share.
static void jk_cacheObjectsOfParse(JCParseState& s) {
    if (s.cache.items == nullptr) return;
    for (const uint32_t i : s.cache.filled) {
        JCTokenCacheProbe& probe = s.cache.probes[i];
        if (probe.tag != s.parseSerial) continue;
        JCTokenCacheItem& item = s.cache.items[i];
        try {
            if (!item.object) {
                s.document->share(item.atom);
                item.object = s.document->objectForAtom(item.atom);
            }
        } catch (const std::bad_alloc&) {
        }
        if (item.object) {
            probe.tag = JCCacheHoldsObject;
        } else {
            item = JCTokenCacheItem{}; // no object: the slot is free again
            probe = JCTokenCacheProbe{};
        }
    }
}

// ---- Values, arrays and objects ----

static uint32_t json_parse_it(JCParseState& s);

static void jk_releaseSince(JCParseState& s, uint32_t start, std::size_t childStart) {
    s.objectStack.index = start;
    s.children.resize(childStart);
}

static inline bool jk_beginsValue(uint32_t type) {
    return type == JCTokenTypeNumber || type == JCTokenTypeString || type == JCTokenTypeObjectBegin ||
           type == JCTokenTypeArrayBegin || type == JCTokenTypeTrue || type == JCTokenTypeFalse ||
           type == JCTokenTypeNull;
}

// "Expected a value, a comma, or a ']', not '...'" in its one-, two- and three-name forms.
static void jk_expectedError(JCParseState& s, bool first, bool comma, bool close, const char* firstName,
                             const char* closeName) {
    const char* names[3];
    int n = 0;
    if (first) names[n++] = firstName;
    if (comma) names[n++] = "a comma";
    if (close) names[n++] = closeName;
    std::string token(reinterpret_cast<const char*>(s.token.tokenPtr), s.token.tokenLength);
    std::string message = "Expected ";
    if (n == 1) {
        message += names[0];
        message += ", not '" + token + "'";
    } else if (n == 2) {
        message += std::string(names[0]) + " or " + names[1] + ", not '" + token + "'";
    } else if (n == 3) {
        message += std::string(names[0]) + ", " + names[1] + ", or " + names[2] + ", not '" + token;
    }
    jk_error(s, std::move(message));
}

// Makes room before the next entry: for the values, and with `keys` for the keys and their hashes too. The
// stack doubles, so that long arrays are read in linear time.
static bool jk_growObjectStackIfNeeded(JCParseState& s, bool keys, const char* format, int line) {
    JCObjectStack& stack = s.objectStack;
    if (stack.index <= stack.count - 4 && (!keys || stack.index <= stack.keysCount - 4)) return true;
    bool ok = true;
    if (stack.index > stack.count - 4) {
        ok = jk_objectStack_resize(stack, std::max<std::size_t>(static_cast<std::size_t>(stack.count) + 128,
                                                                static_cast<std::size_t>(stack.count) * 2));
    }
    if (ok && keys && stack.index > stack.keysCount - 4) {
        ok = jk_objectStack_resizeKeys(stack, std::max<std::size_t>(static_cast<std::size_t>(stack.keysCount) + 128,
                                                                    static_cast<std::size_t>(stack.keysCount) * 2));
    }
    if (!ok) {
        jk_error(s, pf::stringWithFormat(format, static_cast<std::size_t>(stack.count - 4), JCSourceFile,
                                         static_cast<long>(line)));
    }
    return ok;
}

// Hands a finished container to its parent: the reference of the nested container it becomes.
static uint32_t jk_pushChild(JCParseState& s, Id container) {
    if (!container) return JCRefNone;
    if (s.children.size() >= JCRefLimit - JCRefChild) return JCRefNone;
    s.children.push_back(std::move(container));
    return JCRefChild + static_cast<uint32_t>(s.children.size() - 1);
}

// Makes the container of the entries read since `start` (and the nested containers since `childStart`), hands
// it to its parent and returns its reference.
static uint32_t jk_finishContainer(JCParseState& s, bool object, uint32_t start, std::size_t childStart,
                                   bool hasAtoms) {
    JCObjectStack& stack = s.objectStack;
    JCReadContainer read;
    read.document = &s.document;
    read.refs = stack.objects + start;
    if (object) {
        read.keyRefs = stack.keys + start;
        read.keyHashes = stack.cfHashes + start;
    }
    read.count = stack.index - start;
    read.children = s.children.data() + childStart;
    read.childCount = static_cast<uint32_t>(s.children.size() - childStart);
    read.childBase = static_cast<uint32_t>(childStart);
    read.hasAtoms = hasAtoms;
    read.isMutable = s.mutableCollections;
    Id container = object ? s.makeDictionary(read) : s.makeArray(read);
    jk_releaseSince(s, start, childStart);
    return jk_pushChild(s, std::move(container));
}

static uint32_t jk_parse_array(JCParseState& s) {
    JCObjectStack& stack = s.objectStack;
    const uint32_t start = stack.index;
    const std::size_t childStart = s.children.size();
    bool allowValue = true, allowComma = false, allowClose = true;
    bool hasAtoms = false;
    while (s.atIndex < s.inputLength) {
        if (!jk_growObjectStackIfNeeded(
                s, false, "Internal error: [array] objectsIndex > %zu, resize failed? %@ line %#ld", __LINE__))
            break;
        if (!jk_nextToken(s)) break;
        const uint32_t type = s.token.type;
        if (jk_beginsValue(type)) {
            if (!allowValue) {
                jk_error(s, "Unexpected value.");
                break;
            }
            const uint32_t ref = json_parse_it(s);
            if (ref == JCRefNone) {
                internalError(s, "Internal error: Object == NULL", __LINE__);
                break;
            }
            hasAtoms |= jk_refIsAtom(ref);
            stack.objects[stack.index++] = ref;
            allowValue = false, allowComma = true, allowClose = true;
        } else if (type == JCTokenTypeArrayEnd) {
            if (!allowClose) {
                jk_error(s, "Unexpected ']'.");
                break;
            }
            return jk_finishContainer(s, false, start, childStart, hasAtoms);
        } else if (type == JCTokenTypeComma) {
            if (!allowComma) {
                jk_error(s, "Unexpected ','.");
                break;
            }
            allowValue = true, allowComma = false, allowClose = false;
        } else {
            jk_expectedError(s, allowValue, allowComma, allowClose, "a value", "a ']'");
            break;
        }
    }
    jk_releaseSince(s, start, childStart);
    return JCRefNone;
}

static uint32_t jk_parse_dictionary(JCParseState& s) {
    JCObjectStack& stack = s.objectStack;
    const uint32_t start = stack.index;
    const std::size_t childStart = s.children.size();
    bool allowKey = true, allowComma = false, allowClose = true;
    bool hasAtoms = false;
    while (s.atIndex < s.inputLength) {
        if (!jk_growObjectStackIfNeeded(
                s, true, "Internal error: [dictionary] objectsIndex > %zu, resize failed? %@ line #%ld", __LINE__))
            break;
        if (!jk_nextToken(s)) break;
        const uint32_t type = s.token.type;
        if (type == JCTokenTypeObjectEnd) {
            if (!allowClose) {
                jk_error(s, "Unexpected '}'.");
                break;
            }
            return jk_finishContainer(s, true, start, childStart, hasAtoms);
        }
        if (type == JCTokenTypeComma) {
            if (!allowComma) {
                jk_error(s, "Unexpected ','.");
                break;
            }
            allowKey = true, allowComma = false, allowClose = false;
            continue;
        }
        if (type != JCTokenTypeString) {
            jk_expectedError(s, allowKey, allowComma, allowClose, "a \"STRING\"", "a '}'");
            break;
        }
        if (!allowKey) {
            jk_error(s, "Unexpected string.");
            break;
        }
        const uint32_t key = json_parse_it(s);
        if (key == JCRefNone) {
            internalError(s, "Internal error: Key == NULL.", __LINE__);
            break;
        }
        // The platform hash of the key, computed once for each key the cache holds.
        uint32_t keyHash;
        JCTokenCacheItem* slot = s.token.value.cacheItem;
        if (slot != nullptr && slot->cfHash != 0) {
            keyHash = slot->cfHash;
        } else {
            keyHash = static_cast<uint32_t>(
                pf::String::hashOfUtf8({reinterpret_cast<const char*>(s.token.value.ptr), s.token.value.length}));
            if (slot != nullptr) slot->cfHash = keyHash;
        }
        hasAtoms |= jk_refIsAtom(key);

        if (!jk_nextToken(s)) break;
        if (s.token.type != JCTokenTypeSeparator) {
            jk_error(s, "Expected ':'.");
            break;
        }
        if (!jk_nextToken(s)) break;
        if (!jk_beginsValue(s.token.type)) {
            jk_expectedError(s, allowKey, allowComma, allowClose, "a value", "a '}'");
            break;
        }
        const uint32_t object = json_parse_it(s);
        if (object == JCRefNone) {
            internalError(s, "Internal error: Object == NULL.", __LINE__);
            break;
        }
        hasAtoms |= jk_refIsAtom(object);
        stack.keys[stack.index] = key;
        stack.cfHashes[stack.index] = keyHash;
        stack.objects[stack.index++] = object;
        allowKey = false, allowComma = true, allowClose = true;
    }
    jk_releaseSince(s, start, childStart);
    return JCRefNone;
}

static uint32_t json_parse_it(JCParseState& s) {
    s.token.value.cacheItem = nullptr;
    switch (s.token.type) {
    case JCTokenTypeNumber:
    case JCTokenTypeString:
        return jk_cachedObjects(s);
    case JCTokenTypeArrayBegin:
    case JCTokenTypeObjectBegin: {
        if (s.depth >= JCMaxNestingDepth) {
            jk_error(s, pf::stringWithFormat("Nesting depth exceeds the maximum of %u.", JCMaxNestingDepth));
            return JCRefNone;
        }
        s.depth++;
        uint32_t container = JCRefNone;
        try {
            container = s.token.type == JCTokenTypeArrayBegin ? jk_parse_array(s) : jk_parse_dictionary(s);
        } catch (const std::bad_alloc&) {
            container = JCRefNone; // reported by the caller as a missing object
        }
        s.depth--;
        return container;
    }
    case JCTokenTypeTrue:
        return JCRefTrue;
    case JCTokenTypeFalse:
        return JCRefFalse;
    case JCTokenTypeNull:
        return JCRefNull;
    default:
        internalError(s, "Internal error: Unknown token type. %@ line #%ld", __LINE__);
        return JCRefNone;
    }
}

// ---- The fast reader ----
//
// Reads a well-formed document in one loop with the read position in a register. Whatever it does not expect
// (any error, a comment, a line break the options count, a string or number it does not read itself and the
// scanners refuse) ends it with JCRefNone; the token reader above then reads the document again from its first
// token, so that every error keeps its message, offset and line.

namespace {

struct FastFrame {
    uint32_t start;      // object stack fill at the container's start
    uint32_t childStart; // nested containers read before it
    uint32_t key;        // an object's key whose value is being read
    uint32_t keyHash;
    uint32_t keyIndex; // keys of the object read so far
    bool object;
    bool hasAtoms;
};

// The key read at one position of an object at one depth. Objects of a list mostly have the same keys in the
// same order, so the key at that position of the next object is first compared with it, which spares hashing
// and the cache for it. Only keys without escapes are remembered: their bytes contain no quotation mark or
// backslash, so equal bytes followed by a quotation mark are that very key.
struct KeyMemo {
    const uint8_t* bytes;
    uint32_t length; // 0 for none
    uint32_t atom;
    uint32_t cfHash;
};
constexpr uint32_t kMemoDepths = 8;
constexpr uint32_t kMemoKeys = 32;

inline bool sameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
    if (n >= 8) {
        uint64_t x, y;
        for (uint32_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return false;
        }
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        return x == y;
    }
    if (n >= 4) {
        uint32_t x0, y0, x1, y1;
        std::memcpy(&x0, a, 4);
        std::memcpy(&y0, b, 4);
        std::memcpy(&x1, a + n - 4, 4);
        std::memcpy(&y1, b + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    for (uint32_t i = 0; i < n; i++)
        if (a[i] != b[i]) return false;
    return true;
}

inline bool isDigit(uint8_t c) {
    return static_cast<uint8_t>(c - '0') < 10;
}

inline const uint8_t* skipBlanks(const uint8_t* p, const uint8_t* end) {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        p++;
    return p;
}

// A string without escapes, control bytes or ill-formed UTF-8, at its opening quotation mark: fills the
// token's value and returns the byte after the closing quotation mark; null for any other string.
inline const uint8_t* fastString(JCParseState& s, const uint8_t* p, const uint8_t* end) {
    const uint8_t* q = p + 1;
    for (;;) {
        q = jk_skipPlainStringBytes(q, end);
        if (q >= end) return nullptr;
        const uint8_t c = *q;
        if (c == '"') break;
        if (c < 0x80) return nullptr; // an escape or a control byte
        const uint8_t* next = nullptr;
        uint32_t codePoint = 0;
        if (ConvertSingleCodePointInUTF8(q, end, &next, &codePoint) != JCUTF8WellFormed) return nullptr;
        q = next;
    }
    JCTokenValue& v = s.token.value;
    v.ptr = p + 1;
    v.length = static_cast<uint32_t>(q - p - 1);
    v.type = JCValueTypeString;
    v.hash = jk_hashBytes(v.ptr, v.length);
    return q + 1;
}

// Whether the eight bytes at p are all decimal digits, and their value.
inline bool eightDigits(const uint8_t* p, uint64_t& value) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (((word & 0xF0F0F0F0F0F0F0F0ull) | (((word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) !=
        0x3333333333333333ull)
        return false;
    // Pairs, then groups of four, then all eight (the first digit is the lowest byte).
    word = (word & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    word = (word & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    value = (word & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
    return true;
}

// Reads decimal digits into v (which may wrap past 19 digits; callers count them).
inline const uint8_t* readDigits(const uint8_t* q, const uint8_t* end, uint64_t& v) {
    uint64_t eight;
    while (end - q >= 8 && eightDigits(q, eight)) {
        v = v * 100000000 + eight;
        q += 8;
    }
    while (q < end && isDigit(*q)) {
        v = v * 10 + static_cast<uint64_t>(*q - '0');
        q++;
    }
    return q;
}

// Powers of ten that doubles hold exactly.
constexpr double kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number whose value needs no more than one exact multiplication or division: an integer of up to 19 digits
// other than -0, or a fraction and exponent whose digits fit 2^53 with a power of ten up to 22. Fills the
// token's value and returns the byte after it; null for any other number (the full scanner's, which converts
// the same text to the same value).
inline const uint8_t* fastNumber(JCParseState& s, const uint8_t* p, const uint8_t* end) {
    const uint8_t* q = p;
    const bool negative = *q == '-';
    if (negative) q++;
    const uint8_t* const digits = q;
    uint64_t v = 0;
    q = readDigits(q, end, v);
    const std::size_t n = static_cast<std::size_t>(q - digits);
    if (n == 0 || n > 19 || q >= end) return nullptr;
    if (*digits == '0' && n > 1) return nullptr; // a zero followed by another number
    JCTokenValue& value = s.token.value;
    if (*q == '.' || *q == 'e' || *q == 'E') {
        int exponent = 0;
        std::size_t significant = n;
        if (*q == '.') {
            const uint8_t* const fraction = ++q;
            q = readDigits(q, end, v);
            const std::size_t f = static_cast<std::size_t>(q - fraction);
            if (f == 0) return nullptr;
            significant += f;
            exponent = -static_cast<int>(f);
        }
        if (q < end && (*q == 'e' || *q == 'E')) {
            q++;
            bool negativeExponent = false;
            if (q < end && (*q == '+' || *q == '-')) negativeExponent = *q++ == '-';
            const uint8_t* const exponentDigits = q;
            int e = 0;
            while (q < end && isDigit(*q) && q - exponentDigits < 4) {
                e = e * 10 + (*q - '0');
                q++;
            }
            if (q == exponentDigits || (q < end && isDigit(*q))) return nullptr;
            exponent += negativeExponent ? -e : e;
        }
        if (q >= end) return nullptr;
        double d;
        if (significant <= 19 && v <= (1ull << 53) && exponent >= -22 && exponent <= 22) {
            d = static_cast<double>(v);
            d = exponent < 0 ? d / kExactPowersOfTen[-exponent] : d * kExactPowersOfTen[exponent];
            if (negative) d = -d;
        } else {
            // The text is a well-formed number: convert it directly (out of range goes to the full scanner for
            // its message).
            auto result = std::from_chars(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(q), d);
            if (result.ec != std::errc() || result.ptr != reinterpret_cast<const char*>(q)) return nullptr;
        }
        value.type = JCValueTypeDouble;
        value.number.doubleValue = d;
    } else if (negative) {
        if (v == 0 || v > static_cast<uint64_t>(LLONG_MAX)) return nullptr; // -0 and the edge of the range
        value.type = JCValueTypeLongLong;
        value.number.longLongValue = -static_cast<long long>(v);
    } else {
        value.type = JCValueTypeUnsignedLongLong;
        value.number.unsignedLongLongValue = v;
    }
    value.ptr = reinterpret_cast<const uint8_t*>(&value.number);
    value.length = sizeof value.number;
    value.hash = jk_numberHash(value.type, value.number.unsignedLongLongValue);
    return q;
}

} // namespace

static uint32_t jk_fastParse(JCParseState& s) {
    const uint8_t* const input = s.inputPtr;
    const uint8_t* const end = input + s.inputLength;
    const uint8_t* p = s.token.tokenPtr; // the document's first token, '{' or '['
    JCObjectStack& stack = s.objectStack;
    FastFrame frames[JCMaxNestingDepth];
    KeyMemo memos[kMemoDepths * kMemoKeys];
    uint32_t memoRowsReady = 0; // a bit for each depth whose memos have been cleared in this parse
    uint32_t depth = 0;
    uint32_t ref = JCRefNone;

    // The full scanners, for the tokens the quick ones leave to them.
    auto scanString = [&](const uint8_t* at) -> const uint8_t* {
        if (const uint8_t* next = fastString(s, at, end)) return next;
        s.atIndex = static_cast<uint32_t>(at - input);
        return jk_parse_string(s) ? input + s.atIndex : nullptr;
    };
    auto scanNumber = [&](const uint8_t* at) -> const uint8_t* {
        if (const uint8_t* next = fastNumber(s, at, end)) return next;
        s.atIndex = static_cast<uint32_t>(at - input);
        return jk_parse_number(s) ? input + s.atIndex : nullptr;
    };

open:
    if (depth >= JCMaxNestingDepth) return JCRefNone;
    frames[depth] = FastFrame{stack.index, static_cast<uint32_t>(s.children.size()), 0, 0, 0, *p == '{', false};
    if (depth < kMemoDepths && (memoRowsReady & (1u << depth)) == 0) {
        std::memset(static_cast<void*>(&memos[depth * kMemoKeys]), 0, sizeof(KeyMemo) * kMemoKeys);
        memoRowsReady |= 1u << depth;
    }
    depth++;
    p = skipBlanks(p + 1, end);
    if (p >= end) return JCRefNone;
    if (frames[depth - 1].object) {
        if (*p == '}') goto close;
        goto key;
    }
    if (*p == ']') goto close;
    goto value;

key : {
    if (*p != '"') return JCRefNone;
    FastFrame& frame = frames[depth - 1];
    const uint32_t position = frame.keyIndex++;
    KeyMemo* memo = depth <= kMemoDepths && position < kMemoKeys ? &memos[(depth - 1) * kMemoKeys + position] : nullptr;
    uint32_t keyRef, keyHash;
    if (memo != nullptr && memo->length != 0 && static_cast<std::size_t>(end - p) > memo->length + 2 &&
        p[memo->length + 1] == '"' && sameBytes(p + 1, memo->bytes, memo->length)) {
        keyRef = memo->atom;
        keyHash = memo->cfHash;
        p += memo->length + 2;
    } else {
        const uint8_t* next = fastString(s, p, end);
        const bool plain = next != nullptr;
        if (!plain) {
            s.atIndex = static_cast<uint32_t>(p - input);
            next = jk_parse_string(s) ? input + s.atIndex : nullptr;
        }
        if (next == nullptr) return JCRefNone;
        p = next;
        s.token.value.cacheItem = nullptr;
        keyRef = jk_cachedValue(s);
        if (keyRef == JCRefNone) return JCRefNone;
        JCTokenCacheItem* slot = s.token.value.cacheItem;
        if (slot != nullptr && slot->cfHash != 0) {
            keyHash = slot->cfHash;
        } else {
            keyHash = static_cast<uint32_t>(
                pf::String::hashOfUtf8({reinterpret_cast<const char*>(s.token.value.ptr), s.token.value.length}));
            if (slot != nullptr) slot->cfHash = keyHash;
        }
        if (memo != nullptr && plain && jk_refIsAtom(keyRef)) {
            // The memo's later matches read this entry from more places.
            s.document->share(keyRef);
            *memo = KeyMemo{s.document->atom(keyRef).bytes(), s.document->atom(keyRef).length, keyRef, keyHash};
        }
    }
    frame.key = keyRef;
    frame.keyHash = keyHash;
    frame.hasAtoms |= jk_refIsAtom(keyRef);
    p = skipBlanks(p, end);
    if (p >= end || *p != ':') return JCRefNone;
    p = skipBlanks(p + 1, end);
    if (p >= end) return JCRefNone;
}

value:
    switch (*p) {
    case '"':
        p = scanString(p);
        if (p == nullptr) return JCRefNone;
        s.token.value.cacheItem = nullptr;
        ref = jk_cachedValue(s);
        break;
    case '{':
    case '[':
        goto open;
    case 't':
        if (end - p <= 4 || std::memcmp(p, "true", 4) != 0) return JCRefNone;
        p += 4;
        ref = JCRefTrue;
        break;
    case 'f':
        if (end - p <= 5 || std::memcmp(p, "false", 5) != 0) return JCRefNone;
        p += 5;
        ref = JCRefFalse;
        break;
    case 'n':
        if (end - p <= 4 || std::memcmp(p, "null", 4) != 0) return JCRefNone;
        p += 4;
        ref = JCRefNull;
        break;
    default:
        if (*p != '-' && !isDigit(*p)) return JCRefNone;
        p = scanNumber(p);
        if (p == nullptr) return JCRefNone;
        s.token.value.cacheItem = nullptr;
        ref = jk_cachedValue(s);
        break;
    }

stored : {
    if (ref == JCRefNone) return JCRefNone;
    FastFrame& frame = frames[depth - 1];
    if (stack.index > stack.count - 4 || (frame.object && stack.index > stack.keysCount - 4)) {
        if (!jk_growObjectStackIfNeeded(s, frame.object,
                                        "Internal error: objectsIndex > %zu, resize failed? %@ line #%ld", __LINE__))
            return JCRefNone;
    }
    frame.hasAtoms |= jk_refIsAtom(ref);
    if (frame.object) {
        stack.keys[stack.index] = frame.key;
        stack.cfHashes[stack.index] = frame.keyHash;
    }
    stack.objects[stack.index++] = ref;
    p = skipBlanks(p, end);
    if (p >= end) return JCRefNone;
    if (*p == ',') {
        p = skipBlanks(p + 1, end);
        if (p >= end) return JCRefNone;
        if (frame.object) goto key;
        goto value;
    }
    if (*p != (frame.object ? '}' : ']')) return JCRefNone;
}

close : {
    const FastFrame frame = frames[--depth];
    p++;
    ref = jk_finishContainer(s, frame.object, frame.start, frame.childStart, frame.hasAtoms);
    if (depth != 0) goto stored;
    // Text after the document is an error that reports its line, which this reader does not count: the token
    // reader reads such a document again.
    const uint8_t* const after = skipBlanks(p, end);
    if (after < end && (s.parseOptionFlags & JCParseOptionAllowTrailingText) == 0) return JCRefNone;
    s.atIndex = static_cast<uint32_t>(p - input);
    return ref;
}
}

// ---- One parse ----

Id _JCParseUTF8String(JCParseState& s, bool mutableCollections, const uint8_t* bytes, std::size_t length) {
    JC_CHECK(s, (s.cache.items != nullptr) && (s.cache.prng_lfsr != 0U));
    s.inputPtr = bytes;
    s.inputLength = static_cast<uint32_t>(length);
    s.atIndex = 0;
    s.lineNumber = 1;
    s.lineStartIndex = 0;
    s.prev_atIndex = 0;
    s.prev_lineNumber = 1;
    s.prev_lineStartIndex = 0;
    s.hasError = false;
    s.errorMessage.clear();
    s.mutableCollections = mutableCollections;
    s.depth = 0;
    s.token = JCParseToken{.tokenPtr = nullptr,
                           .tokenLength = 0,
                           .type = JCTokenTypeInvalid,
                           .value = {},
                           .tokenBuffer = s.token.tokenBuffer};
    if (++s.parseSerial < JCFirstParseSerial) s.parseSerial = JCFirstParseSerial;
    s.cache.filled.clear();
    s.children.clear();

    uint8_t stackTokenBuffer[kStackTokenBuffer];
    uint32_t stackObjects[kStackObjects];
    uint32_t stackKeys[kStackObjects];
    uint32_t stackHashes[kStackObjects];
    jk_managedBuffer_setToStackBuffer(s.token.tokenBuffer, stackTokenBuffer, sizeof stackTokenBuffer);
    jk_objectStack_setToStackBuffer(s.objectStack, stackObjects, stackKeys, stackHashes, kStackObjects);
    // Scratch memory is given back however the parse ends (a failed precondition check raises).
    struct Cleanup {
        JCParseState& s;
        ~Cleanup() {
            if (s.document) jk_cacheObjectsOfParse(s);
            s.cache.filled.clear();
            if (s.cache.filled.capacity() > 4 * JCTokenCacheSlots) s.cache.filled.shrink_to_fit();
            jk_managedBuffer_release(s.token.tokenBuffer);
            jk_objectStack_release(s.objectStack);
            s.children.clear();
            if (s.children.capacity() > 4096) s.children.shrink_to_fit();
            s.document.reset();
            s.inputPtr = nullptr;
            s.inputLength = 0;
            s.mutableCollections = false;
            s.token.value = JCTokenValue{};
        }
    } cleanup{s};

    Id result;
    if (length > UINT32_MAX) {
        // Offsets are 32-bit: refuse input they cannot address rather than read only its beginning.
        jk_error(s, "The input is too long to parse.");
    } else if (s.atIndex >= s.inputLength || !jk_parse_next_token(s)) {
        if (s.atIndex == s.inputLength) jk_error(s, "Reached the end of the buffer.");
        jk_error(s, "Unable to parse JSON.");
    } else if (s.token.type != JCTokenTypeArrayBegin && s.token.type != JCTokenTypeObjectBegin) {
        jk_error(s, "Expected either '[' or '{'.");
    } else {
        try {
            s.document = std::make_shared<JCDocument>();
        } catch (const std::bad_alloc&) {
            s.document.reset();
        }
        uint32_t ref = JCRefNone;
        if (s.document && (s.parseOptionFlags & (JCParseOptionAllowComments | JCParseOptionUnicodeLineBreaks)) == 0) {
            // The common case first; anything it does not take is read again by the token reader.
            const uint32_t atIndex = s.atIndex, lineNumber = s.lineNumber, lineStartIndex = s.lineStartIndex;
            const JCParseToken first = s.token;
            try {
                ref = jk_fastParse(s);
            } catch (const std::bad_alloc&) {
                ref = JCRefNone;
            }
            if (ref == JCRefNone) {
                s.hasError = false;
                s.errorMessage.clear();
                s.atIndex = atIndex;
                s.lineNumber = lineNumber;
                s.lineStartIndex = lineStartIndex;
                s.token.tokenPtr = first.tokenPtr;
                s.token.tokenLength = first.tokenLength;
                s.token.type = first.type;
                s.objectStack.index = 0;
                s.children.clear();
                // The slots the abandoned reading filled go back to what they held before it.
                for (const uint32_t i : s.cache.filled) {
                    JCTokenCacheProbe& probe = s.cache.probes[i];
                    if (probe.tag != s.parseSerial) continue;
                    if (s.cache.items[i].object) {
                        probe.tag = JCCacheHoldsObject;
                    } else {
                        s.cache.items[i] = JCTokenCacheItem{};
                        probe = JCTokenCacheProbe{};
                    }
                }
                s.cache.filled.clear();
                try {
                    s.document = std::make_shared<JCDocument>();
                } catch (const std::bad_alloc&) {
                    s.document.reset();
                }
            }
        }
        if (s.document && ref == JCRefNone) ref = json_parse_it(s);
        if (ref != JCRefNone) result = std::move(s.children[ref - JCRefChild]);
        if (!result) {
            if (s.atIndex == s.inputLength) jk_error(s, "Reached the end of the buffer.");
            jk_error(s, "Unable to parse JSON.");
        } else if (s.atIndex < s.inputLength) {
            jk_parse_skip_whitespace(s);
            if (s.atIndex < s.inputLength && (s.parseOptionFlags & JCParseOptionAllowTrailingText) == 0) {
                jk_error(s, "A valid JSON object was parsed but there were additional non-white-space characters "
                            "remaining.");
                result.reset();
            }
        }
    }
    // (The cache takes the objects of this parse's values as the scratch memory is given back.)
    return result;
}

} // namespace jc
