#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace pf {

class Data;
class Error;

// The platform's JSON serialization: UTF-8 JSON text to and from the object model. Objects become
// dictionaries (keys in document order; a repeated key keeps the later value), arrays become arrays,
// strings strings, integers integer numbers (signed 64-bit, or unsigned 64-bit above that range), other
// numbers doubles, true/false the shared boolean numbers and null the Null object.
//
// Failures never raise: the result is null and *error (when given) holds an error of domain
// "NSCocoaErrorDomain", code 3840, with a clear message under "NSLocalizedDescription".
class PlatformJson {
public:
    enum ReadingOptions : unsigned {
        kReadingMutableContainers = 1, // arrays and dictionaries are mutable
        kReadingMutableLeaves = 2,     // strings are mutable
        kReadingAllowFragments = 4,    // a top-level value other than an array or object is accepted
        // A \u escape of a surrogate without its pair (a high one alone as well as a low one) is read as the three
        // bytes that would encode it, where a lone high one fails the text: the string holds no well-formed UTF-8
        // (String::isWellFormedUtf8() is false), so that a reader can leave out the one value that holds it.
        kReadingLoneSurrogates = 8,
    };
    enum WritingOptions : unsigned {
        kWritingPrettyPrinted = 1,          // two-space indentation, " : " after keys
        kWritingSortedKeys = 2,             // keys in UTF-16 order
        kWritingFragmentsAllowed = 4,       // a top-level value other than an array or dictionary is accepted
        kWritingWithoutEscapingSlashes = 8, // '/' is written as is instead of "\/"
        // The three bytes of a surrogate (as kReadingLoneSurrogates reads one) are written as its \u escape, in
        // place of three U+FFFD: the text reads back as it was read.
        kWritingLoneSurrogatesEscaped = 16,
    };
    static constexpr long kErrorCode = 3840;
    // Deepest nesting of arrays and objects read or written.
    static constexpr std::size_t kMaxDepth = 512;

    static Id JSONObjectWithData(std::string_view utf8, unsigned options = 0, std::shared_ptr<Error>* error = nullptr);
    static Id JSONObjectWithData(const Data& data, unsigned options = 0, std::shared_ptr<Error>* error = nullptr);
    // True when JSONObjectWithData() would succeed on the text with these reading options, found without making
    // any object (for readers that build the objects another way but must accept exactly the same texts).
    static bool isValidJSONText(std::string_view utf8, unsigned options = 0);

    // Compact text by default. Dictionary keys must be strings; numbers must be finite; the only other
    // values allowed are strings, Null and nested arrays and dictionaries.
    static std::optional<std::string> stringWithJSONObject(const Id& object, unsigned options = 0,
                                                           std::shared_ptr<Error>* error = nullptr);
    static std::shared_ptr<Data> dataWithJSONObject(const Id& object, unsigned options = 0,
                                                    std::shared_ptr<Error>* error = nullptr);
    // True when stringWithJSONObject() would succeed with no options.
    static bool isValidJSONObject(const Id& object);
};

} // namespace pf
