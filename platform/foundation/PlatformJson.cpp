/*
 * Turns JSON text into the platform's objects and back, and checks whether a text or an object
 * would do. For reading, a streaming parser sends events to Builder, which assembles objects on a
 * stack of open containers; Checker follows the same events but keeps just the depth and the kind
 * of root. For writing, Writer walks the object tree recursively, gathers the text in one string
 * and stops at the first failure. Reading and writing share one depth limit, and failures are
 * reported through an optional error that is cleared when a call begins.
 */
#include "platform/foundation/PlatformJson.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DecimalNumber.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/MutableString.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"

namespace pf {

namespace {

// A null error pointer means the caller does not want the message. Failures here share one domain
// and code, so the description is what tells them apart.
void setError(std::shared_ptr<Error>* error, std::string message) {
    if (error) *error = Error::createWithDescription(kCocoaErrorDomain, PlatformJson::kErrorCode, std::move(message));
}

// Builds objects from the reader's events. With `wellFormed` the text is known to hold well-formed UTF-8 only, and
// so does every string made from it.
class Builder {
public:
    Builder(unsigned options, bool wellFormed) : mOptions(options), mWellFormed(wellFormed) {}

    bool Null() { return add(Null::null()); }
    bool Bool(bool b) { return add(Number::numberWithBool(b)); }
    // The reader runs with numbers as strings, so it delivers them to RawNumber. These typed
    // handlers complete the interface it compiles against; Uint64 is also called by RawNumber.
    bool Int(int i) { return add(Number::numberWithLongLong(i)); }
    bool Uint(unsigned u) { return add(Number::numberWithLongLong(u)); }
    bool Int64(int64_t i) { return add(Number::numberWithLongLong(i)); }
    // A value that fits long long is stored as signed, so 5 and -5 become the same kind of number.
    // 9223372036854775808 is the first to need the unsigned form.
    bool Uint64(uint64_t u) {
        if (u <= static_cast<uint64_t>(std::numeric_limits<long long>::max()))
            return add(Number::numberWithLongLong(static_cast<long long>(u)));
        return add(Number::numberWithUnsignedLongLong(u));
    }
    bool Double(double d) { return add(Number::numberWithDouble(d)); }
    // Numbers arrive as their text and are converted here: the reader's own full-precision conversion reads
    // outside its power table for long mantissas with large negative exponents.
    bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
        std::string text(s, length);
        // Text without a point or exponent is tried as a 64-bit integer first, which keeps all its
        // digits. One out of range, such as 18446744073709551616, sets errno and goes on to the
        // double conversion below.
        if (text.find_first_of(".eE") == std::string::npos) {
            errno = 0;
            char* end = nullptr;
            // The signs are handled apart because strtoull accepts a minus and wraps the value
            // around instead of failing.
            if (text[0] == '-') {
                long long v = std::strtoll(text.c_str(), &end, 10);
                if (errno == 0 && end == text.c_str() + text.size()) return add(Number::numberWithLongLong(v));
            } else {
                unsigned long long v = std::strtoull(text.c_str(), &end, 10);
                if (errno == 0 && end == text.c_str() + text.size()) return Uint64(v);
            }
        }
        // Plain strtod follows the process locale, where the decimal mark may be a comma and "1.5"
        // would stop at 1. The C locale is made once and kept.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        errno = 0;
        double d = strtod_l(text.c_str(), nullptr, cLocale);
        // ERANGE can also mean a result too small for a double: 1e-400 is accepted as zero, while
        // 1e400 becomes infinite and stops the parse.
        if (errno == ERANGE && std::isinf(d)) {
            mNumberTooBig = true;
            return false;
        }
        return add(Number::numberWithDouble(d));
    }
    bool String(const char* s, rapidjson::SizeType length, bool) {
        std::string text(s, length);
        if (mOptions & PlatformJson::kReadingMutableLeaves) return add(MutableString::create(std::move(text)));
        return add(string(std::move(text)));
    }
    bool StartObject() { return push(true); }
    // The objects of a list name the same few keys again and again: each key's text is made once.
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        const std::string_view text(s, length);
        // This linear search stays cheap because mKeys stops growing at kKeysKept. A key that did
        // not get in has a new string made whenever it occurs.
        for (const auto& key : mKeys) {
            if (key->utf8() == text) {
                mFrames.back().key = key;
                return true;
            }
        }
        // Keys go through string() even with kReadingMutableLeaves, since one key object may be
        // shared by many dictionaries.
        auto key = string(std::string(text));
        if (mKeys.size() < kKeysKept) {
            mKeys.push_back(key);
        }
        mFrames.back().key = std::move(key);
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        // The frame is popped before add() runs, so that the finished container goes into its
        // parent, or becomes the root when no frame is left.
        Frame frame = std::move(mFrames.back());
        mFrames.pop_back();
        Id object;
        if (mOptions & PlatformJson::kReadingMutableContainers)
            object = MutableDictionary::create(std::move(frame.pairs));
        else
            object = Dictionary::create(std::move(frame.pairs));
        return add(std::move(object));
    }
    bool StartArray() { return push(false); }
    bool EndArray(rapidjson::SizeType) {
        Frame frame = std::move(mFrames.back());
        mFrames.pop_back();
        Id object;
        if (mOptions & PlatformJson::kReadingMutableContainers)
            object = MutableArray::create(std::move(frame.items));
        else
            object = Array::create(std::move(frame.items));
        return add(std::move(object));
    }

    bool tooDeep() const { return mTooDeep; }
    bool numberTooBig() const { return mNumberTooBig; }
    Id result() const { return mRoot; }

private:
    // One container still being read. An object collects pairs and holds the key whose value is
    // awaited; an array collects items and leaves the other two unused.
    struct Frame {
        bool isObject;
        std::vector<Id> items;
        std::vector<std::pair<Id, Id>> pairs;
        Id key;
    };

    std::shared_ptr<pf::String> string(std::string text) const {
        return mWellFormed ? String::createWellFormed(std::move(text)) : String::create(std::move(text));
    }

    bool push(bool isObject) {
        // The stack holds the open containers, so with kMaxDepth of them open the next one is
        // refused. The flag records why, as the reader itself learns just that the handler said
        // no.
        if (mFrames.size() >= PlatformJson::kMaxDepth) {
            mTooDeep = true;
            return false;
        }
        mFrames.push_back(Frame{isObject, {}, {}, nullptr});
        return true;
    }

    bool add(Id value) {
        if (mFrames.empty()) {
            mRoot = std::move(value);
            return true;
        }
        // The reader reports a key before each value of an object, so frame.key has been set by
        // now and can be moved out.
        Frame& frame = mFrames.back();
        if (frame.isObject)
            frame.pairs.emplace_back(std::move(frame.key), std::move(value));
        else
            frame.items.push_back(std::move(value));
        return true;
    }

    // The keys met, the first few of a text of many different ones.
    static constexpr std::size_t kKeysKept = 32;
    unsigned mOptions;
    bool mWellFormed;
    std::vector<std::shared_ptr<pf::String>> mKeys;
    std::vector<Frame> mFrames;
    // Set when the outermost value is complete; null if the parse stops before that.
    Id mRoot;
    bool mTooDeep = false;
    bool mNumberTooBig = false;
};

// Whether no byte of the text is above 0x7f, eight bytes at a time.
bool isAscii(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::uint64_t any = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        // memcpy allows p to be unaligned. Byte order does not matter either, as the final mask
        // tests the top bit of all eight bytes.
        std::memcpy(&word, p, 8);
        any |= word;
    }
    for (; p < end; ++p)
        any |= static_cast<unsigned char>(*p);
    return (any & 0x8080808080808080ULL) == 0;
}

// Answers whether a number's text converts to a finite value as Builder::RawNumber converts it: integers of up to
// 300 digits and numbers whose magnitude is below 10^308 by their digits and exponent are finite without
// converting; the rest are converted.
bool numberIsFinite(const char* s, std::size_t length) {
    // The text comes from the reader as a complete number, so it has at least one character.
    std::size_t i = s[0] == '-' ? 1 : 0;
    while (i < length && s[i] == '0')
        ++i;
    // Counts the digits before the point without leading zeros; digits after the point cannot
    // carry the value past the next power of ten, so they are skipped below.
    long integerDigits = 0;
    while (i < length && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++integerDigits;
    }
    if (i < length && s[i] == '.') {
        ++i;
        while (i < length && s[i] >= '0' && s[i] <= '9')
            ++i;
    }
    long exponent = 0;
    if (i < length && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool negative = i < length && s[i] == '-';
        if (i < length && (s[i] == '-' || s[i] == '+')) ++i;
        // The bound keeps the exponent from overflowing however many digits follow: it stays below
        // 1000000, which is far past what a double can hold.
        while (i < length && s[i] >= '0' && s[i] <= '9' && exponent < 100000)
            exponent = exponent * 10 + (s[i++] - '0');
        if (negative) exponent = -exponent;
    }
    // The value is below ten to the power of this sum. "12.5e10" gives 2 + 10 = 12 and passes at
    // once; "1e308" gives 309, is converted and found finite; "1e309" gives 310 and overflows.
    if (integerDigits + exponent <= 300) return true;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string text(s, length);
    errno = 0;
    const double d = strtod_l(text.c_str(), nullptr, cLocale);
    return !(errno == ERANGE && std::isinf(d));
}

// Follows the reader's events as Builder does, making nothing: the same depth limit, the same number rule and
// whether the top-level value is a container.
class Checker {
public:
    bool Null() { return value(); }
    bool Bool(bool) { return value(); }
    bool Int(int) { return value(); }
    bool Uint(unsigned) { return value(); }
    bool Int64(int64_t) { return value(); }
    bool Uint64(uint64_t) { return value(); }
    bool Double(double) { return value(); }
    bool RawNumber(const char* s, rapidjson::SizeType length, bool) { return numberIsFinite(s, length) && value(); }
    bool String(const char*, rapidjson::SizeType, bool) { return value(); }
    bool StartObject() { return push(); }
    // A key says nothing about the root, as it occurs inside an object that has already settled
    // that question.
    bool Key(const char*, rapidjson::SizeType, bool) { return true; }
    bool EndObject(rapidjson::SizeType) { return pop(); }
    bool StartArray() { return push(); }
    bool EndArray(rapidjson::SizeType) { return pop(); }

    bool rootIsContainer() const { return mRootIsContainer; }

private:
    // At depth 0 the value is the whole text, so the root is a bare fragment. Deeper values leave
    // the answer alone.
    bool value() {
        if (mDepth == 0) mRootIsContainer = false;
        return true;
    }
    bool push() {
        // This must refuse at the same depth as Builder::push, or a text could be called valid and
        // then fail to be read.
        if (mDepth >= PlatformJson::kMaxDepth) return false;
        if (mDepth == 0) mRootIsContainer = true;
        ++mDepth;
        return true;
    }
    bool pop() {
        // The reader sends an end event just for a container it has opened, so the unsigned depth
        // does not pass below zero.
        --mDepth;
        return true;
    }

    std::size_t mDepth = 0;
    bool mRootIsContainer = false;
};

// Whether the three bytes at `pos` encode a surrogate (ED A0..BF 80..BF).
bool isSurrogateAt(std::string_view text, std::size_t pos) {
    // After ED, a second byte of 80 to 9F belongs to ordinary characters below U+D800; the 0xe0
    // mask lets through A0 to BF alone.
    return pos + 2 < text.size() && static_cast<unsigned char>(text[pos]) == 0xed &&
           (static_cast<unsigned char>(text[pos + 1]) & 0xe0) == 0xa0 &&
           (static_cast<unsigned char>(text[pos + 2]) & 0xc0) == 0x80;
}

// The four hexadecimal digits at `pos` as a number; nothing when there are not four.
std::optional<unsigned> hexQuad(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// The text with each \u escape of a surrogate without its pair replaced by the three bytes that would encode it;
// nothing when it holds none. Escapes are looked for inside strings only, a pair's two escapes taken together.
std::optional<std::string> loneSurrogatesAsBytes(std::string_view text) {
    std::string out;
    // Text before this index has been dealt with. Unchanged stretches are copied in one piece when
    // the next replacement is found, or at the end.
    std::size_t done = 0;
    bool inString = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inString = !inString;
            continue;
        }
        if (!inString || c != '\\') continue;
        const auto unit = i + 1 < text.size() && text[i + 1] == 'u' ? hexQuad(text, i + 2) : std::nullopt;
        if (!unit || *unit < 0xd800 || *unit > 0xdfff) {
            ++i; // the escaped character
            continue;
        }
        // hexQuad found four digits, so i + 6 is at most the text's size and substr cannot throw.
        // A high surrogate with no low one after it is replaced alone, and what follows is
        // examined afresh.
        if (*unit <= 0xdbff && text.substr(i + 6, 2) == "\\u") {
            const auto low = hexQuad(text, i + 8);
            if (low && *low >= 0xdc00 && *low <= 0xdfff) {
                // The two escapes take twelve characters; the loop's own step adds the last one.
                i += 11; // a pair
                continue;
            }
        }
        out.append(text, done, i - done);
        out += static_cast<char>(0xe0 | (*unit >> 12));
        out += static_cast<char>(0x80 | ((*unit >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (*unit & 0x3f));
        done = i + 6;
        i += 5;
        any = true;
    }
    if (!any) return std::nullopt;
    out.append(text, done, std::string_view::npos);
    return out;
}

// Appends the JSON form of an object tree to one string. When write() returns false the error has
// been set and the string may end in the middle of a value, so text() is meant to be taken after
// success.
class Writer {
public:
    Writer(unsigned options, std::shared_ptr<Error>* error) : mOptions(options), mError(error) {}

    bool write(const Object& object, std::size_t depth) {
        if (const auto* string = dynamic_cast<const String*>(&object)) {
            writeString(string->utf8());
            return true;
        }
        // The cast matches derived classes too, so a DecimalNumber also arrives here and
        // writeNumber has to tell it apart.
        if (const auto* number = dynamic_cast<const Number*>(&object)) return writeNumber(*number);
        if (dynamic_cast<const Null*>(&object)) {
            mOut += "null";
            return true;
        }
        if (const auto* array = dynamic_cast<const Array*>(&object)) return writeArray(*array, depth);
        if (const auto* dictionary = dynamic_cast<const Dictionary*>(&object))
            return writeDictionary(*dictionary, depth);
        return fail(std::string("Invalid type in JSON write (") + object.className() + ")");
    }

    std::string& text() { return mOut; }

private:
    bool fail(std::string message) {
        setError(mError, std::move(message));
        return false;
    }

    bool pretty() const { return (mOptions & PlatformJson::kWritingPrettyPrinted) != 0; }

    void newline(std::size_t depth) {
        // In the compact form this does nothing, so callers need not ask which form is being
        // written.
        if (!pretty()) return;
        mOut += '\n';
        mOut.append(depth * 2, ' ');
    }

    void writeString(const std::string& text) {
        static const char* hex = "0123456789abcdef";
        bool escapeSlash = (mOptions & PlatformJson::kWritingWithoutEscapingSlashes) == 0;
        mOut += '"';
        std::size_t pos = 0;
        while (pos < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[pos]);
            // This test comes before decodeUtf8 because an encoded surrogate is not well-formed
            // UTF-8 and would otherwise be treated as broken input.
            if (c >= 0x80 && (mOptions & PlatformJson::kWritingLoneSurrogatesEscaped) && isSurrogateAt(text, pos)) {
                const unsigned unit = ((c & 0x0f) << 12) | ((text[pos + 1] & 0x3f) << 6) | (text[pos + 2] & 0x3f);
                mOut += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    mOut += hex[(unit >> shift) & 15];
                pos += 3;
                continue;
            }
            if (c >= 0x80) {
                // Copies well-formed sequences; an ill-formed byte becomes U+FFFD.
                std::size_t start = pos;
                char32_t cp = decodeUtf8(text, pos);
                // decodeUtf8 has moved pos past what it read. U+FFFD from a single byte marks
                // broken input, whereas a genuine U+FFFD takes three bytes and is copied like any
                // other character.
                if (cp == 0xFFFD && pos - start == 1)
                    appendUtf8(mOut, 0xFFFD);
                else
                    mOut.append(text, start, pos - start);
                continue;
            }
            ++pos;
            switch (c) {
            case '"':
                mOut += "\\\"";
                break;
            case '\\':
                mOut += "\\\\";
                break;
            case '/':
                mOut += escapeSlash ? "\\/" : "/";
                break;
            case '\b':
                mOut += "\\b";
                break;
            case '\f':
                mOut += "\\f";
                break;
            case '\n':
                mOut += "\\n";
                break;
            case '\r':
                mOut += "\\r";
                break;
            case '\t':
                mOut += "\\t";
                break;
            default:
                if (c < 0x20) {
                    mOut += "\\u00";
                    mOut += hex[c >> 4];
                    mOut += hex[c & 15];
                } else {
                    mOut += static_cast<char>(c);
                }
            }
        }
        mOut += '"';
    }

    bool writeNumber(const Number& number) {
        // Tested ahead of the general cases so that a decimal is written from its own description,
        // without a detour through double here.
        if (const auto* decimal = dynamic_cast<const DecimalNumber*>(&number)) {
            if (decimal->isNaN()) return fail("Invalid number value (NaN) in JSON write");
            mOut += decimal->description();
            return true;
        }
        // Booleans are Number objects too and must come out as JSON's words.
        if (number.isBoolean()) {
            mOut += number.boolValue() ? "true" : "false";
            return true;
        }
        // JSON has no notation for NaN or infinity, so one such number makes the whole write fail.
        if (number.isFloatingPoint()) {
            double d = number.doubleValue();
            if (std::isnan(d)) return fail("Invalid number value (NaN) in JSON write");
            if (std::isinf(d)) return fail("Invalid number value (infinite) in JSON write");
        }
        mOut += number.description();
        return true;
    }

    bool writeArray(const Array& array, std::size_t depth) {
        // The outermost container has depth 0, so kMaxDepth nested levels pass and the next fails.
        // This also bounds the recursion, so an array that contains itself ends in an error.
        if (depth >= PlatformJson::kMaxDepth) return fail("JSON write nests deeper than 512 levels");
        std::vector<Id> items = array.allObjects();
        mOut += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) mOut += ',';
            newline(depth + 1);
            if (!write(*items[i], depth + 1)) return false;
        }
        // An empty array stays "[]" in the pretty form as well, with no line break between the
        // brackets.
        if (!items.empty()) newline(depth);
        mOut += ']';
        return true;
    }

    bool writeDictionary(const Dictionary& dictionary, std::size_t depth) {
        if (depth >= PlatformJson::kMaxDepth) return fail("JSON write nests deeper than 512 levels");
        std::size_t n = dictionary.count();
        std::vector<Id> keys(n), values(n);
        dictionary.getObjectsAndKeys(values.data(), keys.data());
        if (mOptions & PlatformJson::kWritingSortedKeys) {
            // The values fetched above are in the dictionary's own order. Once the keys are
            // sorted, the values are looked up again so that keys[i] and values[i] still belong
            // together.
            keys = dictionary.keysSortedUtf16();
            for (std::size_t i = 0; i < keys.size(); ++i)
                values[i] = dictionary.objectForKey(keys[i]);
        }
        mOut += '{';
        for (std::size_t i = 0; i < n; ++i) {
            const auto* key = dynamic_cast<const String*>(keys[i].get());
            // JSON names must be strings; a key of another kind fails the write and is not
            // converted.
            if (!key) return fail("Invalid (non-string) key in JSON dictionary");
            if (!values[i]) return fail("Invalid value in JSON dictionary");
            if (i) mOut += ',';
            newline(depth + 1);
            writeString(key->utf8());
            mOut += pretty() ? " : " : ":";
            if (!write(*values[i], depth + 1)) return false;
        }
        if (n) newline(depth);
        mOut += '}';
        return true;
    }

    unsigned mOptions;
    // Belongs to the caller and may be null.
    std::shared_ptr<Error>* mError;
    std::string mOut;
};

} // namespace

Id PlatformJson::JSONObjectWithData(std::string_view utf8, unsigned options, std::shared_ptr<Error>* error) {
    if (error) *error = nullptr;
    if (utf8.empty()) {
        setError(error, "Unable to parse empty data.");
        return nullptr;
    }
    // Iterative parsing keeps deep nesting off the call stack, and numbers as strings bring every
    // number to RawNumber.
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    // Lone surrogates as their bytes: the text checked as UTF-8 first, then read without the check (the bytes put in
    // place of the escapes are no UTF-8); without any, every string read is well-formed UTF-8.
    std::optional<std::string> withBytes;
    const bool checked = (options & kReadingLoneSurrogates) != 0;
    if (checked) {
        if (!isValidUtf8(utf8)) {
            setError(error, "JSON text is not valid: Invalid encoding in string.");
            return nullptr;
        }
        withBytes = loneSurrogatesAsBytes(utf8);
        // utf8 now views the string held by withBytes, which therefore has to live until parsing
        // ends. Offsets in later messages count in this rewritten text, where a replaced escape
        // takes three bytes instead of six.
        if (withBytes) utf8 = *withBytes;
    }
    rapidjson::MemoryStream stream(utf8.data(), utf8.size());
    rapidjson::Reader reader;
    Builder builder(options, checked && !withBytes);
    rapidjson::ParseResult result = checked
                                        ? reader.Parse<kFlags & ~rapidjson::kParseValidateEncodingFlag>(stream, builder)
                                        : reader.Parse<kFlags>(stream, builder);
    if (!result) {
        // When a handler returns false the reader reports a mere termination, so the builder's
        // flags are asked first for the actual reason.
        if (builder.tooDeep()) {
            setError(error,
                     "JSON text nests deeper than 512 levels (at offset " + std::to_string(result.Offset()) + ").");
        } else if (builder.numberTooBig()) {
            setError(error, std::string("JSON text is not valid: ") +
                                rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig) + " (at offset " +
                                std::to_string(result.Offset()) + ").");
        } else {
            setError(error, std::string("JSON text is not valid: ") + rapidjson::GetParseError_En(result.Code()) +
                                " (at offset " + std::to_string(result.Offset()) + ").");
        }
        return nullptr;
    }
    // The reader takes a zero byte for the end of the text: anything after it is garbage.
    if (stream.Tell() < utf8.size()) {
        setError(error, "JSON text is not valid: garbage at end (at offset " + std::to_string(stream.Tell()) + ").");
        return nullptr;
    }
    Id root = builder.result();
    // The root's kind is judged after parsing: a bare 12 is read without error and refused here
    // unless fragments are allowed.
    if (!(options & kReadingAllowFragments) && !is<Array>(root) && !is<Dictionary>(root)) {
        setError(error, "JSON text did not start with array or object and option to allow fragments not set.");
        return nullptr;
    }
    return root;
}

// Runs the reader against Checker, so no objects are made. Of the options, kReadingAllowFragments
// is the one that counts here.
bool PlatformJson::isValidJSONText(std::string_view utf8, unsigned options) {
    if (utf8.empty()) return false;
    rapidjson::MemoryStream stream(utf8.data(), utf8.size());
    rapidjson::Reader reader;
    Checker checker;
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    // Text without bytes above 0x7f is well-formed UTF-8 as it stands: its strings need no checking.
    const bool ascii = isAscii(utf8);
    const bool parsed = ascii
                            ? !reader.Parse<kFlags & ~rapidjson::kParseValidateEncodingFlag>(stream, checker).IsError()
                            : !reader.Parse<kFlags>(stream, checker).IsError();
    // A zero byte ends the reader without an error, so its position must also show that the whole
    // text was used.
    if (!parsed || stream.Tell() < utf8.size()) return false;
    return (options & kReadingAllowFragments) || checker.rootIsContainer();
}

Id PlatformJson::JSONObjectWithData(const Data& data, unsigned options, std::shared_ptr<Error>* error) {
    return JSONObjectWithData(data.view(), options, error);
}

std::optional<std::string> PlatformJson::stringWithJSONObject(const Id& object, unsigned options,
                                                              std::shared_ptr<Error>* error) {
    if (error) *error = nullptr;
    if (!object) {
        setError(error, "Invalid top-level type in JSON write (nil)");
        return std::nullopt;
    }
    if (!(options & kWritingFragmentsAllowed) && !is<Array>(object) && !is<Dictionary>(object)) {
        setError(error, "Invalid top-level type in JSON write");
        return std::nullopt;
    }
    Writer writer(options, error);
    // The writer has already set the error when this fails, and the partial text goes away with
    // it.
    if (!writer.write(*object, 0)) return std::nullopt;
    // text() returns a reference to the local writer's string; moving from it hands over the
    // buffer without a copy.
    return std::move(writer.text());
}

std::shared_ptr<Data> PlatformJson::dataWithJSONObject(const Id& object, unsigned options,
                                                       std::shared_ptr<Error>* error) {
    auto text = stringWithJSONObject(object, options, error);
    if (!text) return nullptr;
    std::string bytes = std::move(*text);
    return Data::create(bytes);
}

bool PlatformJson::isValidJSONObject(const Id& object) {
    // The object is written in full and the text dropped, so the answer follows the default
    // writing options and costs as much as a real write.
    return stringWithJSONObject(object).has_value();
}

} // namespace pf
