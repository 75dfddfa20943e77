/*
 * Interprets printf-style formats against arguments that carry their own type.
 * stringWithFormatArgs copies plain text, parses each directive into flags, width, precision,
 * length and conversion, then asks the next FormatArg for a value of the type that conversion
 * needs, so a mismatched argument is converted rather than misread. Numbers go through snprintf
 * with a rebuilt directive; text is padded here. Arguments are used up in order, a star taking one
 * as well, and a conversion that finds none left adds nothing.
 */
#include "platform/foundation/Format.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Utf16.h"

namespace pf {

long long FormatArg::asSigned() const {
    switch (mKind) {
    case Kind::Signed:
        return mSigned;
    case Kind::Unsigned:
        // Keeps the bits, so the largest unsigned value becomes -1.
        return static_cast<long long>(mUnsigned);
    case Kind::Double:
        return static_cast<long long>(mDouble);
    case Kind::Pointer:
        return static_cast<long long>(reinterpret_cast<std::uintptr_t>(mPointer));
    case Kind::Object:
        return mObject ? mObject->longLongValue() : 0;
    case Kind::Text:
        return 0;
    }
    return 0;
}

unsigned long long FormatArg::asUnsigned() const {
    switch (mKind) {
    case Kind::Unsigned:
        return mUnsigned;
    case Kind::Signed:
        return static_cast<unsigned long long>(mSigned);
    case Kind::Double:
        // Goes through the signed type because converting a negative double straight to unsigned
        // is undefined; -1.0 becomes the largest unsigned value.
        return static_cast<unsigned long long>(static_cast<long long>(mDouble));
    case Kind::Pointer:
        return reinterpret_cast<std::uintptr_t>(mPointer);
    case Kind::Object:
        return mObject ? mObject->unsignedLongLongValue() : 0;
    case Kind::Text:
        return 0;
    }
    return 0;
}

double FormatArg::asDouble() const {
    switch (mKind) {
    case Kind::Double:
        return mDouble;
    case Kind::Signed:
        return static_cast<double>(mSigned);
    case Kind::Unsigned:
        return static_cast<double>(mUnsigned);
    case Kind::Object:
        return mObject ? mObject->doubleValue() : 0;
    case Kind::Pointer:
    case Kind::Text:
        return 0;
    }
    return 0;
}

std::string FormatArg::asText() const {
    switch (mKind) {
    case Kind::Text:
        return std::string(mText);
    case Kind::Object:
        return mObject ? mObject->description() : std::string("(null)");
    case Kind::Signed:
        return std::to_string(mSigned);
    case Kind::Unsigned:
        return std::to_string(mUnsigned);
    case Kind::Double: {
        char buffer[64];
        // %g keeps six significant digits and drops trailing zeros: 0.1234567 becomes "0.123457"
        // and 2.0 becomes "2".
        std::snprintf(buffer, sizeof buffer, "%g", mDouble);
        return buffer;
    }
    case Kind::Pointer: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", mPointer);
        return buffer;
    }
    }
    return {};
}

namespace {

// T must be the exact type that the directive in spec names, since snprintf reads the value by
// that directive alone.
template <class T> void appendPrintf(std::string& out, const std::string& spec, T value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length even when it had to cut the text. A result of 128 does not
    // fit in small, because the terminating zero needs a byte too, so the second pass uses a
    // buffer of n + 1.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<std::size_t>(n));
}

void appendPadded(std::string& out, std::string_view text, int width, bool leftAlign) {
    // Width counts bytes, not characters. A width of 5 pads "ab" with 3 spaces; -1, meaning none
    // was given, pads nothing.
    std::size_t pad = width > 0 && static_cast<std::size_t>(width) > text.size() ? width - text.size() : 0;
    if (!leftAlign) out.append(pad, ' ');
    out.append(text);
    if (leftAlign) out.append(pad, ' ');
}

} // namespace

std::string stringWithFormatArgs(const char* format, const FormatArg* args, std::size_t count) {
    std::string out;
    if (!format) return out;
    std::size_t next = 0;
    auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };

    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* start = p;
            while (*p && *p != '%')
                ++p;
            out.append(start, static_cast<std::size_t>(p - start));
            continue;
        }
        // Remembered so that an unknown or cut-off directive can be copied out as written.
        const char* specStart = p++;
        std::string flags;
        while (*p && std::string_view("-+ #0'").find(*p) != std::string_view::npos) {
            // The apostrophe, printf's flag for grouping digits, is accepted but left out of the
            // rebuilt directive.
            if (*p != '\'') flags += *p;
            ++p;
        }
        int width = -1;
        if (*p == '*') {
            const FormatArg* a = take();
            width = a ? static_cast<int>(a->asSigned()) : 0;
            // As in printf, a negative width from an argument means left alignment: -8 becomes the
            // flag '-' and width 8.
            if (width < 0) {
                flags += '-';
                width = -width;
            }
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            width = 0;
            while (*p >= '0' && *p <= '9')
                width = width * 10 + (*p++ - '0');
        }
        // -1 stands for no precision. A bare "." means 0, and a negative value from a star
        // argument counts as none given.
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') {
                const FormatArg* a = take();
                precision = a ? static_cast<int>(a->asSigned()) : 0;
                if (precision < 0) precision = -1;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9')
                    precision = precision * 10 + (*p++ - '0');
            }
        }
        // Length modifier: 0 none, 1 hh, 2 h, 3 l/ll/q/z/t/j, 4 L
        int length = 0;
        while (*p && std::string_view("hlqztjL").find(*p) != std::string_view::npos) {
            // The first h gives 2 and a second turns it into 1, while "ll" simply stays at 3.
            if (*p == 'h')
                length = (length == 2) ? 1 : 2;
            else if (*p == 'L')
                length = 4;
            else
                length = 3;
            ++p;
        }
        char conversion = *p;
        if (!conversion) {
            // The format ends inside a directive, so the unfinished piece is kept as text.
            out.append(specStart);
            break;
        }
        ++p;
        // Rebuilt without the length modifier, because each case below adds the one that fits the
        // type it passes: "%05hd" becomes "%05", then "%05lld".
        std::string spec = "%" + flags;
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);

        bool leftAlign = flags.find('-') != std::string::npos;
        switch (conversion) {
        case '%':
            out += '%';
            break;
        case '@':
        case 's':
        case 'S': {
            const FormatArg* a = take();
            if (!a) break;
            std::string text = a->asText();
            std::string_view view(text);
            // Precision cuts the text before it is padded: "%5.3s" with "abcdef" gives two spaces
            // and "abc".
            if (precision >= 0 && static_cast<std::size_t>(precision) < view.size()) view = view.substr(0, precision);
            appendPadded(out, view, width, leftAlign);
            break;
        }
        case 'd':
        case 'i': {
            const FormatArg* a = take();
            if (!a) break;
            long long v = a->asSigned();
            // Narrowed first to the size the modifier names, since the value is then printed as
            // long long: 300 under %hhd prints 44, and 4294967297 under %d prints 1.
            if (length == 1)
                v = static_cast<signed char>(v);
            else if (length == 2)
                v = static_cast<short>(v);
            else if (length == 0)
                v = static_cast<int>(v);
            appendPrintf(out, spec + "ll" + conversion, v);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            const FormatArg* a = take();
            if (!a) break;
            unsigned long long v = a->asUnsigned();
            // The same narrowing without a sign: -1 prints ffffffff under %x but sixteen f's under
            // %lx.
            if (length == 1)
                v = static_cast<unsigned char>(v);
            else if (length == 2)
                v = static_cast<unsigned short>(v);
            else if (length == 0)
                v = static_cast<unsigned>(v);
            appendPrintf(out, spec + "ll" + conversion, v);
            break;
        }
        case 'c':
        case 'C': {
            const FormatArg* a = take();
            if (!a) break;
            std::string text;
            // %c emits a single byte, while %C takes a code point and writes it as UTF-8, possibly
            // several bytes.
            if (conversion == 'c')
                text.assign(1, static_cast<char>(a->asSigned()));
            else
                appendUtf8(text, static_cast<char32_t>(a->asUnsigned()));
            appendPadded(out, text, width, leftAlign);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            const FormatArg* a = take();
            if (!a) break;
            // The value is passed as a double, so an L modifier is not repeated; an integer
            // argument 3 under %.1f prints 3.0.
            appendPrintf(out, spec + conversion, a->asDouble());
            break;
        }
        case 'p': {
            const FormatArg* a = take();
            if (!a) break;
            // An object shows its own address; other kinds are converted to a number that is
            // printed as an address.
            const void* ptr = a->kind() == FormatArg::Kind::Pointer ? a->asPointer()
                              : a->kind() == FormatArg::Kind::Object
                                  ? static_cast<const void*>(a->asObject())
                                  : reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a->asUnsigned()));
            appendPrintf(out, spec + 'p', ptr);
            break;
        }
        default:
            // Unknown conversion: copied as written.
            out.append(specStart, static_cast<std::size_t>(p - specStart));
            break;
        }
    }
    return out;
}

} // namespace pf
