// The serializer's writer: values, strings with their escapes, numbers, arrays and dictionaries, compact or
// pretty, with the per-call output cache.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "codecs/json/JCArray.h"
#include "codecs/json/JCDictionary.h"
#include "codecs/json/JCEncodeState.h"
#include "codecs/json/JCNumberFormat.h"
#include "codecs/json/JCUnicode.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace jc {

namespace {

// Output starts in a block of this size on the stack of jk_encode, so a short text needs no heap
// buffer.
constexpr uint32_t kStackOutput = 4096;
constexpr uint32_t kOutputGranularity = 32768;
constexpr const char kHexDigits[] = "0123456789abcdef";

// Other stands for a class JSON has no form for, which goes to the caller's formatter.
enum class Kind { String, Number, Dictionary, Array, Null, Other };

// Bytes copied as they are: printable ASCII other than the quotation mark and the backslash (and the slash when
// it is escaped).
struct PlainTables {
    // By these rules 0x7F is plain, while bytes from 0x80 up are not, which sends multi-byte
    // sequences to the code that checks them.
    bool plain[256];
    bool plainNoSlash[256];
    PlainTables() {
        for (int c = 0; c < 256; c++) {
            plain[c] = c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
            plainNoSlash[c] = plain[c] && c != '/';
        }
    }
};
const PlainTables kTables;

void jk_encode_error(JCEncodeState& s, std::string message) {
    // The first error stays, so callers on the way out may report a general one without hiding the
    // cause.
    if (s.hasError) return;
    s.hasError = true;
    s.errorMessage = std::move(message);
}

// Makes room for n more bytes (and some slack).
inline bool reserve(JCEncodeState& s, std::size_t n) {
    // Growing can move the buffer, so callers take their write position after this returns. With
    // atIndex 3000 and n 900 in the 4096-byte block, 4156 does not fit and 4924 bytes are asked
    // for.
    if (static_cast<std::size_t>(s.atIndex) + n + 256 <= s.stringBuffer.length) return true;
    if (!jk_managedBuffer_resize(s.stringBuffer, static_cast<std::size_t>(s.atIndex) + n + 1024)) {
        jk_encode_error(s, "Unable to resize temporary buffer.");
        return false;
    }
    return true;
}

inline bool jk_encode_writen(JCEncodeState& s, const char* text, std::size_t n) {
    if (!reserve(s, n)) return false;
    std::memcpy(s.stringBuffer.ptr + s.atIndex, text, n);
    s.atIndex += static_cast<uint32_t>(n);
    return true;
}

// Mixes higher address bits into the low ones to pick a slot. An object at 0x10010 gives 0x80 +
// 0x1001 = 0x1081, whose low ten bits select slot 129.
inline uint32_t cacheSlot(const pf::Object* object) {
    const auto p = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
    return (((p >> 21) ^ (p >> 9)) + (p >> 4)) & (JCEncodeCacheSlots - 1);
}

// Remembers where the text just written for an object lies. An offset is kept rather than a
// pointer, so the entry survives a move of the buffer. Another object that falls on the same slot
// replaces the entry.
inline void jk_encode_updateCache(JCEncodeState& s, const pf::Object* object, uint32_t start) {
    JCEncodeCache& slot = s.cache[cacheSlot(object)];
    slot.object = object;
    slot.offset = start;
    slot.length = s.atIndex - start;
}

Kind classify(JCEncodeState& s, const pf::Object* object) {
    // Comparing with the last class met of each kind spares the dynamic casts when classes repeat.
    // A miss costs time but changes no answer, since the casts then decide. The object must not be
    // null.
    const std::type_info* type = &typeid(*object);
    JCFastClassLookup& l = s.fastClassLookup;
    if (type == l.stringClass) return Kind::String;
    if (type == l.numberClass) return Kind::Number;
    if (type == l.dictionaryClass) return Kind::Dictionary;
    if (type == l.arrayClass) return Kind::Array;
    if (type == l.nullClass) return Kind::Null;
    if (dynamic_cast<const pf::String*>(object) != nullptr) {
        l.stringClass = type;
        return Kind::String;
    }
    if (dynamic_cast<const pf::Number*>(object) != nullptr) {
        l.numberClass = type;
        return Kind::Number;
    }
    if (dynamic_cast<const pf::Dictionary*>(object) != nullptr) {
        l.dictionaryClass = type;
        return Kind::Dictionary;
    }
    if (dynamic_cast<const pf::Array*>(object) != nullptr) {
        l.arrayClass = type;
        return Kind::Array;
    }
    if (dynamic_cast<const pf::Null*>(object) != nullptr) {
        l.nullClass = type;
        return Kind::Null;
    }
    return Kind::Other;
}

inline uint8_t* writeUnicodeEscape(uint8_t* out, uint32_t unit) {
    out[0] = '\\';
    out[1] = 'u';
    out[2] = static_cast<uint8_t>(kHexDigits[(unit >> 12) & 0xF]);
    out[3] = static_cast<uint8_t>(kHexDigits[(unit >> 8) & 0xF]);
    out[4] = static_cast<uint8_t>(kHexDigits[(unit >> 4) & 0xF]);
    out[5] = static_cast<uint8_t>(kHexDigits[unit & 0xF]);
    return out + 6;
}

bool writeWellFormedString(JCEncodeState& s, std::string_view text);

// The escape of a quotation mark, backslash, slash or control byte.
inline uint8_t* writeEscape(uint8_t* out, uint8_t c) {
    *out++ = '\\';
    // Both callers pass a byte they found not to be plain, so a slash gets here only while slashes
    // are being escaped.
    switch (c) {
    case '"':
    case '\\':
    case '/':
        *out++ = c;
        break;
    case 0x08:
        *out++ = 'b';
        break;
    case 0x09:
        *out++ = 't';
        break;
    case 0x0A:
        *out++ = 'n';
        break;
    case 0x0C:
        *out++ = 'f';
        break;
    case 0x0D:
        *out++ = 'r';
        break;
    default:
        out = writeUnicodeEscape(out - 1, c);
        break;
    }
    return out;
}

// Writes text whose UTF-8 is not known to be well formed, checking it on the way. p scans ahead
// while run marks the first byte not copied yet, so a stretch without escapes goes out in one
// copy. atIndex moves only at the end, so an ill-formed text adds nothing to the output.
bool writeString(JCEncodeState& s, std::string_view text) {
    // The limit of UINT32_MAX / 8 tested below keeps the worst-case size within 32 bits: 536870911
    // bytes need at most 3221225468.
    const std::size_t length = text.size();

    const bool quotes = (s.encodeOption & JCEncodeOptionStringObjTrimQuotes) == 0;
    // Each byte becomes at most six ("\u001f"; a four-byte sequence becomes twelve).
    if (length > (UINT32_MAX / 8) || !reserve(s, 6 * length + 2)) {
        jk_encode_error(s, "Unable to resize temporary buffer.");
        return false;
    }
    const bool* plain = (s.serializeOptionFlags & JCSerializeOptionEscapeSlash) ? kTables.plainNoSlash : kTables.plain;
    const bool escapeNonASCII = (s.serializeOptionFlags & JCSerializeOptionEscapeNonASCII) != 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + length;
    uint8_t* out = s.stringBuffer.ptr + s.atIndex;
    if (quotes) *out++ = '"';
    const uint8_t* run = p; // bytes copied as they are, pending
    const bool slashIsPlain = plain[static_cast<uint8_t>('/')];
    while (p < end) {
        // Many bytes at a time while none of them needs a look: no control byte, quotation mark, backslash,
        // slash (when escaped) or byte of a multi-byte sequence.
#if defined(__SSE2__)
        while (end - p >= 16) {
            // The lowest set bit stands for the first byte that needs a look: a mask of 8 moves p
            // on by 3.
            const unsigned mask = jk_specialBytes16(p, true, !slashIsPlain);
            if (mask != 0) {
                p += __builtin_ctz(mask);
                break;
            }
            p += 16;
        }
#endif
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            // This step does not locate the byte; the code below walks up to it through the table,
            // one byte at a time.
            if (jk_specialBytes8(word, true, !slashIsPlain) != 0) break;
            p += 8;
        }
        if (p >= end) break;
        const uint8_t c = *p;
        if (plain[c]) {
            p++;
            continue;
        }
        if (c >= 0x80) {
            // The string's UTF-8 form must be well formed (no unpaired surrogates).
            const std::size_t n = jk_utf8SequenceLength(p, end);
            if (n == 0) {
                jk_encode_error(s, "An error occurred converting the contents of a NSString to UTF8.");
                return false;
            }
            // A valid sequence that needs no escape joins the pending run.
            if (!escapeNonASCII) {
                p += n;
                continue;
            }
        }
        // The pending run must go out before the escape, or the output would lose its order.
        std::memcpy(out, run, static_cast<std::size_t>(p - run));
        out += p - run;
        if (c >= 0x80) {
            const uint8_t* next = nullptr;
            uint32_t codePoint = 0;
            if (ConvertSingleCodePointInUTF8(p, end, &next, &codePoint) != JCUTF8WellFormed) {
                jk_encode_error(s, "Error converting UTF8.");
                return false;
            }
            if (codePoint <= 0xFFFF) {
                out = writeUnicodeEscape(out, codePoint);
            } else {
                // Code points above 0xFFFF become a surrogate pair. 0xD7C0 is 0xD800 less 0x10000
                // >> 10, so U+1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
                out = writeUnicodeEscape(out, 0xD7C0 + (codePoint >> 10));
                out = writeUnicodeEscape(out, 0xDC00 + (codePoint & 0x3FF));
            }
            p = next;
            run = p;
            continue;
        }
        out = writeEscape(out, c);
        p++;
        run = p;
    }
    // What followed the last escape is still pending, which is the whole text when nothing was
    // escaped.
    std::memcpy(out, run, static_cast<std::size_t>(p - run));
    out += p - run;
    if (quotes) *out++ = '"';
    s.atIndex = static_cast<uint32_t>(out - s.stringBuffer.ptr);
    return true;
}

// "00" to "99".
struct DigitPairs {
    // The two digits of a pair v start at 2 * v, so 47 is found at 94.
    char text[200];
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; i++) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

// A string whose UTF-8 is known to be well formed (a parsed document's): only the bytes that need an escape
// are looked at, sixteen at a time.
bool writeWellFormedString(JCEncodeState& s, std::string_view text) {
    // Escaping a multi-byte sequence means decoding it, which the general routine does.
    if ((s.serializeOptionFlags & JCSerializeOptionEscapeNonASCII) != 0) return writeString(s, text);
    const std::size_t length = text.size();
    const bool quotes = (s.encodeOption & JCEncodeOptionStringObjTrimQuotes) == 0;
    // Room for the worst case is reserved once, so the loop below writes without further checks.
    if (length > (UINT32_MAX / 8) || !reserve(s, 6 * length + 2)) {
        jk_encode_error(s, "Unable to resize temporary buffer.");
        return false;
    }
    const bool escapeSlash = (s.serializeOptionFlags & JCSerializeOptionEscapeSlash) != 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + length;
    uint8_t* out = s.stringBuffer.ptr + s.atIndex;
    if (quotes) *out++ = '"';
    for (;;) {
#if defined(__SSE2__)
        // Sixteen bytes are copied whole (the output has the room: six bytes reserved for each); the position
        // moves past those that need no escape.
        if (end - p >= 16) {
            std::memcpy(out, p, 16);
            const unsigned mask = jk_specialBytes16(p, false, escapeSlash);
            if (mask == 0) {
                p += 16;
                out += 16;
                continue;
            }
            // Bytes copied from the first special one on are overwritten by its escape and what
            // follows, because out moves past the plain ones only.
            const unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
            p += plain;
            out += plain;
        } else
#endif
        {
            // Eight bytes at a time (control bytes, quotation marks, backslashes and slashes to escape marked;
            // bytes from 0x80 up are not), then one at a time.
            while (end - p >= 8) {
                uint64_t word;
                std::memcpy(&word, p, 8);
                std::memcpy(out, &word, 8);
                const uint64_t special = jk_specialBytes8(word, false, escapeSlash);
                if (special == 0) {
                    p += 8;
                    out += 8;
                    continue;
                }
                // The lowest set bit lies in the first marked byte, and the shift turns its bit
                // number into a byte number: bits 24 to 31 give 3. This relies on a little-endian
                // load.
                const unsigned plain = static_cast<unsigned>(__builtin_ctzll(special)) >> 3;
                p += plain;
                out += plain;
                break;
            }
            // Either fewer than eight bytes were left, or a special one was found among the last
            // few. In the second case the loop stops at once.
            if (end - p < 8) {
                while (p < end && *p >= 0x20 && *p != '"' && *p != '\\' && !(escapeSlash && *p == '/'))
                    *out++ = *p++;
            }
        }
        if (p >= end) break;
        // The steps above stop only at the end or at a byte that needs an escape, so this byte is
        // escaped without another test.
        const uint8_t c = *p++;
        out = writeEscape(out, c);
    }
    if (quotes) *out++ = '"';
    s.atIndex = static_cast<uint32_t>(out - s.stringBuffer.ptr);
    return true;
}

// A string object: one whose text is well-formed UTF-8 (it knows, having checked once or having been made from
// checked text) goes the quick way; the rest is looked at byte by byte, which also reports what is not well
// formed.
bool writeStringObject(JCEncodeState& s, const pf::String& string) {
    // With non-ASCII escaping on, the quick way would hand the text back to writeString, so the
    // string is not even asked whether it is well formed.
    if ((s.serializeOptionFlags & JCSerializeOptionEscapeNonASCII) == 0 && string.isWellFormedUtf8())
        return writeWellFormedString(s, string.utf8());
    return writeString(s, string.utf8());
}

// Writes a magnitude, with a minus sign in front when negative is set. 12345 is laid down as 45,
// then 23, then 1, while zero skips the loop and gives a single 0. The 24 bytes hold the 20 digits
// of the largest value and a sign.
bool writeUnsigned(JCEncodeState& s, unsigned long long value, bool negative) {
    // Digits from the right, two at a time, into a buffer on the stack.
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    while (value >= 100) {
        const unsigned pair = static_cast<unsigned>(value % 100);
        value /= 100;
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * pair, 2);
    }
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * value, 2);
    } else {
        *--p = static_cast<char>('0' + value);
    }
    if (negative) *--p = '-';
    const std::size_t n = static_cast<std::size_t>(end - p);
    // A number that fits with a little to spare is copied directly; otherwise jk_encode_writen
    // grows the buffer first.
    if (s.atIndex + n + 4 < s.stringBuffer.length) {
        std::memcpy(s.stringBuffer.ptr + s.atIndex, p, n);
        s.atIndex += static_cast<uint32_t>(n);
        return true;
    }
    return jk_encode_writen(s, p, n);
}

bool writeDouble(JCEncodeState& s, double value) {
    if (!std::isfinite(value)) {
        jk_encode_error(s, "Floating point values must be finite.  JSON does not support NaN or Infinity.");
        return false;
    }
    char text[64];
    // The digits go to a local array first, because their number is known only once they are
    // written.
    return jk_encode_writen(s, text, jk_formatDouble17(value, text));
}

bool writeSigned(JCEncodeState& s, long long value) {
    // Subtracting in unsigned arithmetic also works for LLONG_MIN, whose magnitude
    // 9223372036854775808 has no signed form.
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    return writeUnsigned(s, magnitude, value < 0);
}

bool writeNumber(JCEncodeState& s, const pf::Number& number) {
    // Booleans are known by identity with the two shared objects, so these tests must come before
    // the type switch. Another Number of type 'B' that holds 1 is written as 1.
    if (&number == pf::Number::trueValue().get()) return jk_encode_writen(s, "true", 4);
    if (&number == pf::Number::falseValue().get()) return jk_encode_writen(s, "false", 5);
    const char type = number.objCType();
    switch (type) {
    case 'c':
    case 'i':
    case 's':
    case 'l':
    case 'q':
        return writeSigned(s, number.longLongValue());
    case 'B':
    case 'C':
    case 'I':
    case 'S':
    case 'L':
    case 'Q':
        return writeUnsigned(s, number.unsignedLongLongValue(), false);
    case 'd':
    case 'f':
        return writeDouble(s, number.doubleValue());
    default:
        jk_encode_error(s, pf::stringWithFormat("NSNumber conversion error, unknown type.  Type: '%c' / 0x%2.2x", type,
                                                static_cast<unsigned>(static_cast<unsigned char>(type))));
        return false;
    }
}

// One structural character: compact, or pretty with its line break and indentation.
bool writeStructuralSlow(JCEncodeState& s, char c, int depthChange);

inline bool writeStructural(JCEncodeState& s, char c, int depthChange) {
    // Compact output with room left ends here, and compact output does not use depthChange or
    // s.depth at all. Pretty output or a nearly full buffer takes the slow way.
    if ((s.serializeOptionFlags & JCSerializeOptionPretty) == 0 && s.atIndex + 4 < s.stringBuffer.length) {
        s.stringBuffer.ptr[s.atIndex++] = static_cast<uint8_t>(c);
        return true;
    }
    return writeStructuralSlow(s, c, depthChange);
}

bool writeStructuralSlow(JCEncodeState& s, char c, int depthChange) {
    if ((s.serializeOptionFlags & JCSerializeOptionPretty) == 0) return jk_encode_writen(s, &c, 1);
    // The depth changes before the indentation is written, so an opening bracket indents its first
    // element and a closing one returns to the outer level. From depth 0, '[' is followed by a
    // line break and two spaces, and the matching ']' is preceded by a line break alone.
    s.depth = static_cast<uint32_t>(static_cast<int>(s.depth) + depthChange);
    // Two spaces for each level, and more than enough for the character and its line break or
    // space.
    if (!reserve(s, 2 * static_cast<std::size_t>(s.depth) + 18)) return false;
    uint8_t* out = s.stringBuffer.ptr + s.atIndex;
    if (c == ':') {
        *out++ = ':';
        *out++ = ' ';
    } else if (depthChange < 0) {
        *out++ = '\n';
        std::memset(out, ' ', 2 * static_cast<std::size_t>(s.depth));
        out += 2 * s.depth;
        *out++ = static_cast<uint8_t>(c);
    } else {
        *out++ = static_cast<uint8_t>(c);
        *out++ = '\n';
        std::memset(out, ' ', 2 * static_cast<std::size_t>(s.depth));
        out += 2 * s.depth;
    }
    s.atIndex = static_cast<uint32_t>(out - s.stringBuffer.ptr);
    return true;
}

// Declared ahead because the container writers call it for their elements and it reaches them
// again for nested containers.
bool jk_encode_add_atom_to_buffer(JCEncodeState& s, const pf::Object* object);

// Adds a container to the path, or fails when it would be the 513th open level or is open already.
// The same container met twice side by side passes, since its writer takes it off the path when
// done. After a failure the entries stay until jk_encode clears them.
bool enterContainer(JCEncodeState& s, const pf::Object* container) {
    if (s.path.size() >= JCMaxEncodeDepth) {
        jk_encode_error(s, pf::stringWithFormat("Nesting depth exceeds the maximum of %u.", JCMaxEncodeDepth));
        return false;
    }
    if (std::find(s.path.begin(), s.path.end(), container) != s.path.end()) {
        jk_encode_error(s, pf::stringWithFormat("Unable to serialize object class %@ that contains itself.",
                                                container->className()));
        return false;
    }
    s.path.push_back(container);
    return true;
}

// The storage of the codec's own containers (any copy), or null for other classes.
const JCArrayStorage* arrayStorage(const pf::Array& array) {
    // The exact class is compared, so a subclass gives null and is written through the public
    // array interface.
    const std::type_info& type = typeid(array);
    if (type == typeid(JCArrayT<JCUnprefixedCopy>)) return static_cast<const JCArrayT<JCUnprefixedCopy>*>(&array);
    if (type == typeid(JCArrayT<JCZXCopy>)) return static_cast<const JCArrayT<JCZXCopy>*>(&array);
    if (type == typeid(JCArrayT<JCSocialCopy>)) return static_cast<const JCArrayT<JCSocialCopy>*>(&array);
    return nullptr;
}

// The counterpart of arrayStorage for dictionaries, with the same exact match of the class.
const JCDictionaryTable* dictionaryTable(const pf::Dictionary& dictionary) {
    const std::type_info& type = typeid(dictionary);
    if (type == typeid(JCDictionaryT<JCUnprefixedCopy>))
        return static_cast<const JCDictionaryT<JCUnprefixedCopy>*>(&dictionary);
    if (type == typeid(JCDictionaryT<JCZXCopy>)) return static_cast<const JCDictionaryT<JCZXCopy>*>(&dictionary);
    if (type == typeid(JCDictionaryT<JCSocialCopy>))
        return static_cast<const JCDictionaryT<JCSocialCopy>*>(&dictionary);
    return nullptr;
}

// Holds a container's pending values while they are written, should another thread read the container.
struct PendingHold {
    JCPendingValues* values;
    // Being a destructor, this releases the hold on the writers' early returns too, and when the
    // formatter throws.
    ~PendingHold() {
        if (values != nullptr) values->release();
    }
};

// A value a container has not made into an object yet, written as its object would be.
bool writeRef(JCEncodeState& s, const JCPendingValues& values, uint32_t ref) {
    if (jk_refIsAtom(ref)) {
        // Atoms are written straight from the document without making an object, so they do not
        // enter the output cache, which goes by object address.
        const JCDocument& document = *values.document();
        const JCAtom& atom = document.atom(ref);
        switch (atom.type()) {
        case JCValueTypeString:
            return writeWellFormedString(s, document.text(atom));
        case JCValueTypeLongLong:
            return writeSigned(s, static_cast<long long>(atom.bits));
        case JCValueTypeUnsignedLongLong:
            return writeUnsigned(s, atom.bits, false);
        case JCValueTypeDouble: {
            double value = 0;
            // The atom holds the double's own bit pattern, so the bytes are copied and not
            // converted as an integer would be.
            std::memcpy(&value, &atom.bits, sizeof value);
            return writeDouble(s, value);
        }
        default:
            return false;
        }
    }
    if (jk_refIsChild(ref)) {
        // childUnlocked has given the document's lock back before the child is written, which
        // matters because writing it can take the same lock for deeper children. The local
        // reference keeps the child alive meanwhile.
        const Id child = values.childUnlocked(ref - JCRefChild);
        return jk_encode_add_atom_to_buffer(s, child.get());
    }
    switch (ref) {
    case JCRefEmptyString:
        // This goes through writeString so that the quotation marks follow the encode option.
        return writeString(s, std::string_view("", 0));
    case JCRefTrue:
        return jk_encode_writen(s, "true", 4);
    case JCRefFalse:
        return jk_encode_writen(s, "false", 5);
    case JCRefNull:
        return jk_encode_writen(s, "null", 4);
    default:
        return false;
    }
}

// Takes one of three ways: from the references while one of the codec's arrays is still unread,
// from its objects once they are made, or by enumeration for other classes. The array leaves the
// path only after its closing bracket.
bool writeArray(JCEncodeState& s, const pf::Array& array) {
    if (!enterContainer(s, &array)) return false;
    if (!writeStructural(s, '[', +1)) return false;
    const JCArrayStorage* storage = arrayStorage(array);
    PendingHold hold{storage != nullptr ? jk_retainPending(storage, storage->pending) : nullptr};
    if (hold.values != nullptr) {
        const uint32_t* refs = hold.values->refs();
        for (uint32_t i = 0; i < storage->count; i++) {
            if (i != 0 && !writeStructural(s, ',', 0)) return false;
            if (!writeRef(s, *hold.values, refs[i])) return false;
        }
    } else if (storage != nullptr) {
        for (uint32_t i = 0; i < storage->count; i++) {
            // The elements lie scattered on the heap: ask for the next ones early.
            if (i + 8 < storage->count) __builtin_prefetch(storage->objects[i + 8].get());
            if (i != 0 && !writeStructural(s, ',', 0)) return false;
            if (!jk_encode_add_atom_to_buffer(s, storage->objects[i].get())) return false;
        }
    } else {
        // The flag for the first element lives outside both loops, because i starts again at 0
        // with each batch of up to 16. Elements are read through itemsPtr, as an enumeration may
        // point to storage other than the buffer.
        pf::FastEnumerationState state;
        pf::Id buffer[16];
        bool first = true;
        while (std::size_t n = array.countByEnumerating(state, buffer, 16)) {
            for (std::size_t i = 0; i < n; i++) {
                if (!first && !writeStructural(s, ',', 0)) return false;
                first = false;
                if (!jk_encode_add_atom_to_buffer(s, state.itemsPtr[i].get())) return false;
            }
        }
    }
    if (!writeStructural(s, ']', -1)) return false;
    s.path.pop_back();
    return true;
}

bool writeEntry(JCEncodeState& s, bool first, const pf::Object* key, const pf::Object* value) {
    if (!first && !writeStructural(s, ',', 0)) return false;
    // The key's class is checked before the output cache is consulted, so text cached for a number
    // cannot slip in as a key.
    if (key == nullptr || classify(s, key) != Kind::String) {
        jk_encode_error(s, "Key must be a string object.");
        return false;
    }
    if (!jk_encode_add_atom_to_buffer(s, key)) return false;
    if (!writeStructural(s, ':', 0)) return false;
    return jk_encode_add_atom_to_buffer(s, value);
}

// Compact output of the codec's own tables follows the slot order, from references or from
// objects. Pretty output sorts by key, so it collects keys and objects through the public
// interface first, as do dictionaries of other classes.
bool writeDictionary(JCEncodeState& s, const pf::Dictionary& dictionary) {
    if (!enterContainer(s, &dictionary)) return false;
    if (!writeStructural(s, '{', +1)) return false;
    const JCDictionaryTable* table = dictionaryTable(dictionary);
    const bool pretty = (s.serializeOptionFlags & JCSerializeOptionPretty) != 0;
    PendingHold hold{table != nullptr && !pretty ? jk_retainPending(table, table->pending) : nullptr};
    if (hold.values != nullptr) {
        const JCPendingSlot* slots = hold.values->slots();
        bool first = true;
        for (uint32_t i = 0; i < table->capacity; i++) {
            const uint32_t key = slots[i].key;
            // Free slots are skipped, so the flag and not the slot number decides whether a comma
            // is due.
            if (key == JCRefNone) continue;
            if (!first && !writeStructural(s, ',', 0)) return false;
            first = false;
            if (!writeRef(s, *hold.values, key)) return false;
            if (!writeStructural(s, ':', 0)) return false;
            if (!writeRef(s, *hold.values, slots[i].value)) return false;
        }
    } else if (table != nullptr && !pretty) {
        bool first = true;
        // The values lie scattered on the heap: ask for them all before writing the first.
        for (uint32_t i = 0; i < table->capacity; i++)
            __builtin_prefetch(table->entry[i].object.get());
        for (uint32_t i = 0; i < table->capacity; i++) {
            const JCHashTableEntry& slot = table->entry[i];
            // A slot without a key is free, as JCRefNone marks it in the pending form.
            if (!slot.key) continue;
            if (!writeEntry(s, first, slot.key.get(), slot.object.get())) return false;
            first = false;
        }
    } else {
        const std::size_t count = dictionary.count();
        std::vector<Id> keys(count), objects(count);
        dictionary.getObjectsAndKeys(objects.data(), keys.data());
        // Positions are sorted instead of the two arrays, so keys and objects stay paired. An
        // order of 2, 0, 1 writes the third entry first.
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; i++)
            order[i] = i;
        if (pretty) {
            // Keys in the platform's string order; anything that is not a string goes last (and fails).
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                const auto* ka = dynamic_cast<const pf::String*>(keys[a].get());
                const auto* kb = dynamic_cast<const pf::String*>(keys[b].get());
                // A string comes before a non-string and two non-strings count as equal, which
                // gives stable_sort the consistent ordering it requires.
                if (ka == nullptr || kb == nullptr) return ka != nullptr && kb == nullptr;
                return ka->compare(*kb) == pf::ComparisonResult::Ascending;
            });
        }
        for (std::size_t i = 0; i < count; i++) {
            if (!writeEntry(s, i == 0, keys[order[i]].get(), objects[order[i]].get())) return false;
        }
    }
    if (!writeStructural(s, '}', -1)) return false;
    s.path.pop_back();
    return true;
}

bool writeKind(JCEncodeState& s, const pf::Object* object, Kind kind) {
    // The start is taken before anything is written, so that the cache entry covers exactly this
    // value's text.
    const uint32_t start = s.atIndex;
    switch (kind) {
    case Kind::String:
        if (!writeStringObject(s, static_cast<const pf::String&>(*object))) return false;
        break;
    case Kind::Number:
        if (!writeNumber(s, static_cast<const pf::Number&>(*object))) return false;
        break;
    case Kind::Null:
        if (!jk_encode_writen(s, "null", 4)) return false;
        break;
    case Kind::Array:
        // Containers return without a cache entry. Their pretty text depends on the depth they are
        // written at, while the text of a string, number or null does not.
        return writeArray(s, static_cast<const pf::Array&>(*object));
    case Kind::Dictionary:
        return writeDictionary(s, static_cast<const pf::Dictionary&>(*object));
    case Kind::Other:
        // Both callers rule this kind out beforehand, so no error is recorded here.
        return false;
    }
    jk_encode_updateCache(s, object, start);
    return true;
}

// Writes one value of any class, trying the output cache first, then the known classes and last
// the formatter. On failure it returns false, and the container writers above it pass that up
// without closing their brackets.
bool jk_encode_add_atom_to_buffer(JCEncodeState& s, const pf::Object* object) {
    if (object == nullptr) {
        jk_encode_error(s, "Unable to serialize object class (null).");
        return false;
    }
    const JCEncodeCache& cached = s.cache[cacheSlot(object)];
    if (cached.object == object) {
        // Room is made before the addresses are worked out, since growing can move the earlier
        // text as well as the write position.
        if (!reserve(s, cached.length)) return false;
        std::memmove(s.stringBuffer.ptr + s.atIndex, s.stringBuffer.ptr + cached.offset, cached.length);
        s.atIndex += cached.length;
        return true;
    }
    Kind kind = classify(s, object);
    if (kind != Kind::Other) return writeKind(s, object, kind);

    // The block is preferred when both kinds of formatter are set.
    const JCFormatterBlock& formatter = s.classFormatterBlock ? s.classFormatterBlock : s.classFormatterIMP;
    Id replacement;
    if (formatter) replacement = formatter(object->self());
    if (!replacement) {
        jk_encode_error(s, pf::stringWithFormat("Unable to serialize object class %@.", object->className()));
        return false;
    }
    // The replacement is stored before it is written, because writing it can put its address into
    // the output cache.
    s.replacements.push_back(replacement);
    // A replacement is not offered to the formatter again, so one that returns another unsupported
    // object fails here instead of going round forever.
    kind = classify(s, replacement.get());
    if (kind == Kind::Other) {
        jk_encode_error(s, pf::stringWithFormat("Unable to serialize object class %@ that was returned by the "
                                                "unsupported class formatter.  Original object class was %@.",
                                                replacement->className(), object->className()));
        return false;
    }
    // The cache entry goes under the replacement's address, so meeting the original object again
    // calls the formatter again.
    return writeKind(s, replacement.get(), kind);
}

} // namespace

// Encodes one object from start to finish. A state serves a single call: the output position is
// reset here, but the output cache, the depth and the error are not.
Id jk_encode(JCEncodeState& s, const Id& object) {
    uint8_t stackOutput[kStackOutput];
    s.stringBuffer.roundSizeUpToMultipleOf = kOutputGranularity;
    jk_managedBuffer_setToStackBuffer(s.stringBuffer, stackOutput, sizeof stackOutput);
    s.atIndex = 0;
    // Runs on each way out, an exception from the formatter included, and after the result has
    // been built from the buffer.
    struct Cleanup {
        JCEncodeState& s;
        ~Cleanup() {
            jk_managedBuffer_release(s.stringBuffer);
            s.path.clear();
            s.replacements.clear();
        }
    } cleanup{s};

    Id result;
    bool ok = false;
    const char* className = object ? object->className() : "(null)";
    // The class demanded by the options is tested before anything is written. A null object fails
    // these casts too, so it gets the message about the expected class, and the plain null message
    // appears only when neither option is set.
    if ((s.encodeOption & JCEncodeOptionCollectionObj) != 0 &&
        dynamic_cast<const pf::Array*>(object.get()) == nullptr &&
        dynamic_cast<const pf::Dictionary*>(object.get()) == nullptr) {
        jk_encode_error(s, pf::stringWithFormat("Unable to serialize object class %@, expected a NSArray or "
                                                "NSDictionary.",
                                                className));
    } else if ((s.encodeOption & JCEncodeOptionStringObj) != 0 &&
               dynamic_cast<const pf::String*>(object.get()) == nullptr) {
        jk_encode_error(s,
                        pf::stringWithFormat("Unable to serialize object class %@, expected a NSString.", className));
    } else if (!object) {
        jk_encode_error(s, "Unable to serialize object class (null).");
    } else {
        ok = jk_encode_add_atom_to_buffer(s, object.get());
    }

    if (ok) {
        const auto* bytes = s.stringBuffer.ptr;
        const std::size_t length = s.atIndex;
        switch (s.encodeOption & JCEncodeOutputMask) {
        case JCEncodeOutputString:
            // The text is copied into the string, so the buffer can be released afterwards.
            result = std::make_shared<pf::String>(std::string(reinterpret_cast<const char*>(bytes), length));
            break;
        case JCEncodeOutputData:
            // Output that moved to the heap is handed to the Data without a copy, and the block is
            // freed with its last owner. Output still in stackOutput has to be copied, because
            // that array ends with this call.
            if (uint8_t* block = jk_managedBuffer_takeHeapBlock(s.stringBuffer)) {
                std::shared_ptr<const void> owner(block, [](const void* p) { std::free(const_cast<void*>(p)); });
                result = pf::Data::createNoCopy(block, length, std::move(owner));
            } else {
                result = pf::Data::create(bytes, length);
            }
            break;
        default:
            // The text is complete at this point, but the result stays null, so the caller sees a
            // failure with this error.
            jk_encode_error(s, "Unknown encode as type.");
            break;
        }
    }
    return result;
}

} // namespace jc
