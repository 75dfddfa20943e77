/*
 * Parses JSON by recursive descent over one shared cursor, c, which the steps move forward as they
 * consume bytes. fragmentWithString sets the cursor and runs scanValue, which picks a step by the
 * leading byte; the array and dictionary steps call scanValue again for their contents. Steps
 * return false on failure after adding an error, and the container steps add their own context on
 * the way out, so the trace grows from the cause outwards. The terminating zero is the only end
 * marker, so no step may move the cursor past it.
 */
#include "codecs/trace/SRJsonScanner.h"

#include <cstring>

#include "codecs/trace/SRJsonBase.h"
#include "platform/foundation/DecimalNumber.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/MutableString.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Utf16.h"

namespace {

// Quotation mark, backslash and the control bytes 0x01 to 0x1F; the terminating zero stops the span too.
const char* stopSet() {
    // Built once and kept for the life of the program, so the returned pointer stays valid.
    static const std::string set = [] {
        std::string s = "\"\\";
        for (char b = 0x01; b <= 0x1f; ++b) {
            s += b;
        }
        return s;
    }();
    return set.c_str();
}

bool isWhitespace(char b) {
    // The range covers tab, line feed, vertical tab, form feed and carriage return. Zero is
    // outside it, which is what stops skipWhitespace at the end of the text.
    return b == ' ' || (b >= 0x09 && b <= 0x0d);
}

bool isDigit(char b) {
    return b >= '0' && b <= '9';
}

// Gives -1 for anything that is not a hex digit, the terminating zero included; scanHexQuad relies
// on that to stop at the end of the text.
int hexValue(char b) {
    if (b >= '0' && b <= '9') {
        return b - '0';
    }
    if (b >= 'a' && b <= 'f') {
        return b - 'a' + 10;
    }
    if (b >= 'A' && b <= 'F') {
        return b - 'A' + 10;
    }
    return -1;
}

// Compares the bytes at the cursor with a literal without reading past the terminating zero.
bool matches(const char* cursor, const char* literal) {
    for (; *literal != '\0'; ++cursor, ++literal) {
        if (*cursor != *literal) {
            return false;
        }
    }
    return true;
}

// Appends a run of bytes as UTF-8; ill-formed sequences become U+FFFD so the text stays well formed.
void appendRun(std::string& into, const char* run, std::size_t length) {
    std::string_view bytes(run, length);
    if (pf::isValidUtf8(bytes)) {
        into.append(bytes);
        return;
    }
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // decodeUtf8 moves pos forward, which is what ends this loop.
        pf::appendUtf8(into, pf::decodeUtf8(bytes, pos));
    }
}

} // namespace

// The steps below depend on this set-up: a cleared trace, depth zero and a cursor on the first
// byte. Depth is reset because a failed parse leaves containers without leaveContainer.
pf::Id SRJsonScanner::fragmentWithString(const std::shared_ptr<pf::String>& text) {
    mOwner.clearErrorTrace();
    if (!text) {
        mOwner.addErrorWithCode(12, "Input was 'nil'");
        return nullptr;
    }
    mOwner.setDepth(0);
    c = text->UTF8String();
    pf::Id value;
    bool ok = scanValue(value);
    if (ok) {
        // A value may end before the text does: "12 x" scans as 12 and is then refused with error
        // 10, while trailing whitespace is accepted.
        skipWhitespace();
        if (*c != '\0') {
            mOwner.addErrorWithCode(10, "Garbage after JSON");
            ok = false;
        }
    }
    // The cursor points into the text's bytes, so it must not outlive the call. scanIsAtEnd takes
    // null to mean that nothing is being parsed.
    c = nullptr;
    return ok ? value : nullptr;
}

// Parses first and checks the type afterwards, so a scalar such as 5 is fully scanned and then
// refused with error 4 as the only error in the trace. The text null is refused the same way,
// because it yields the pf::Null object and not a null pointer.
pf::Id SRJsonScanner::objectWithString(const std::shared_ptr<pf::String>& text) {
    pf::Id value = fragmentWithString(text);
    if (!value) {
        return nullptr;
    }
    if (pf::is<pf::Dictionary>(value) || pf::is<pf::Array>(value)) {
        return value;
    }
    mOwner.addErrorWithCode(4, "Valid fragment, but not JSON");
    return nullptr;
}

[[gnu::noinline]] bool SRJsonScanner::failWithByte(unsigned code, const char* format, char byte) {
    mOwner.addErrorWithCode(code,
                            pf::stringWithFormat(format, static_cast<unsigned>(static_cast<unsigned char>(byte))));
    return false;
}

[[gnu::noinline]] bool SRJsonScanner::failWithKey(const pf::Id& key) {
    mOwner.addErrorWithCode(3, pf::stringWithFormat("Object value expected for key: %@", key));
    return false;
}

void SRJsonScanner::skipWhitespace() {
    while (isWhitespace(*c)) {
        ++c;
    }
}

bool SRJsonScanner::scanIsAtEnd() {
    if (c == nullptr) {
        return true;
    }
    skipWhitespace();
    return *c == '\0';
}

bool SRJsonScanner::scanValue(pf::Id& value) {
    skipWhitespace();
    // The leading byte is consumed here, so the scanRestOf steps start just after it.
    char b = *c++;
    switch (b) {
    case '{':
        return scanRestOfDictionary(value);
    case '[':
        return scanRestOfArray(value);
    case '"':
        return scanRestOfString(value);
    case 't':
        return scanRestOfTrue(value);
    case 'f':
        return scanRestOfFalse(value);
    case 'n':
        return scanRestOfNull(value);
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
        // The digit or minus is part of the number, so it is given back for scanNumber to include
        // in its span.
        --c;
        return scanNumber(value);
    case '+':
        mOwner.addErrorWithCode(2, "Leading + disallowed in number");
        return false;
    case '\0':
        // Keep the cursor on the terminating zero.
        --c;
        mOwner.addErrorWithCode(11, "Unexpected end of string");
        return false;
    default:
        mOwner.addErrorWithCode(3, "Unrecognised leading character");
        return false;
    }
}

bool SRJsonScanner::scanRestOfTrue(pf::Id& value) {
    if (!matches(c, "rue")) {
        mOwner.addErrorWithCode(3, "Expected 'true'");
        return false;
    }
    c += 3;
    value = pf::Number::numberWithBool(true);
    return true;
}

bool SRJsonScanner::scanRestOfFalse(pf::Id& value) {
    if (!matches(c, "alse")) {
        mOwner.addErrorWithCode(3, "Expected 'false'");
        return false;
    }
    c += 4;
    value = pf::Number::numberWithBool(false);
    return true;
}

bool SRJsonScanner::scanRestOfNull(pf::Id& value) {
    if (!matches(c, "ull")) {
        mOwner.addErrorWithCode(3, "Expected 'null'");
        return false;
    }
    c += 3;
    value = pf::Null::null();
    return true;
}

// Starts after the opening bracket. Each enclosing array adds one error to a failure inside it:
// [[x]] gives "Unrecognised leading character" and then "Expected value while parsing array"
// twice. The result is assigned only on success.
bool SRJsonScanner::scanRestOfArray(pf::Id& value) {
    if (!mOwner.enterContainer()) {
        return false;
    }
    auto array = pf::MutableArray::arrayWithCapacity(8);
    while (*c != '\0') {
        skipWhitespace();
        if (*c == ']') {
            ++c;
            mOwner.leaveContainer();
            value = array;
            return true;
        }
        pf::Id element;
        if (!scanValue(element)) {
            mOwner.addErrorWithCode(3, "Expected value while parsing array");
            return false;
        }
        array->addObject(std::move(element));
        skipWhitespace();
        if (*c == ',') {
            ++c;
            skipWhitespace();
            // Without this test the top of the loop would take the bracket as a normal end, and
            // [1,] would pass.
            if (*c == ']') {
                mOwner.addErrorWithCode(9, "Trailing comma disallowed in array");
                return false;
            }
        }
    }
    mOwner.addErrorWithCode(11, "End of input while parsing array");
    return false;
}

// Works like scanRestOfArray, with a quoted key and a colon before each value. A failing value is
// reported with its key: {"a":x} gives "Unrecognised leading character", then "Object value
// expected for key: a".
bool SRJsonScanner::scanRestOfDictionary(pf::Id& value) {
    if (!mOwner.enterContainer()) {
        return false;
    }
    auto dictionary = pf::MutableDictionary::dictionaryWithCapacity(7);
    while (*c != '\0') {
        skipWhitespace();
        if (*c == '}') {
            ++c;
            mOwner.leaveContainer();
            value = dictionary;
            return true;
        }
        pf::Id key;
        if (*c != '"') {
            mOwner.addErrorWithCode(3, "Object key string expected");
            return false;
        }
        // scanRestOfString expects the cursor after the opening quotation mark.
        ++c;
        if (!scanRestOfString(key)) {
            mOwner.addErrorWithCode(3, "Object key string expected");
            return false;
        }
        skipWhitespace();
        if (*c != ':') {
            mOwner.addErrorWithCode(3, "Expected ':' separating key and value");
            return false;
        }
        ++c;
        pf::Id member;
        if (!scanValue(member)) {
            return failWithKey(key);
        }
        // The key is passed without a move, unlike the member, which is not needed again.
        dictionary->setObject(std::move(member), key);
        skipWhitespace();
        if (*c == ',') {
            ++c;
            skipWhitespace();
            if (*c == '}') {
                mOwner.addErrorWithCode(9, "Trailing comma disallowed in object");
                return false;
            }
        }
    }
    mOwner.addErrorWithCode(11, "End of input while parsing object");
    return false;
}

bool SRJsonScanner::scanRestOfString(pf::Id& value) {
    std::string text;
    text.reserve(16);
    if (!scanString(text)) {
        return false;
    }
    value = pf::MutableString::create(std::move(text));
    return true;
}

// Alternates between copying a run of plain bytes and decoding one escape, until the closing
// quotation mark. The bytes of a multi-byte UTF-8 character are all 0x80 or above and the stops
// are below that, so a run never ends inside a character.
bool SRJsonScanner::scanString(std::string& into) {
    const char* stops = stopSet();
    for (;;) {
        std::size_t run = std::strcspn(c, stops);
        if (run > 0) {
            appendRun(into, c, run);
            c += run;
        }
        if (*c == '"') {
            ++c;
            return true;
        }
        // An end of text within or after a run also lands here and is reported as byte 0x0. Only
        // an end straight after a complete escape gets error 11 below.
        if (*c != '\\') {
            return failWithByte(5, "Unescaped control character '0x%x'", *c);
        }
        ++c;
        char escape = *c;
        switch (escape) {
        case '"':
        case '/':
        case '\\':
            into += escape;
            ++c;
            break;
        case 'b':
            into += '\b';
            ++c;
            break;
        case 'f':
            into += '\f';
            ++c;
            break;
        case 'n':
            into += '\n';
            ++c;
            break;
        case 'r':
            into += '\r';
            ++c;
            break;
        case 't':
            into += '\t';
            ++c;
            break;
        case 'u':
            ++c;
            if (!scanUnicodeChar(into)) {
                mOwner.addErrorWithCode(6, "Broken unicode character");
                return false;
            }
            break;
        default:
            return failWithByte(8, "Illegal escape sequence '0x%x'", escape);
        }
        if (*c == '\0') {
            mOwner.addErrorWithCode(11, "Unexpected EOF while parsing string");
            return false;
        }
    }
}

// Reads four hex digits, upper or lower case, most significant first: 00e9 gives 0, 0, 14 and then
// 14 * 16 + 9 = 233.
bool SRJsonScanner::scanHexQuad(unsigned& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        char b = *c;
        int digit = hexValue(b);
        if (b != '\0') {
            // The cursor moves past the byte it looked at, a bad one too; never past the terminating zero.
            ++c;
        }
        if (digit < 0) {
            mOwner.addErrorWithCode(6, "Missing hex digit in quad");
            return false;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// A character above U+FFFF takes two escapes, a high surrogate followed by a low one. Either half
// alone is an error, so no surrogate reaches the UTF-8 text. A bad digit in the first quad leaves
// three errors, from scanHexQuad, from here and from scanString.
bool SRJsonScanner::scanUnicodeChar(std::string& into) {
    unsigned high = 0;
    if (!scanHexQuad(high)) {
        mOwner.addErrorWithCode(6, "Missing hex quad");
        return false;
    }
    char32_t character = high;
    if (high >= 0xdc00 && high <= 0xdfff) {
        mOwner.addErrorWithCode(6, "Invalid high character in surrogate pair");
        return false;
    }
    if (high >= 0xd800 && high <= 0xdbff) {
        // The second byte is read only when the first is a backslash, so the test cannot pass the
        // terminating zero.
        if (!(c[0] == '\\' && c[1] == 'u')) {
            mOwner.addErrorWithCode(6, "Missing low character in surrogate pair");
            return false;
        }
        c += 2;
        unsigned low = 0;
        if (!scanHexQuad(low)) {
            mOwner.addErrorWithCode(6, "Missing low character in surrogate pair");
            return false;
        }
        if (low < 0xdc00 || low > 0xdfff) {
            mOwner.addErrorWithCode(6, "Invalid low surrogate char");
            return false;
        }
        // Each half carries ten bits. D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
        character = 0x10000 + (high - 0xd800) * 0x400 + (low - 0xdc00);
    }
    pf::appendUtf8(into, character);
    return true;
}

// Checks the JSON number grammar by moving the cursor, then hands the whole span to the decimal
// type, so no digits pass through floating point here. For -12.5e3 the stages take the minus, 12,
// .5 and e3. It stops at the first byte that does not fit and leaves that byte to the caller.
bool SRJsonScanner::scanNumber(pf::Id& value) {
    const char* start = c;
    if (*c == '-') {
        ++c;
    }
    // A leading zero must stand alone: 0 and 0.5 pass, 01 and -01 fail.
    if (*c == '0') {
        ++c;
        if (isDigit(*c)) {
            mOwner.addErrorWithCode(2, "Leading 0 disallowed in number");
            return false;
        }
    } else if (!isDigit(*c)) {
        mOwner.addErrorWithCode(2, "No digits after initial minus");
        return false;
    } else {
        while (isDigit(*c)) {
            ++c;
        }
    }
    if (*c == '.') {
        ++c;
        if (!isDigit(*c)) {
            mOwner.addErrorWithCode(2, "No digits after decimal point");
            return false;
        }
        while (isDigit(*c)) {
            ++c;
        }
    }
    if (*c == 'e' || *c == 'E') {
        ++c;
        if (*c == '-' || *c == '+') {
            ++c;
        }
        if (!isDigit(*c)) {
            mOwner.addErrorWithCode(2, "No digits after exponent");
            return false;
        }
        while (isDigit(*c)) {
            ++c;
        }
    }
    auto number =
        pf::DecimalNumber::decimalNumberWithString(std::string_view(start, static_cast<std::size_t>(c - start)));
    if (!number) {
        mOwner.addErrorWithCode(2, "Failed creating decimal instance");
        return false;
    }
    value = number;
    return true;
}
