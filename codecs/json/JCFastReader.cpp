// The decoder's fast reader: a well-formed document in one loop.

#include <charconv>
#include <cstdint>
#include <cstring>

#include "codecs/json/JCParseState.h"
#include "codecs/json/JCUnicode.h"
#include "codecs/json/JCValueCache.h"
#include "platform/foundation/String.h"

namespace jc {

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
    v.hash = s.cachesValues ? jk_hashBytes(v.ptr, v.length) : 0; // only the cache reads it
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
            if (!negativeExponent && jk_isHugeNumber(n, e)) s.readHugeNumber = true;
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

// A nested container at its end: kept in the document as its references, made when its parent is first read.
// Throws std::bad_alloc or std::length_error.
uint32_t keepContainer(JCParseState& s, const FastFrame& frame) {
    JCObjectStack& stack = s.objectStack;
    const uint32_t childCount = static_cast<uint32_t>(s.deferred.size() - frame.childStart);
    const uint32_t record = s.document->addDeferredContainer(
        frame.object, s.mutableCollections, frame.hasAtoms, stack.objects + frame.start,
        frame.object ? stack.keys + frame.start : nullptr, frame.object ? stack.cfHashes + frame.start : nullptr,
        stack.index - frame.start, frame.childStart, s.deferred.data() + frame.childStart, childCount);
    stack.index = frame.start;
    s.deferred.resize(frame.childStart);
    s.deferred.push_back(record);
    return JCRefChild + static_cast<uint32_t>(s.deferred.size() - 1);
}

// The top container at its end, made now with its nested containers kept as records.
uint32_t finishTopContainer(JCParseState& s, const FastFrame& frame) {
    JCObjectStack& stack = s.objectStack;
    JCReadContainer read;
    read.document = &s.document;
    read.refs = stack.objects + frame.start;
    if (frame.object) {
        read.keyRefs = stack.keys + frame.start;
        read.keyHashes = stack.cfHashes + frame.start;
    }
    read.count = stack.index - frame.start;
    read.childRecords = s.deferred.data() + frame.childStart;
    read.childCount = static_cast<uint32_t>(s.deferred.size() - frame.childStart);
    read.childBase = frame.childStart;
    read.hasAtoms = frame.hasAtoms || read.childCount != 0;
    read.isMutable = s.mutableCollections;
    Id container = frame.object ? s.makeDictionary(read) : s.makeArray(read);
    stack.index = frame.start;
    s.deferred.resize(frame.childStart);
    if (!container) return JCRefNone;
    s.children.push_back(std::move(container));
    return JCRefChild + static_cast<uint32_t>(s.children.size() - 1);
}

} // namespace

uint32_t jk_fastParse(JCParseState& s) {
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
    frames[depth] = FastFrame{stack.index, static_cast<uint32_t>(s.deferred.size()), 0, 0, 0, *p == '{', false};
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
    if (depth != 0) {
        ref = keepContainer(s, frame);
        goto stored;
    }
    ref = finishTopContainer(s, frame);
    if (ref == JCRefNone) return JCRefNone;
    // Text after the document is an error that reports its line, which this reader does not count: the token
    // reader reads such a document again.
    const uint8_t* const after = skipBlanks(p, end);
    if (after < end && (s.parseOptionFlags & JCParseOptionAllowTrailingText) == 0) return JCRefNone;
    s.atIndex = static_cast<uint32_t>(p - input);
    return ref;
}
}

} // namespace jc
