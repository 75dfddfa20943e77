// Checks made on property-list bytes before libplist sees them: it recurses without a limit and is lenient
// about the text of values.

#include "platform/foundation/PropertyListChecks.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pf::plist {

namespace {

// The first byte is the most significant: 0x01 0x02 gives 258. The caller must make sure that
// `size` bytes can be read and that `size` is at most 8, or the high bytes are shifted out.
std::uint64_t readBigEndian(const std::uint8_t* p, unsigned size) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Accepts an optional sign, then decimal digits or 0x and hex digits, with XML space around them.
// The value must fit signed 64-bit when negative and unsigned 64-bit otherwise.
bool isIntegerText(std::string_view text) {
    text = trimmed(text);
    // A copy is needed because the strto functions read up to a terminating NUL, which a
    // string_view does not have.
    std::string value(text);
    if (value.empty()) return false;
    bool negative = value[0] == '-';
    size_t digits = (value[0] == '-' || value[0] == '+') ? 1 : 0;
    int base = 10;
    // Asks for at least one character after the prefix. A bare "0x" stays decimal and fails at the
    // 'x'; for "-0x10" `digits` moves from 1 to 3.
    if (value.size() > digits + 2 && value[digits] == '0' && (value[digits + 1] == 'x' || value[digits + 1] == 'X')) {
        base = 16;
        digits += 2;
    }
    // Catches a sign with nothing after it.
    if (digits >= value.size()) return false;
    // The strto functions skip spaces and take a sign of their own, so they cannot be the only
    // test: "+-5" would reach strtoull() as "-5" and be accepted.
    for (size_t i = digits; i < value.size(); ++i) {
        if (base == 10 ? !std::isdigit(static_cast<unsigned char>(value[i]))
                       : !std::isxdigit(static_cast<unsigned char>(value[i])))
            return false;
    }
    errno = 0;
    char* end = nullptr;
    if (negative)
        (void)std::strtoll(value.c_str(), &end, base);
    else
        (void)std::strtoull(value.c_str() + (value[0] == '+' ? 1 : 0), &end, base);
    // All characters are known to be digits by now, so what this finds is overflow, which sets
    // errno to ERANGE; hence the reset above.
    return errno == 0 && end && *end == '\0';
}

// Accepts whatever strtod() reads to the very end, which includes exponents, "inf" and "nan".
// "1.5x" fails because the parse stops at the 'x'.
bool isRealText(std::string_view text) {
    std::string value(trimmed(text));
    if (value.empty()) return false;
    char* end = nullptr;
    (void)std::strtod(value.c_str(), &end);
    return end && *end == '\0';
}

// "2013-07-15T12:30:45Z".
bool isDateText(std::string_view text) {
    text = trimmed(text);
    // Each 'd' stands for one digit and the other characters for themselves. Only the shape is
    // compared, not the range of the month or hour.
    static const char form[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != sizeof form - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i]) return false;
    }
    return true;
}

// Looks at the alphabet only, not at grouping or padding. Empty text passes, so an empty data
// element is accepted.
bool isBase64Text(std::string_view text) {
    for (char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=' || isXmlSpace(c)))
            return false;
    }
    return true;
}

} // namespace

// Walks the object graph of a binary property list from its top object. False for a structure that does not
// hold together, a cycle, or nesting beyond maxDepth.
bool binaryStructureIsSound(const std::uint8_t* p, size_t n, int maxDepth, std::string& why) {
    // Eight bytes of header, at least one byte of objects and the 32-byte trailer. The subtraction
    // below depends on it.
    if (n < 8 + 1 + 32) {
        why = "binary property list too short";
        return false;
    }
    const std::uint8_t* trailer = p + n - 32;
    unsigned offsetSize = trailer[6];
    unsigned refSize = trailer[7];
    std::uint64_t count = readBigEndian(trailer + 8, 8);
    std::uint64_t top = readBigEndian(trailer + 16, 8);
    std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    std::uint64_t objectsEnd = n - 32;
    // The order counts: the sizes are known to be nonzero before the division, and tableOffset to
    // be below objectsEnd before the subtraction. Dividing avoids the overflow that count *
    // offsetSize could have. With 8 bytes of table and offsets of 1 byte, a count of 9 is refused.
    // This also keeps the height vector below from growing larger than the input justifies.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count ||
        tableOffset < 8 || tableOffset >= objectsEnd || (objectsEnd - tableOffset) / offsetSize < count) {
        why = "binary property list trailer is inconsistent";
        return false;
    }
    // `object` must be below `count`; the trailer check ensures it for the top object and the walk
    // for each child. An offset is good only between the header and the offset table.
    auto offsetOf = [&](std::uint64_t object, std::uint64_t& offset) {
        offset = readBigEndian(p + tableOffset + object * offsetSize, offsetSize);
        return offset >= 8 && offset < tableOffset;
    };
    // Checks one object and finds its children (none for a scalar); false for a malformed object. Strings must
    // not hold a NUL (libplist asserts on one), and every length must lie inside the object area.
    auto children = [&](std::uint64_t object, std::uint64_t& first, std::uint64_t& refs) {
        std::uint64_t offset;
        refs = 0;
        if (!offsetOf(object, offset)) return false;
        std::uint8_t marker = p[offset];
        unsigned type = marker >> 4;
        // In order: data, ASCII string, UTF-16 string, array, set and dictionary. Their low four
        // bits hold a length, while the other types have no children to follow.
        bool sized = type == 0x4 || type == 0x5 || type == 0x6 || type == 0xA || type == 0xC || type == 0xD;
        if (!sized) return true;
        std::uint64_t length = marker & 0x0F;
        std::uint64_t pos = offset + 1;
        // A low nibble of 15 means that the length follows as an integer object. For 0x5F 0x10
        // 0x14 the second byte announces an integer of one byte, so the string has 20 bytes and
        // starts at offset + 3.
        if (length == 0x0F) {
            if (pos >= tableOffset) return false;
            std::uint8_t intMarker = p[pos];
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return false;
            unsigned size = 1u << (intMarker & 0x0F);
            if (pos + 1 + size > tableOffset) return false;
            length = readBigEndian(p + pos + 1, size);
            pos += 1 + size;
        }
        // Bounds the length before it is doubled for a dictionary below, where a huge one would
        // wrap around to a small number.
        if (length > tableOffset) return false;
        std::uint64_t room = tableOffset - pos;
        if (type == 0x4) return length <= room;
        if (type == 0x5) return length <= room && std::memchr(p + pos, 0, length) == nullptr;
        if (type == 0x6) {
            // The length counts UTF-16 units of two bytes, so the room is halved instead of the
            // length doubled.
            if (length > room / 2) return false;
            for (std::uint64_t i = 0; i < length; ++i) {
                if (p[pos + 2 * i] == 0 && p[pos + 2 * i + 1] == 0) return false;
            }
            return true;
        }
        // A dictionary stores all its key references and then all its value references, so 3
        // entries make 6 references. Keys are walked like any other child.
        std::uint64_t total = type == 0xD ? length * 2 : length;
        if (room / refSize < total) return false;
        first = pos;
        refs = total;
        return true;
    };
    // 0 unvisited, -1 on the current path, else 1 + height.
    std::vector<int> height(count, 0);
    // One object on the path being walked. `next` is the index of the reference to follow next,
    // and `tallest` the greatest height among the children finished so far.
    struct Frame {
        std::uint64_t object, first, refs, next;
        int tallest;
    };
    // An explicit stack, so that deep nesting in the input cannot exhaust the call stack.
    std::vector<Frame> stack;
    auto push = [&](std::uint64_t object) {
        Frame frame{object, 0, 0, 0, 0};
        if (!children(object, frame.first, frame.refs)) return false;
        height[object] = -1;
        stack.push_back(frame);
        return true;
    };
    if (!push(top)) {
        why = "binary property list object is malformed";
        return false;
    }
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.refs) {
            // A scalar gets height 1 and an array of scalars 2. Setting it also takes the object
            // off the current path, so a later reference to it is sharing and not a cycle.
            height[frame.object] = frame.tallest + 1;
            int done = height[frame.object];
            stack.pop_back();
            if (!stack.empty() && done > stack.back().tallest) stack.back().tallest = done;
            continue;
        }
        std::uint64_t child = readBigEndian(p + frame.first + frame.next * refSize, refSize);
        // Advanced before push(), which may reallocate the stack and leave `frame` dangling.
        ++frame.next;
        if (child >= count) {
            why = "binary property list reference out of range";
            return false;
        }
        if (height[child] == -1) {
            why = "binary property list contains a cycle";
            return false;
        }
        // Already walked through another reference. Its stored height is used again, so a widely
        // shared object is checked once, but its depth must be tested for this path too: with 500
        // objects on the path a height of 12 passes and 13 is refused.
        if (height[child] > 0) {
            if (height[child] > frame.tallest) frame.tallest = height[child];
            if (int(stack.size()) + height[child] > maxDepth) {
                why = "property list nested too deeply";
                return false;
            }
            continue;
        }
        if (int(stack.size()) >= maxDepth) {
            why = "property list nested too deeply";
            return false;
        }
        if (!push(child)) {
            why = "binary property list object is malformed";
            return false;
        }
    }
    return true;
}

// Checks the XML form before libplist reads it (libplist recurses without a limit and takes "12x" for an integer):
// nesting of <array> and <dict>, keys paired with values, one value at the top, and the text of integers, reals,
// dates and data. Comments, CDATA, declarations and processing instructions are skipped.
bool xmlStructureIsSound(std::string_view text, int maxDepth, std::string& why) {
    // An open container. `haveKey` is set between a key and its value; `values` is counted only
    // for the document itself.
    struct Frame {
        bool dict;
        bool haveKey;
        int values;
    };
    std::vector<Frame> stack{{false, false, 0}}; // the document: one value
    size_t pos = 0;
    // Without an end mark this moves to the end of the text, which ends the main loop.
    auto skipPast = [&](std::string_view end) {
        size_t found = text.find(end, pos);
        pos = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        std::string_view rest = text.substr(pos);
        // Comments and CDATA are tested before the general "<!" case, because they start the same
        // way but may hold a '>' inside.
        if (rest.substr(0, 4) == "<!--") {
            skipPast("-->");
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            skipPast("]]>");
            continue;
        }
        if (rest.substr(0, 2) == "<?") {
            skipPast("?>");
            continue;
        }
        if (rest.substr(0, 2) == "<!") {
            skipPast(">");
            continue;
        }
        bool closing = rest.size() > 1 && rest[1] == '/';
        size_t nameStart = closing ? 2 : 1;
        size_t nameEnd = nameStart;
        while (nameEnd < rest.size() && std::isalnum(static_cast<unsigned char>(rest[nameEnd])))
            ++nameEnd;
        std::string_view name = rest.substr(nameStart, nameEnd - nameStart);
        size_t close = rest.find('>', nameEnd);
        if (close == std::string_view::npos) {
            why = "unterminated tag";
            return false;
        }
        bool selfClosing = rest[close - 1] == '/';
        // `close` is relative to `rest`, so this puts `pos` just behind the tag in the full text.
        pos += close + 1;
        // The wrapper opens no frame, so the value inside it counts as the one at the top.
        if (name == "plist") continue;
        if (closing) {
            if (name == "array" || name == "dict") {
                // The bottom frame stands for the document and must stay, as stack.back() is used
                // for each element.
                if (stack.size() < 2) {
                    why = "unbalanced </" + std::string(name) + ">";
                    return false;
                }
                if (stack.back().dict && stack.back().haveKey) {
                    why = "dictionary key without a value";
                    return false;
                }
                stack.pop_back();
            }
            continue;
        }
        // An element in its parent.
        Frame& parent = stack.back();
        // In a dictionary, keys and values have to alternate: a key sets the flag and the next
        // element of another kind clears it. Outside one a key is refused, and only the document
        // frame limits the number of values.
        if (parent.dict) {
            if (name == "key") {
                if (parent.haveKey) {
                    why = "two dictionary keys in a row";
                    return false;
                }
                parent.haveKey = true;
            } else if (!parent.haveKey) {
                why = "dictionary value without a key";
                return false;
            } else {
                parent.haveKey = false;
            }
        } else if (name == "key") {
            why = "key outside a dictionary";
            return false;
        } else if (stack.size() == 1 && ++parent.values > 1) {
            why = "more than one value at the top";
            return false;
        }
        if (name == "array" || name == "dict") {
            // An empty container was already counted as a value in its parent, and with no closing
            // tag to come it must not open a frame.
            if (selfClosing) continue;
            // The size includes the document frame, so with a limit of 512 the 512th nested
            // container still opens and the 513th is refused.
            if (int(stack.size()) > maxDepth) {
                why = "nested too deeply";
                return false;
            }
            stack.push_back({name == "dict", false, 0});
            continue;
        }
        bool (*check)(std::string_view) = nullptr;
        if (name == "integer")
            check = isIntegerText;
        else if (name == "real")
            check = isRealText;
        else if (name == "date")
            check = isDateText;
        else if (name == "data")
            check = isBase64Text;
        // Elements without a text rule, such as strings and keys, need nothing more; the search
        // for the next '<' passes over their text.
        if (!check) continue;
        std::string_view content;
        // A self-closing element is checked as empty text, which is fine for data but fails for an
        // integer, a real or a date.
        if (!selfClosing) {
            size_t end = text.find('<', pos);
            if (end == std::string_view::npos) {
                why = "unterminated <" + std::string(name) + ">";
                return false;
            }
            content = text.substr(pos, end - pos);
            pos = end;
        }
        if (!check(content)) {
            // Quotes at most 40 characters, to keep the message short however long the text is.
            why = "bad <" + std::string(name) + "> text \"" + std::string(trimmed(content).substr(0, 40)) + "\"";
            return false;
        }
    }
    // Anything above the document frame is a container that was never closed.
    if (stack.size() != 1) {
        why = "unterminated container";
        return false;
    }
    return true;
}

} // namespace pf::plist
