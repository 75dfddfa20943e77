/*
 * Converts between property-list bytes and the object model, with a libplist node tree as the
 * middle step. Reading checks the structure of the bytes first, then lets libplist parse them,
 * then has Reader turn the nodes into objects; writing has Writer build nodes from the objects and
 * libplist serialize them. Both walks are recursive, stop at kMaxDepth and leave the reason for a
 * failure in `why`, which ends up in the Error message. The file and Data variants are thin layers
 * over propertyListWithData() and bytesWithPropertyList().
 */
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListChecks.h"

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

// A null `error` means the caller does not want the reason; the failure then shows only in the
// return value.
void fail(std::shared_ptr<Error>* error, long code, std::string text) {
    if (error) *error = Error::createWithDescription(kCocoaErrorDomain, code, std::move(text));
}

// plist_free() releases a node with everything below it, so one PlistPtr on the root covers the
// whole tree. A node inside a tree must not get a PlistPtr of its own, or it would be freed twice.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// ---- libplist nodes to objects ----

struct Reader {
    // Set where the failure happens and left alone while the null results pass up through the
    // recursion. It has no final period, because the callers build it into a sentence.
    std::string why;

    // Null means failure and nothing else, so one bad node anywhere fails the whole conversion.
    // The nodes stay owned by the caller's tree.
    Id convert(plist_t node, int depth) {
        // The root has depth 0, so depth 513 is the first one refused.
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
            // Negative integers sit in the unsigned node as two's complement: a node of
            // 0xFFFFFFFFFFFFFFFF becomes -1 here.
            return Number::numberWithLongLong(static_cast<long long>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return Number::numberWithDouble(value);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            // Both getters hand over an allocated copy, so it must be released here; freeing it
            // right after filling `text` covers the failing path too.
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
            // The writer refuses this lowest 32-bit value as well, so both directions accept the
            // same range.
            if (seconds == std::numeric_limits<std::int32_t>::min()) {
                why = "property list date out of range";
                return nullptr;
            }
            // The fraction comes back as a magnitude with the sign of the whole seconds (lost between -1 and 0).
            double fraction = std::abs(micros) / 1e6;
            // The magnitude has to move the value away from zero: -1.5 comes back as seconds -1
            // and micros 500000, and -1 - 0.5 restores it, where adding would give -0.5.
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
                // No partial array is returned; `why` already holds the reason from the nested
                // call.
                if (!item) return nullptr;
                items.push_back(std::move(item));
            }
            return Array::create(std::move(items));
        }
        case PLIST_DICT: {
            // Filled as a mutable dictionary, then handed out through copy(), since containers
            // that are read must be immutable.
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
                // Released before any check, so that none of the exits below has to think about
                // it.
                std::free(key);
                if (!value) continue;
                if (!isValidUtf8(keyText)) {
                    why = "property list key is not valid UTF-8";
                    // Leaves the loop instead of returning, as the iterator still has to be freed
                    // below.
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
        // Node types without a counterpart in the object model, such as the UIDs of keyed
        // archives, end here.
        default:
            why = "property list holds a value of an unsupported type";
            return nullptr;
        }
    }
};

// ---- objects to libplist nodes ----

bool hasXmlForbiddenCharacters(std::string_view text) {
    // The bytes must be taken as unsigned: with a signed char every byte from 0x80 up would be
    // negative, so less than 0x20, and any non-ASCII text would be refused.
    for (unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    }
    return false;
}

// Builds the libplist tree for one object. The format matters only for text, since XML cannot
// carry some characters that the binary form can.
struct Writer {
    PropertyList::Format format;
    std::string why;

    // `what` opens the message, so that the same check serves both strings and dictionary keys.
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

    // The returned node belongs to the caller until it is attached to a parent, which then owns
    // it. Null means failure, with the reason in `why`.
    plist_t convert(const Id& object, int depth) {
        // This limit also ends the walk over a container that holds itself, which would otherwise
        // recurse until the stack ran out.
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
            // Infinities and NaN must be caught before the casts to 32 bits below, which are
            // undefined for values outside the range. The test is on the whole seconds, so a
            // fraction after the highest second still passes.
            if (!std::isfinite(value) || whole <= std::numeric_limits<std::int32_t>::min() ||
                whole > std::numeric_limits<std::int32_t>::max()) {
                why = "date " + date->description() + " out of the range a property list can hold";
                return nullptr;
            }
            // libplist takes a signed fraction here but reads it back as a magnitude (see the reader).
            auto micros = std::int32_t(std::llround((value - whole) * 1e6));
            // Rounding can reach a full second: a fraction of 0.9999999 gives 1000000 micros,
            // which is not a valid fraction and is held at 999999.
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
                    // Frees the array together with the items already attached to it; the failed
                    // item left nothing to free.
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
            // The objects come first and the keys second in this call. Both vectors are sized
            // beforehand because it writes through raw pointers.
            dictionary->getObjectsAndKeys(values.data(), keys.data());
            plist_t node = plist_new_dict();
            for (size_t i = 0; i < count; ++i) {
                auto key = as<String>(keys[i]);
                if (!key) {
                    why = "property list dictionary key " + pf::description(keys[i]) + " is not a string";
                    plist_free(node);
                    return nullptr;
                }
                // The key is checked before its value is converted, so on failure only `node` has
                // to be freed.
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

    // The order of the tests matters: decimals and floating-point numbers become reals, then
    // booleans are picked out, and only what is left is treated as an integer.
    plist_t convertNumber(const Number& number) {
        if (is<DecimalNumber>(number) || number.isFloatingPoint()) return plist_new_real(number.doubleValue());
        // Must come before the switch, whose branches only make integers: true would be written as
        // 1 and read back as a number.
        if (number.isBoolean()) return plist_new_bool(number.boolValue() ? 1 : 0);
        switch (number.type()) {
        case Number::Type::UChar:
        case Number::Type::UShort:
        case Number::Type::UInt:
        case Number::Type::ULong:
        case Number::Type::ULongLong: {
            unsigned long long value = number.unsignedLongLongValue();
            // The reader takes integers as signed 64-bit, so 18446744073709551615 would come back
            // as -1. The highest value accepted is 9223372036854775807.
            if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
                why = "integer " + number.description() + " is too large for a property list";
                return nullptr;
            }
            return plist_new_uint(value);
        }
        default:
            // Signed values keep their bits in the unsigned node, and the reader's cast turns them
            // back.
            return plist_new_uint(static_cast<std::uint64_t>(number.longLongValue()));
        }
    }
};

} // namespace

// Each null return here sets `error` when it is given; propertyListWithContentsOfFile() relies on
// that.
Id PropertyList::propertyListWithData(std::string_view bytes, std::shared_ptr<Error>* error, Format* format) {
    if (bytes.empty()) {
        fail(error, kReadCorruptError, "The data is empty: it is not a property list.");
        return nullptr;
    }
    // libplist takes the length as 32 bits; a longer input would be cut by the casts below.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        fail(error, kReadCorruptError, "The data is too large for a property list.");
        return nullptr;
    }
    bool binary = plist_is_binary(bytes.data(), std::uint32_t(bytes.size())) != 0;
    std::string why;
    if (binary) {
        // Has to run before plist_from_memory(), because the parser recurses with no limit of its
        // own.
        if (!plist::binaryStructureIsSound(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), kMaxDepth,
                                           why)) {
            fail(error, kReadCorruptError, "The data is not a property list: " + why + ".");
            return nullptr;
        }
    } else if (bytes.find('\0') != std::string_view::npos) {
        fail(error, kReadCorruptError, "The data is not a property list: a NUL byte in XML text.");
        return nullptr;
    } else if (!plist::xmlStructureIsSound(bytes, kMaxDepth, why)) {
        fail(error, kReadCorruptError, "The data is not a property list: " + why + ".");
        return nullptr;
    }
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), std::uint32_t(bytes.size()), &raw);
    // Takes ownership before the null test, so each return from here on frees the tree. `raw`
    // stays usable as long as `root` lives.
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
    // Written only on success; after a failure the caller's variable keeps its old value.
    if (format) *format = binary ? Format::Binary : Format::Xml;
    return result;
}

Id PropertyList::propertyListWithData(const Data& data, std::shared_ptr<Error>* error, Format* format) {
    return propertyListWithData(data.view(), error, format);
}

Id PropertyList::propertyListWithContentsOfFile(const std::string& path, std::shared_ptr<Error>* error) {
    std::string why;
    // Cleared so that an ENOENT left by an earlier call is not taken for a missing file if
    // readFile() fails without setting errno.
    errno = 0;
    auto bytes = FileUtil::readFile(path, &why);
    if (!bytes) {
        fail(error, errno == ENOENT ? kFileReadNoSuchFileError : kFileReadUnknownError, why);
        return nullptr;
    }
    std::shared_ptr<Error> readError;
    Id result = propertyListWithData(*bytes, &readError);
    // Made anew instead of passed on, to put the path in front of the message. `readError` is set
    // whenever the result is null.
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
    // Stays null when libplist cannot serialize the tree, which is how the failure is noticed
    // below.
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
    // Built with the explicit length, since the binary form contains zero bytes. The buffer from
    // libplist is then freed here.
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
    // The bytes are complete before the file is touched, so an object that cannot be written
    // leaves an existing file as it was. That failure is reported as 3851, one from the file
    // system as 512.
    auto bytes = bytesWithPropertyList(plist, format, error);
    if (!bytes) return false;
    std::string why;
    if (!FileUtil::writeFileAtomically(path, *bytes, mode, &why)) {
        fail(error, kFileWriteUnknownError, why);
        return false;
    }
    return true;
}

// Does the full conversion and throws the nodes away, so it costs about as much as building them
// for a write. The answer depends on the format: a string holding the character 0x01 passes for
// Binary but not for Xml.
bool PropertyList::isValidPropertyList(const Id& plist, Format format) {
    Writer writer{format, {}};
    PlistPtr root(writer.convert(plist, 0));
    return root != nullptr;
}

} // namespace pf
