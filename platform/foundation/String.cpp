/*
 * Implements an immutable text that is stored as UTF-8 but measured and indexed in UTF-16 units.
 * Methods that take or return an index convert between the two forms through the helpers of
 * Utf16.h, while searches, equality and hashing work on the bytes directly. Results that are new
 * texts go through create(), so the receiver stays as it was. Length and well-formedness are
 * worked out on first use and kept in relaxed atomics, which lets const methods fill them from
 * several threads. The number readers share one habit: they take the longest leading part that
 * fits and ignore what follows.
 */
#include "platform/foundation/String.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/foundation/Array.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/MutableString.h"
#include "platform/foundation/Utf16.h"

namespace pf {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Leading integer: white space, optional sign, digits. Saturates at the limits.
long long leadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned long long value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Asks whether value * 10 + digit still fits. For digit 5 the bound is
        // (18446744073709551615 - 5) / 10 = 1844674407370955161, and a larger value would wrap.
        // The flag stays set, so later digits no longer matter.
        if (value > (ULLONG_MAX - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (negative) {
        // The magnitude of LLONG_MIN is 9223372036854775808, one more than LLONG_MAX, so it cannot
        // be cast to signed and then negated; it is returned by name instead.
        if (overflow || value > static_cast<unsigned long long>(LLONG_MAX) + 1) return LLONG_MIN;
        return value == static_cast<unsigned long long>(LLONG_MAX) + 1 ? LLONG_MIN : -static_cast<long long>(value);
    }
    if (overflow || value > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
    return static_cast<long long>(value);
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUtf8(const std::string& s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

} // namespace

String::String(std::string utf8) : mText(std::move(utf8)) {}
String::~String() = default;

std::shared_ptr<String> String::create(std::string utf8) {
    return std::make_shared<String>(std::move(utf8));
}

std::shared_ptr<String> String::createWithUtf16(std::u16string_view utf16) {
    return create(utf16ToUtf8(utf16));
}

const std::shared_ptr<String>& String::empty() {
    static const std::shared_ptr<String> instance = create();
    return instance;
}

std::u16string String::utf16() const {
    return utf8ToUtf16(mText);
}

std::size_t String::length() const {
    // The all-ones value means not yet counted. Threads that race here count the same text and
    // store the same number, so relaxed order is enough. Code that changes mText has to put the
    // all-ones value back, and 0 into mUtf8State.
    std::size_t length = mLength16.load(std::memory_order_relaxed);
    if (length == static_cast<std::size_t>(-1)) {
        length = utf16Length(mText);
        mLength16.store(length, std::memory_order_relaxed);
    }
    return length;
}

char16_t String::characterAtIndex(std::size_t index) const {
    if (index >= length()) raise(kRangeException, "-[%@ characterAtIndex:]: Range or index out of bounds", className());
    return utf16CharacterAt(mText, index);
}

std::shared_ptr<String> String::substringWithRange(Range range) const {
    std::size_t len = length();
    // Compares length with what is left after location, because location + length could wrap. The
    // first test must come first, or the subtraction would underflow. With len 5, {3, 2} and {5,
    // 0} pass, and {3, 3} raises.
    if (range.location > len || range.length > len - range.location)
        raise(kRangeException, "-[%@ substringWithRange:]: Range {%lu, %lu} out of bounds; string length %lu",
              className(), range.location, range.length, len);
    return create(utf16Substring(mText, range));
}

std::shared_ptr<String> String::substringFromIndex(std::size_t index) const {
    std::size_t len = length();
    if (index > len)
        raise(kRangeException, "-[%@ substringFromIndex:]: Index %lu out of bounds; string length %lu", className(),
              index, len);
    return create(utf16Substring(mText, {index, len - index}));
}

std::shared_ptr<String> String::substringToIndex(std::size_t index) const {
    std::size_t len = length();
    if (index > len)
        raise(kRangeException, "-[%@ substringToIndex:]: Index %lu out of bounds; string length %lu", className(),
              index, len);
    return create(utf16Substring(mText, {0, index}));
}

Range String::rangeOfString(std::string_view other) const {
    if (other.empty()) return {kNotFound, 0};
    // find() answers a byte offset, which is then turned into UTF-16 units. Searching "é=" for "="
    // finds byte 2, since "é" takes two bytes, and returns {1, 1}.
    std::size_t at = mText.find(other);
    if (at == std::string::npos) return {kNotFound, 0};
    std::size_t start = utf16IndexOfUtf8Offset(mText, at);
    return {start, utf16Length(other)};
}

ComparisonResult String::compare(std::string_view other) const {
    // The cast needs compareUtf16 to answer exactly -1, 0 or 1, the values of the enumerators.
    return static_cast<ComparisonResult>(compareUtf16(mText, other));
}

ComparisonResult String::compare(const String& other) const {
    return compare(std::string_view(other.mText));
}

ComparisonResult String::caseInsensitiveCompare(const String& other) const {
    return static_cast<ComparisonResult>(caseInsensitiveCompareUtf16(mText, other.mText));
}

// An empty prefix answers false, unlike the usual string functions; hasSuffix() and
// rangeOfString() treat empty text as not found too.
bool String::hasPrefix(std::string_view prefix) const {
    return !prefix.empty() && mText.size() >= prefix.size() && mText.compare(0, prefix.size(), prefix) == 0;
}

bool String::hasSuffix(std::string_view suffix) const {
    return !suffix.empty() && mText.size() >= suffix.size() &&
           mText.compare(mText.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One forward pass over the code points: start is fixed at the first one outside the set, and end
// moves behind each further one. Members in the middle therefore stay: trimming spaces from " a b
// " gives start 1, end 4 and "a b".
std::shared_ptr<String> String::stringByTrimmingCharactersInSet(const CharacterSet& set) const {
    std::size_t pos = 0, start = 0, end = 0;
    bool seen = false;
    while (pos < mText.size()) {
        std::size_t before = pos;
        char32_t cp = decodeUtf8(mText, pos);
        if (!set.characterIsMember(cp)) {
            if (!seen) start = before;
            seen = true;
            end = pos;
        }
    }
    if (!seen) return create();
    return create(mText.substr(start, end - start));
}

std::shared_ptr<String> String::stringByAppendingString(std::string_view other) const {
    std::string text = mText;
    text.append(other);
    return create(std::move(text));
}

// The root locale keeps the result independent of the host's language; under Turkish rules "I"
// would become a dotless i. Case mapping may also change the length, as "ß" becomes "SS" in
// uppercaseString().
std::shared_ptr<String> String::lowercaseString() const {
    return create(toUtf8(fromUtf8(mText).toLower(icu::Locale::getRoot())));
}

std::shared_ptr<String> String::uppercaseString() const {
    return create(toUtf8(fromUtf8(mText).toUpper(icu::Locale::getRoot())));
}

std::shared_ptr<Array> String::componentsSeparatedByString(std::string_view separator) const {
    std::vector<Id> parts;
    // find() would match an empty separator at the same place forever, so the whole text is
    // returned as the one part.
    if (separator.empty()) {
        parts.push_back(create(mText));
        return Array::create(std::move(parts));
    }
    std::size_t start = 0;
    while (true) {
        std::size_t at = mText.find(separator, start);
        if (at == std::string::npos) break;
        parts.push_back(create(mText.substr(start, at - start)));
        start = at + separator.size();
    }
    // The rest after the last separator is added even when empty, so n separators give n + 1
    // parts: "a,,b," split at "," gives "a", "", "b" and "".
    parts.push_back(create(mText.substr(start)));
    return Array::create(std::move(parts));
}

const char* String::className() const {
    return "NSString";
}

bool String::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* s = dynamic_cast<const String*>(&other);
    // Compares bytes, so composed and decomposed spellings of one letter differ. hash() reads the
    // same bytes, which keeps equal strings at equal hashes.
    return s && s->mText == mText;
}

std::size_t String::hashOfUtf8(std::string_view utf8) {
    std::uint64_t h = 14695981039346656037ull;
    // The bytes are read as unsigned char; a negative signed char would widen and flip the upper
    // bits of h as well.
    for (unsigned char c : utf8) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

bool String::isWellFormedUtf8() const {
    uint8_t state = mUtf8State.load(std::memory_order_relaxed);
    if (state == 0) {
        state = isValidUtf8(mText) ? 1 : 2;
        mUtf8State.store(state, std::memory_order_relaxed);
    }
    return state == 1;
}

// The caller vouches for the text. Nothing is checked here, and isWellFormedUtf8() will answer
// true from the stored state without looking.
std::shared_ptr<String> String::createWellFormed(std::string utf8) {
    auto string = std::make_shared<String>(std::move(utf8));
    string->mUtf8State.store(1, std::memory_order_relaxed);
    return string;
}

std::size_t String::hash() const {
    return hashOfUtf8(mText);
}

std::string String::description() const {
    return mText;
}

// Shares the object instead of duplicating it, which holds only while the text cannot change; a
// subclass with changeable text has to override this.
Id String::copy() const {
    return self();
}

Id String::mutableCopy() const {
    return MutableString::create(mText);
}

int String::intValue() const {
    long long v = leadingInteger(mText);
    // Clamps rather than cutting off the high bits: "4294967296" gives INT_MAX, not 0.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

long long String::integerValue() const {
    return leadingInteger(mText);
}

long long String::longLongValue() const {
    return leadingInteger(mText);
}

unsigned long long String::unsignedLongLongValue() const {
    std::size_t i = 0;
    while (i < mText.size() && isSpace(mText[i]))
        ++i;
    // A negative number goes through the signed reader and wraps: "-1" gives 18446744073709551615.
    if (i < mText.size() && mText[i] == '-') return static_cast<unsigned long long>(leadingInteger(mText));
    if (i < mText.size() && mText[i] == '+') ++i;
    unsigned long long value = 0;
    for (; i < mText.size() && mText[i] >= '0' && mText[i] <= '9'; ++i) {
        unsigned digit = static_cast<unsigned>(mText[i] - '0');
        if (value > (ULLONG_MAX - digit) / 10) return ULLONG_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// Measures the number first and hands strtod() only that slice, so that strtod() cannot apply its
// wider syntax: "0x10" gives 0 here, not 16.
double String::doubleValue() const {
    // White space, sign, digits, fraction, exponent; nothing else (no hexadecimal, no inf or nan).
    std::size_t i = 0, n = mText.size();
    while (i < n && isSpace(mText[i]))
        ++i;
    std::size_t start = i;
    if (i < n && (mText[i] == '+' || mText[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && mText[i] >= '0' && mText[i] <= '9')
        ++i, ++digits;
    if (i < n && mText[i] == '.') {
        ++i;
        while (i < n && mText[i] >= '0' && mText[i] <= '9')
            ++i, ++digits;
    }
    // Digits on both sides of the point count together, so ".5" and "5." are numbers, while "."
    // and "-" give 0.
    if (digits == 0) return 0;
    if (i < n && (mText[i] == 'e' || mText[i] == 'E')) {
        // Looks ahead with j and moves i only when the exponent has a digit, so "2e+" reads as 2.
        std::size_t j = i + 1;
        if (j < n && (mText[j] == '+' || mText[j] == '-')) ++j;
        if (j < n && mText[j] >= '0' && mText[j] <= '9') {
            while (j < n && mText[j] >= '0' && mText[j] <= '9')
                ++j;
            i = j;
        }
    }
    std::string number = mText.substr(start, i - start);
    return std::strtod(number.c_str(), nullptr);
}

float String::floatValue() const {
    return static_cast<float>(doubleValue());
}

bool String::boolValue() const {
    std::size_t i = 0;
    while (i < mText.size() && isSpace(mText[i]))
        ++i;
    // Past one sign and the zeros, the next character decides: "-007" is true, "0.5" is false
    // because it stops at the point.
    if (i < mText.size() && (mText[i] == '+' || mText[i] == '-')) ++i;
    while (i < mText.size() && mText[i] == '0')
        ++i;
    if (i >= mText.size()) return false;
    char c = mText[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace pf
