/*
 * Renders one element of a printed collection. Nested arrays and dictionaries receive the level so
 * that they can indent their own lines, strings come out bare or quoted, and other objects use
 * their own description().
 */
#include "platform/foundation/CollectionDescription.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

namespace pf {

std::string collectionIndent(unsigned level) {
    return std::string(static_cast<std::size_t>(level) * 4, ' ');
}

std::string collectionElementDescription(const Object& object, unsigned level) {
    if (const auto* array = dynamic_cast<const Array*>(&object)) return array->descriptionWithIndent(level);
    if (const auto* dictionary = dynamic_cast<const Dictionary*>(&object))
        return dictionary->descriptionWithIndent(level);
    if (const auto* string = dynamic_cast<const String*>(&object)) {
        const std::string& text = string->utf8();
        // An empty string is quoted, as it would otherwise leave no trace in the output.
        bool plain = !text.empty();
        // Read as unsigned, the bytes of non-ASCII UTF-8 characters are 0x80 or above and count as
        // plain; the space in "a b" forces quotes.
        for (unsigned char c : text) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '.' || c == '/' || c == '$' || c >= 0x80;
            if (!ok) {
                plain = false;
                break;
            }
        }
        if (plain) return text;
        std::string out = "\"";
        // Quotes, backslashes and newlines are escaped; other control characters, such as a tab,
        // are copied unchanged.
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        out += '"';
        return out;
    }
    return object.description();
}

} // namespace pf
