#include "platform/foundation/PropertyList.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DecimalNumber.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"

#include <plist/plist.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace pf {

namespace {

void fail(std::shared_ptr<Error>* error, long code, std::string text) {
    if (error) *error = Error::createWithDescription(kCocoaErrorDomain, code, std::move(text));
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// ---- Depth checks made before libplist sees the bytes: it recurses without a limit. ----

std::uint64_t readBigEndian(const std::uint8_t* p, unsigned size) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Walks the object graph of a binary property list from its top object. False for a structure that does not
// hold together, a cycle, or nesting beyond maxDepth.
bool binaryStructureIsSound(const std::uint8_t* p, size_t n, int maxDepth, std::string& why) {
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
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count ||
        tableOffset < 8 || tableOffset >= objectsEnd || (objectsEnd - tableOffset) / offsetSize < count) {
        why = "binary property list trailer is inconsistent";
        return false;
    }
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
        bool sized = type == 0x4 || type == 0x5 || type == 0x6 || type == 0xA || type == 0xC || type == 0xD;
        if (!sized) return true;
        std::uint64_t length = marker & 0x0F;
        std::uint64_t pos = offset + 1;
        if (length == 0x0F) {
            if (pos >= tableOffset) return false;
            std::uint8_t intMarker = p[pos];
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return false;
            unsigned size = 1u << (intMarker & 0x0F);
            if (pos + 1 + size > tableOffset) return false;
            length = readBigEndian(p + pos + 1, size);
            pos += 1 + size;
        }
        if (length > tableOffset) return false;
        std::uint64_t room = tableOffset - pos;
        if (type == 0x4) return length <= room;
        if (type == 0x5) return length <= room && std::memchr(p + pos, 0, length) == nullptr;
        if (type == 0x6) {
            if (length > room / 2) return false;
            for (std::uint64_t i = 0; i < length; ++i) {
                if (p[pos + 2 * i] == 0 && p[pos + 2 * i + 1] == 0) return false;
            }
            return true;
        }
        std::uint64_t total = type == 0xD ? length * 2 : length;
        if (room / refSize < total) return false;
        first = pos;
        refs = total;
        return true;
    };
    // 0 unvisited, -1 on the current path, else 1 + height.
    std::vector<int> height(count, 0);
    struct Frame {
        std::uint64_t object, first, refs, next;
        int tallest;
    };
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
            height[frame.object] = frame.tallest + 1;
            int done = height[frame.object];
            stack.pop_back();
            if (!stack.empty() && done > stack.back().tallest) stack.back().tallest = done;
            continue;
        }
        std::uint64_t child = readBigEndian(p + frame.first + frame.next * refSize, refSize);
        ++frame.next;
        if (child >= count) {
            why = "binary property list reference out of range";
            return false;
        }
        if (height[child] == -1) {
            why = "binary property list contains a cycle";
            return false;
        }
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

bool isIntegerText(std::string_view text) {
    text = trimmed(text);
    std::string value(text);
    if (value.empty()) return false;
    bool negative = value[0] == '-';
    size_t digits = (value[0] == '-' || value[0] == '+') ? 1 : 0;
    int base = 10;
    if (value.size() > digits + 2 && value[digits] == '0' && (value[digits + 1] == 'x' || value[digits + 1] == 'X')) {
        base = 16;
        digits += 2;
    }
    if (digits >= value.size()) return false;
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
    return errno == 0 && end && *end == '\0';
}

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
    static const char form[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != sizeof form - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i]) return false;
    }
    return true;
}

bool isBase64Text(std::string_view text) {
    for (char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=' || isXmlSpace(c)))
            return false;
    }
    return true;
}

// Checks the XML form before libplist reads it (libplist recurses without a limit and takes "12x" for an integer):
// nesting of <array> and <dict>, keys paired with values, one value at the top, and the text of integers, reals,
// dates and data. Comments, CDATA, declarations and processing instructions are skipped.
bool xmlStructureIsSound(std::string_view text, int maxDepth, std::string& why) {
    struct Frame {
        bool dict;
        bool haveKey;
        int values;
    };
    std::vector<Frame> stack{{false, false, 0}}; // the document: one value
    size_t pos = 0;
    auto skipPast = [&](std::string_view end) {
        size_t found = text.find(end, pos);
        pos = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        std::string_view rest = text.substr(pos);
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
        pos += close + 1;
        if (name == "plist") continue;
        if (closing) {
            if (name == "array" || name == "dict") {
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
            if (selfClosing) continue;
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
        if (!check) continue;
        std::string_view content;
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
            why = "bad <" + std::string(name) + "> text \"" + std::string(trimmed(content).substr(0, 40)) + "\"";
            return false;
        }
    }
    if (stack.size() != 1) {
        why = "unterminated container";
        return false;
    }
    return true;
}

// ---- libplist nodes to objects ----

struct Reader {
    std::string why;

    Id convert(plist_t node, int depth) {
        if (depth > PropertyList::kMaxDepth) {
            why = "property list nested too deeply";
            return nullptr;
        }
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return Number::numberWithBool(value != 0);
        }
        case PLIST_UINT: {
            std::uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return Number::numberWithLongLong(static_cast<long long>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return Number::numberWithDouble(value);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            char* value = nullptr;
            if (plist_get_node_type(node) == PLIST_KEY)
                plist_get_key_val(node, &value);
            else
                plist_get_string_val(node, &value);
            std::string text = value ? value : "";
            std::free(value);
            if (!isValidUtf8(text)) {
                why = "property list string is not valid UTF-8";
                return nullptr;
            }
            return String::create(std::move(text));
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t micros = 0;
            plist_get_date_val(node, &seconds, &micros);
            if (seconds == std::numeric_limits<std::int32_t>::min()) {
                why = "property list date out of range";
                return nullptr;
            }
            // The fraction comes back as a magnitude with the sign of the whole seconds (lost between -1 and 0).
            double fraction = std::abs(micros) / 1e6;
            return Date::dateWithTimeIntervalSinceReferenceDate(seconds < 0 ? seconds - fraction : seconds + fraction);
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            auto data = Data::create(bytes, bytes ? size_t(length) : 0);
            std::free(bytes);
            return data;
        }
        case PLIST_ARRAY: {
            std::uint32_t size = plist_array_get_size(node);
            std::vector<Id> items;
            items.reserve(size);
            for (std::uint32_t i = 0; i < size; ++i) {
                Id item = convert(plist_array_get_item(node, i), depth + 1);
                if (!item) return nullptr;
                items.push_back(std::move(item));
            }
            return Array::create(std::move(items));
        }
        case PLIST_DICT: {
            auto result = MutableDictionary::create();
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            bool ok = true;
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                if (!key) break;
                std::string keyText = key;
                std::free(key);
                if (!value) continue;
                if (!isValidUtf8(keyText)) {
                    why = "property list key is not valid UTF-8";
                    ok = false;
                    break;
                }
                Id object = convert(value, depth + 1);
                if (!object) {
                    ok = false;
                    break;
                }
                result->setObject(std::move(object), std::string_view(keyText));
            }
            std::free(iter);
            if (!ok) return nullptr;
            return result->copy();
        }
        default:
            why = "property list holds a value of an unsupported type";
            return nullptr;
        }
    }
};

// ---- objects to libplist nodes ----

bool hasXmlForbiddenCharacters(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    }
    return false;
}

struct Writer {
    PropertyList::Format format;
    std::string why;

    bool checkText(const std::string& text, const char* what) {
        if (!isValidUtf8(text)) {
            why = std::string(what) + " is not valid UTF-8";
            return false;
        }
        if (format == PropertyList::Format::Xml && hasXmlForbiddenCharacters(text)) {
            why = std::string(what) + " holds control characters that XML cannot carry";
            return false;
        }
        return true;
    }

    plist_t convert(const Id& object, int depth) {
        if (depth > PropertyList::kMaxDepth) {
            why = "property list nested too deeply";
            return nullptr;
        }
        if (!object) {
            why = "property list cannot hold nil";
            return nullptr;
        }
        if (auto string = as<String>(object)) {
            if (!checkText(string->utf8(), "string")) return nullptr;
            return plist_new_string(string->utf8().c_str());
        }
        if (auto number = as<Number>(object)) return convertNumber(*number);
        if (auto data = as<Data>(object))
            return plist_new_data(reinterpret_cast<const char*>(data->bytes()), data->length());
        if (auto date = as<Date>(object)) {
            double value = date->timeIntervalSinceReferenceDate();
            double whole = std::trunc(value);
            if (!std::isfinite(value) || whole <= std::numeric_limits<std::int32_t>::min() ||
                whole > std::numeric_limits<std::int32_t>::max()) {
                why = "date " + date->description() + " out of the range a property list can hold";
                return nullptr;
            }
            // libplist takes a signed fraction here but reads it back as a magnitude (see the reader).
            auto micros = std::int32_t(std::llround((value - whole) * 1e6));
            if (micros > 999999) micros = 999999;
            if (micros < -999999) micros = -999999;
            return plist_new_date(std::int32_t(whole), micros);
        }
        if (auto array = as<Array>(object)) {
            plist_t node = plist_new_array();
            size_t count = array->count();
            for (size_t i = 0; i < count; ++i) {
                plist_t item = convert(array->objectAtIndex(i), depth + 1);
                if (!item) {
                    plist_free(node);
                    return nullptr;
                }
                plist_array_append_item(node, item);
            }
            return node;
        }
        if (auto dictionary = as<Dictionary>(object)) {
            size_t count = dictionary->count();
            std::vector<Id> keys(count);
            std::vector<Id> values(count);
            dictionary->getObjectsAndKeys(values.data(), keys.data());
            plist_t node = plist_new_dict();
            for (size_t i = 0; i < count; ++i) {
                auto key = as<String>(keys[i]);
                if (!key) {
                    why = "property list dictionary key " + pf::description(keys[i]) + " is not a string";
                    plist_free(node);
                    return nullptr;
                }
                if (!checkText(key->utf8(), "dictionary key")) {
                    plist_free(node);
                    return nullptr;
                }
                plist_t item = convert(values[i], depth + 1);
                if (!item) {
                    plist_free(node);
                    return nullptr;
                }
                plist_dict_set_item(node, key->utf8().c_str(), item);
            }
            return node;
        }
        why = std::string("property list cannot hold an object of class ") + object->className();
        return nullptr;
    }

    plist_t convertNumber(const Number& number) {
        if (is<DecimalNumber>(number) || number.isFloatingPoint()) return plist_new_real(number.doubleValue());
        if (number.isBoolean()) return plist_new_bool(number.boolValue() ? 1 : 0);
        switch (number.type()) {
        case Number::Type::UChar:
        case Number::Type::UShort:
        case Number::Type::UInt:
        case Number::Type::ULong:
        case Number::Type::ULongLong: {
            unsigned long long value = number.unsignedLongLongValue();
            if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
                why = "integer " + number.description() + " is too large for a property list";
                return nullptr;
            }
            return plist_new_uint(value);
        }
        default:
            return plist_new_uint(static_cast<std::uint64_t>(number.longLongValue()));
        }
    }
};

} // namespace

Id PropertyList::propertyListWithData(std::string_view bytes, std::shared_ptr<Error>* error, Format* format) {
    if (bytes.empty()) {
        fail(error, kReadCorruptError, "The data is empty: it is not a property list.");
        return nullptr;
    }
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        fail(error, kReadCorruptError, "The data is too large for a property list.");
        return nullptr;
    }
    bool binary = plist_is_binary(bytes.data(), std::uint32_t(bytes.size())) != 0;
    std::string why;
    if (binary) {
        if (!binaryStructureIsSound(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), kMaxDepth,
                                    why)) {
            fail(error, kReadCorruptError, "The data is not a property list: " + why + ".");
            return nullptr;
        }
    } else if (bytes.find('\0') != std::string_view::npos) {
        fail(error, kReadCorruptError, "The data is not a property list: a NUL byte in XML text.");
        return nullptr;
    } else if (!xmlStructureIsSound(bytes, kMaxDepth, why)) {
        fail(error, kReadCorruptError, "The data is not a property list: " + why + ".");
        return nullptr;
    }
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), std::uint32_t(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root) {
        fail(error, kReadCorruptError,
             std::string("The data is not a property list: malformed ") + (binary ? "binary" : "XML") + " form.");
        return nullptr;
    }
    Reader reader;
    Id result = reader.convert(raw, 0);
    if (!result) {
        fail(error, kReadCorruptError, "The data is not a property list: " + reader.why + ".");
        return nullptr;
    }
    if (format) *format = binary ? Format::Binary : Format::Xml;
    return result;
}

Id PropertyList::propertyListWithData(const Data& data, std::shared_ptr<Error>* error, Format* format) {
    return propertyListWithData(data.view(), error, format);
}

Id PropertyList::propertyListWithContentsOfFile(const std::string& path, std::shared_ptr<Error>* error) {
    std::string why;
    errno = 0;
    auto bytes = FileUtil::readFile(path, &why);
    if (!bytes) {
        fail(error, errno == ENOENT ? kFileReadNoSuchFileError : kFileReadUnknownError, why);
        return nullptr;
    }
    std::shared_ptr<Error> readError;
    Id result = propertyListWithData(*bytes, &readError);
    if (!result && error) {
        *error = Error::createWithDescription(kCocoaErrorDomain, kReadCorruptError,
                                              path + ": " + readError->localizedDescription());
    }
    return result;
}

std::optional<std::string> PropertyList::bytesWithPropertyList(const Id& plist, Format format,
                                                               std::shared_ptr<Error>* error) {
    Writer writer{format, {}};
    PlistPtr root(writer.convert(plist, 0));
    if (!root) {
        fail(error, kWriteInvalidError, "The object cannot be written as a property list: " + writer.why + ".");
        return std::nullopt;
    }
    char* out = nullptr;
    std::uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root.get(), &out, &length);
    else
        plist_to_xml(root.get(), &out, &length);
    if (!out) {
        fail(error, kWriteInvalidError, "The object cannot be written as a property list.");
        return std::nullopt;
    }
    std::string bytes(out, length);
    std::free(out);
    return bytes;
}

std::shared_ptr<Data> PropertyList::dataWithPropertyList(const Id& plist, Format format,
                                                         std::shared_ptr<Error>* error) {
    auto bytes = bytesWithPropertyList(plist, format, error);
    if (!bytes) return nullptr;
    return Data::create(std::string_view(*bytes));
}

bool PropertyList::writeToFile(const Id& plist, const std::string& path, Format format, std::optional<unsigned> mode,
                               std::shared_ptr<Error>* error) {
    auto bytes = bytesWithPropertyList(plist, format, error);
    if (!bytes) return false;
    std::string why;
    if (!FileUtil::writeFileAtomically(path, *bytes, mode, &why)) {
        fail(error, kFileWriteUnknownError, why);
        return false;
    }
    return true;
}

bool PropertyList::isValidPropertyList(const Id& plist, Format format) {
    Writer writer{format, {}};
    PlistPtr root(writer.convert(plist, 0));
    return root != nullptr;
}

} // namespace pf
