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
#include "codecs/json/JCValueCache.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace jc {

namespace {

// Scratch for an ordinary parse lives in the frame of _JCParseUTF8String: three arrays of 1024
// four-byte entries (12288 bytes) plus the 2048-byte token buffer, 14336 bytes in all. Raising
// either number enlarges that frame.
constexpr uint32_t kStackObjects = 1024;
constexpr uint32_t kStackTokenBuffer = 2048;
constexpr uint32_t kTokenBufferGranularity = 4096;
constexpr uint32_t kObjectStackGranularity = 2048;

const char* const kUnexpectedToken =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";

void internalError(JCParseState& s, const char* format, int line) {
    jk_error(s, pf::stringWithFormat(format, JCSourceFile, static_cast<long>(line)));
}

// The condition is evaluated only while checksPreconditions is set, so it must not have side
// effects the parse depends on.
#define JC_CHECK(s, condition)                                                                                         \
    do {                                                                                                               \
        if ((s).checksPreconditions && !(condition))                                                                   \
            JCPreconditionFailed(#condition, __func__, JCSourceFile, __LINE__);                                        \
    } while (0)

} // namespace

// The first error of a parse wins and later calls are ignored. Callers rely on this: the innermost
// function records the exact reason, and each level above it may add a more general message that
// takes effect only if nothing was recorded before. The stored position is the read index at the
// time of the call, which for a structural token already taken is one past that token.
void jk_error(JCParseState& s, std::string message) {
    if (s.hasError) return;
    s.hasError = true;
    s.errorMessage = std::move(message);
    s.errorAtIndex = s.atIndex;
    s.errorLineNumber = s.lineNumber;
}

// ---- Object stack ----

static void jk_objectStack_release(JCObjectStack& stack) {
    // The values and the keys carry separate flags because they grow separately: after a long
    // array the values may be on the heap while the keys still sit in the caller's frame. The key
    // hashes have no flags of their own and follow the keys.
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
    // Bits outside the location and ownership masks survive, and so does the rounding granularity
    // set by jk_parseState_init, which lets the same stack be set up again for the next parse.
    stack.flags &= ~(JCObjectStackLocationMask | JCObjectStackMustFree);
    stack.keyFlags &= ~(JCObjectStackLocationMask | JCObjectStackMustFree);
}

static void jk_objectStack_setToStackBuffer(JCObjectStack& stack, uint32_t* objects, uint32_t* keys, uint32_t* cfHashes,
                                            uint32_t count) {
    // Heap arrays still held must be freed before their pointers are overwritten, or they would
    // leak. All three new arrays must have room for `count` entries and outlive their use through
    // the stack.
    jk_objectStack_release(stack);
    stack.objects = objects;
    stack.keys = keys;
    stack.cfHashes = cfHashes;
    stack.count = count;
    stack.keysCount = count;
    stack.index = 0;
    stack.flags = (stack.flags & ~(JCObjectStackLocationMask | JCObjectStackMustFree)) | JCObjectStackOnStack;
    // Neither set is owned here, so a later release just forgets the pointers.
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
    // The upper limit also makes the narrowing of `rounded` to 32 bits below lossless. A refused
    // size leaves the stack as it was.
    if (rounded == 0 || rounded > UINT32_MAX / sizeof(Id)) return false;
    // Capacity never shrinks here, so an index that was valid before the call is still valid after
    // it, though pointers into the old array are not.
    if (rounded <= stack.count) return true;
    uint32_t* objects = jk_growRefs(stack.objects, stack.count, rounded);
    if (objects == nullptr) return false;
    // On the first growth the old array belongs to the parse function's frame and must not be
    // deleted; the flag is set only for arrays allocated here.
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
    // One of the two allocations may have succeeded. Deleting a null pointer does nothing, so both
    // are dropped and the old pair stays in use, still matched in size.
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
    // The seed must not be zero: a linear feedback shift register that holds 0 stays at 0, and the
    // precondition checks of the parse demand a non-zero value.
    s.cache.prng_lfsr = 1;
    s.cache.items = new (std::nothrow) JCTokenCacheItem[JCTokenCacheSlots];
    s.cache.probes = new (std::nothrow) JCTokenCacheProbe[JCTokenCacheSlots];
    // The trailing parentheses zero the ages; without them the bytes would be indeterminate.
    s.cache.age = new (std::nothrow) uint8_t[JCTokenCacheSlots]();
    try {
        // The reservation merely saves later reallocations, so its failure is ignored, while the
        // three arrays are required.
        s.cache.filled.reserve(JCTokenCacheSlots);
    } catch (const std::bad_alloc&) {
    }
    // Allocation is all or nothing. After a false return the pointers are null although
    // cache.count is still set, which is why jk_clearCache tests items rather than the count.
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
        // Overwriting the item drops the object it held. Item, probe and age describe the same
        // slot by index and have to be reset together.
        s.cache.items[i] = JCTokenCacheItem{};
        s.cache.probes[i] = JCTokenCacheProbe{};
        s.cache.age[i] = 0;
    }
    s.cache.filled.clear();
}

void jk_parseState_release(JCParseState& s) {
    jk_managedBuffer_release(s.token.tokenBuffer);
    jk_objectStack_release(s.objectStack);
    // The slots are emptied while the arrays still exist. Nulling the pointers afterwards turns a
    // later jk_clearCache into a no-op.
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
    // The caller guarantees that p lies before the end of the input, since *p is read unchecked;
    // the bytes after it are tested against the end first.
    const uint8_t* end = s.inputPtr + s.inputLength;
    const uint8_t c = *p;
    if (c == '\n') return 1;
    // A carriage return followed by a line feed is one break of length 2. Counting them apart
    // would advance the line number twice.
    if (c == '\r') return (p + 1 < end && p[1] == '\n') ? 2 : 1;
    if ((s.parseOptionFlags & JCParseOptionUnicodeLineBreaks) != 0) {
        // These are the UTF-8 forms of U+2028 and U+2029 (E2 80 A8 and E2 80 A9), followed by
        // U+0085 (C2 85). They count as white space only with the option set; otherwise the token
        // reader rejects them between tokens.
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
    // The line start is the offset just past the break, so a column can be worked out as an offset
    // minus lineStartIndex.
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
        // A slash that opens no comment, or any slash when comments are not allowed, ends the
        // skipping and is left for the token reader to refuse.
        if (c == '/' && comments && p + 1 < end) {
            if (p[1] == '*') {
                p += 2;
                while (p < end) {
                    if (*p == '*' && p + 1 < end && p[1] == '/') {
                        p += 2;
                        break;
                    }
                    // Breaks inside a block comment are counted too, otherwise the line numbers of
                    // later errors would be too low.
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
    // The position before any white space is kept, so prev_atIndex is where the previous token
    // ended, not where this one starts.
    s.prev_atIndex = s.atIndex;
    s.prev_lineNumber = s.lineNumber;
    s.prev_lineStartIndex = s.lineStartIndex;

    // Most tokens follow the previous one directly: skip only when something to skip may be there.
    if (s.atIndex >= s.inputLength || s.inputPtr[s.atIndex] <= ' ' || s.inputPtr[s.atIndex] == '/' ||
        s.inputPtr[s.atIndex] >= 0xC2)
        jk_parse_skip_whitespace(s);
    // Input that ends in white space arrives here, and the read index then equals the input
    // length.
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
        // Strings and numbers return at once, past the assignments at the end of this function:
        // their readers have to fill in the token and advance the read index themselves.
        if (jk_parse_string(s)) return true;
        // An error recorded inside jk_parse_string stands; this text is used when there was none.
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
        // At least one byte must follow the word, as it does in a complete document, where a
        // bracket or brace still has to close. In "[true" just 4 bytes remain, so the word is not
        // accepted. What follows is not examined here: in "[truefalse]" the second word is read as
        // a token of its own and the array reader reports an unexpected value.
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
    // The read index has not moved yet, so the reported position is that of the offending byte
    // itself.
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
        type[static_cast<uint8_t>('{')] = JCTokenTypeObjectBegin;
        type[static_cast<uint8_t>('}')] = JCTokenTypeObjectEnd;
        type[static_cast<uint8_t>('[')] = JCTokenTypeArrayBegin;
        type[static_cast<uint8_t>(']')] = JCTokenTypeArrayEnd;
        type[static_cast<uint8_t>(':')] = JCTokenTypeSeparator;
        type[static_cast<uint8_t>(',')] = JCTokenTypeComma;
    }
};
constexpr StructuralTokens kStructuralTokens;

// jk_parse_next_token, with the commonest case (a structural byte directly after the previous token) read here.
static inline bool jk_nextToken(JCParseState& s) {
    if (s.atIndex < s.inputLength) {
        const uint8_t* p = s.inputPtr + s.atIndex;
        // The test needs the six structural token types to be non-zero, since 0 stands for "not
        // structural". White space, strings, numbers and words all yield 0 and go to the full
        // reader, which saves the prev_ fields itself.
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
        // A slot listed twice is handled once, because the first pass replaces its tag. A slot
        // that no longer carries this parse's serial is left alone.
        if (probe.tag != s.parseSerial) continue;
        JCTokenCacheItem& item = s.cache.items[i];
        // This runs from a destructor, where an escaping exception would end the program. When
        // memory runs out the slot is merely emptied, and the parse result is not affected.
        try {
            if (!item.object) {
                // The atom belongs to the document of this parse, so the objects have to be made
                // before s.document is reset.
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

// Entries and nested containers are both used as stacks shared by all nesting levels. Each level
// notes the two heights when it begins and returns to them here, whether it finished or failed.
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
    // The token text is copied out by length, since it points into the input, which is not
    // null-terminated at the token's end. For "[1 :" a comma and a close are allowed, which gives
    // "Expected a comma or a ']', not ':'".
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
bool jk_growObjectStackIfNeeded(JCParseState& s, bool keys, const char* format, int line) {
    JCObjectStack& stack = s.objectStack;
    // Four value entries are kept in reserve: with room for 1024, index 1020 still passes, and
    // index 1021 asks for max(1152, 2048) = 2048. The subtraction is unsigned, so the capacity
    // must never be below 4; the arrays set up at the start of a parse see to that.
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
    // References are JCRefChild plus an index. Refusing at this size keeps the highest one at
    // JCRefLimit - 1.
    if (s.children.size() >= JCRefLimit - JCRefChild) return JCRefNone;
    s.children.push_back(std::move(container));
    return JCRefChild + static_cast<uint32_t>(s.children.size() - 1);
}

// Makes the container of the entries read since `start` (and the nested containers since `childStart`), hands
// it to its parent and returns its reference.
uint32_t jk_finishContainer(JCParseState& s, bool object, uint32_t start, std::size_t childStart, bool hasAtoms) {
    JCObjectStack& stack = s.objectStack;
    JCReadContainer read;
    read.document = &s.document;
    read.refs = stack.objects + start;
    if (object) {
        read.keyRefs = stack.keys + start;
        read.keyHashes = stack.cfHashes + start;
    }
    read.count = stack.index - start;
    // References to nested containers count from the bottom of the shared list, while this pointer
    // starts at childStart; childBase makes up the difference. With childStart 3, the first nested
    // container has the reference JCRefChild + 3 and is found at children[3 - 3].
    read.children = s.children.data() + childStart;
    read.childCount = static_cast<uint32_t>(s.children.size() - childStart);
    read.childBase = static_cast<uint32_t>(childStart);
    read.hasAtoms = hasAtoms;
    read.isMutable = s.mutableCollections;
    Id container = object ? s.makeDictionary(read) : s.makeArray(read);
    // The order matters. The factory reads the entries and nested containers in place, so they go
    // only after it returns; the new container is pushed after that and so takes position
    // childStart in its parent's range.
    jk_releaseSince(s, start, childStart);
    return jk_pushChild(s, std::move(container));
}

static uint32_t jk_parse_array(JCParseState& s) {
    JCObjectStack& stack = s.objectStack;
    const uint32_t start = stack.index;
    const std::size_t childStart = s.children.size();
    // These flags are the grammar of the array. At the start a value or the close may come, after
    // a value a comma or the close, and after a comma nothing but a value. So "[]" is accepted,
    // while "[1,]" fails with "Unexpected ']'." and "[,1]" with "Unexpected ','.".
    bool allowValue = true, allowComma = false, allowClose = true;
    bool hasAtoms = false;
    // The loop also ends, without an error of its own, when the input stops right after a token.
    // For the input "[" the parse function then reports that the end of the buffer was reached.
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
                // A nested failure usually has its reason recorded already, and this call then
                // changes nothing. It shows when there was none, as when memory ran out or the
                // factory returned no container.
                internalError(s, "Internal error: Object == NULL", __LINE__);
                break;
            }
            hasAtoms |= jk_refIsAtom(ref);
            // A nested container uses the entries from this index upwards and puts the index back
            // when it is done, so the slot is free again here. The array may have moved meanwhile,
            // hence the access through the stack instead of a saved pointer.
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
    // The same scheme as for arrays, applied to whole members: a key, its colon and its value are
    // read in a single pass of the loop, and the flags change after the complete pair or after a
    // comma.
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
        // The slot must be taken now: reading the member's value clears cacheItem and overwrites
        // the token value, whose bytes are hashed below.
        JCTokenCacheItem* slot = s.token.value.cacheItem;
        // Zero marks a hash that is not computed yet. A key that really hashes to 0 is just hashed
        // again each time, with the same result.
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
        // Key and hash wait in local variables until the value is complete, because a nested
        // object writes its own members to the same stack positions. The three arrays share one
        // index, so the entries of a member always line up.
        stack.keys[stack.index] = key;
        stack.cfHashes[stack.index] = keyHash;
        // Duplicate keys are not looked for here. For {"a":1,"a":2} the dictionary factory gets
        // both members, in input order.
        stack.objects[stack.index++] = object;
        allowKey = false, allowComma = true, allowClose = true;
    }
    jk_releaseSince(s, start, childStart);
    return JCRefNone;
}

static uint32_t json_parse_it(JCParseState& s) {
    // The slot of an earlier token must not linger: the dictionary reader takes a non-null
    // cacheItem as the slot of the key just read and stores a hash in it.
    s.token.value.cacheItem = nullptr;
    switch (s.token.type) {
    case JCTokenTypeNumber:
    case JCTokenTypeString:
        return jk_cachedObjects(s);
    case JCTokenTypeArrayBegin:
    case JCTokenTypeObjectBegin: {
        // Arrays and objects are read by recursion, so this limit bounds the use of the call
        // stack. With JCMaxNestingDepth containers open, the next opening bracket is refused.
        if (s.depth >= JCMaxNestingDepth) {
            jk_error(s, pf::stringWithFormat("Nesting depth exceeds the maximum of %u.", JCMaxNestingDepth));
            return JCRefNone;
        }
        s.depth++;
        uint32_t container = JCRefNone;
        // Catching the exception here keeps the depth count balanced. The container's own cleanup
        // was skipped, but the enclosing container, on getting JCRefNone, releases down to its own
        // start, which covers whatever was left behind.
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
    s.readHugeNumber = false;
    // Everything in the token is reset except its buffer record, which carries the rounding
    // granularity set once in jk_parseState_init.
    s.token = JCParseToken{.tokenPtr = nullptr,
                           .tokenLength = 0,
                           .type = JCTokenTypeInvalid,
                           .value = {},
                           .tokenBuffer = s.token.tokenBuffer};
    // The serial marks cache slots filled by this parse. Counting past the 32-bit or other limit
    // of its type wraps to a low number, and the values below JCFirstParseSerial are then stepped
    // over.
    if (++s.parseSerial < JCFirstParseSerial) s.parseSerial = JCFirstParseSerial;
    s.cache.filled.clear();
    s.children.clear();
    s.deferred.clear();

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
            // Must come first: it needs the list of filled slots and the document, and both are
            // given up below.
            if (s.document) jk_cacheObjectsOfParse(s);
            s.cache.filled.clear();
            // The lists keep their memory for the next parse unless an unusually large input made
            // them grow far beyond normal.
            if (s.cache.filled.capacity() > 4 * JCTokenCacheSlots) s.cache.filled.shrink_to_fit();
            jk_managedBuffer_release(s.token.tokenBuffer);
            jk_objectStack_release(s.objectStack);
            s.children.clear();
            if (s.children.capacity() > 4096) s.children.shrink_to_fit();
            s.deferred.clear();
            if (s.deferred.capacity() > 4096) s.deferred.shrink_to_fit();
            s.document.reset();
            s.inputPtr = nullptr;
            s.inputLength = 0;
            s.mutableCollections = false;
            // The token value can still point into the input or into this frame's buffers, neither
            // of which may be used after the return.
            s.token.value = JCTokenValue{};
        }
    } cleanup{s};

    Id result;
    if (length > UINT32_MAX) {
        // Offsets are 32-bit: refuse input they cannot address rather than read only its beginning.
        jk_error(s, "The input is too long to parse.");
    } else if (s.atIndex >= s.inputLength || !jk_parse_next_token(s)) {
        // Empty input is reported as the end of the buffer. Input of nothing but spaces already
        // has the "Unexpected token" error from the token reader, which stands.
        if (s.atIndex == s.inputLength) jk_error(s, "Reached the end of the buffer.");
        jk_error(s, "Unable to parse JSON.");
    } else if (s.token.type != JCTokenTypeArrayBegin && s.token.type != JCTokenTypeObjectBegin) {
        // A document must be a container at the top: 42 or "abc" alone is refused.
        jk_error(s, "Expected either '[' or '{'.");
    } else {
        try {
            s.document = std::make_shared<JCDocument>();
            s.document->setFactories(s.makeArray, s.makeDictionary);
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
                // The failed attempt's error has to go, since jk_error would otherwise keep it and
                // ignore what the token reader finds.
                s.hasError = false;
                s.errorMessage.clear();
                s.atIndex = atIndex;
                s.lineNumber = lineNumber;
                s.lineStartIndex = lineStartIndex;
                // The fields are restored one by one. Assigning the whole saved token would also
                // bring back the old buffer record, whose memory may have been replaced during the
                // first attempt.
                s.token.tokenPtr = first.tokenPtr;
                s.token.tokenLength = first.tokenLength;
                s.token.type = first.type;
                s.objectStack.index = 0;
                s.children.clear();
                s.deferred.clear();
                // The slots the abandoned reading filled go back to what they held before it.
                for (const uint32_t i : s.cache.filled) {
                    JCTokenCacheProbe& probe = s.cache.probes[i];
                    // A slot listed twice has lost this parse's tag by the second visit and is
                    // passed over, so a restored object is not wiped.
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
        // The first token was a bracket or brace, so a valid reference here is that of a
        // container, and subtracting JCRefChild gives its place in the list. It is moved out
        // before Cleanup empties that list.
        if (ref != JCRefNone) result = std::move(s.children[ref - JCRefChild]);
        if (!result) {
            if (s.atIndex == s.inputLength) jk_error(s, "Reached the end of the buffer.");
            jk_error(s, "Unable to parse JSON.");
        } else if (s.atIndex < s.inputLength) {
            // White space after the document is always accepted, so "[1] " parses. "[1] x" yields
            // an error and no result unless trailing text is allowed; then the read index is left
            // at the x.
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
