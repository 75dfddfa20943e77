#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace pf {

class Data;
class Error;

// Property lists: strings, numbers (integers, reals, booleans), dates, data, arrays and dictionaries with
// string keys, read from and written to the XML and binary forms.
//
// Reading detects the form. Integers read as long long numbers, reals as doubles, booleans as the shared boolean
// numbers; containers are immutable. Dates in a property list are limited to 1933-12-13 .. 2069-01-19 (whole
// seconds since 2001 as a signed 32-bit value, plus a fraction).
//
// Failures answer nullptr / false and, when `error` is given, an Error of NSCocoaErrorDomain: 3840 for text that
// is not a property list, 3851 for an object that cannot be written, 260 / 256 / 512 for files that cannot be
// read or written. Nothing crashes on bad input, however deep or cyclic.
class PropertyList {
public:
    enum class Format { Xml, Binary };

    // Containers nested deeper than this are refused, both ways.
    static constexpr int kMaxDepth = 512;

    static constexpr long kReadCorruptError = 3840;
    static constexpr long kWriteInvalidError = 3851;
    static constexpr long kFileReadNoSuchFileError = 260;
    static constexpr long kFileReadUnknownError = 256;
    static constexpr long kFileWriteUnknownError = 512;

    static Id propertyListWithData(std::string_view bytes, std::shared_ptr<Error>* error = nullptr,
                                   Format* format = nullptr);
    static Id propertyListWithData(const Data& data, std::shared_ptr<Error>* error = nullptr, Format* format = nullptr);
    static Id propertyListWithContentsOfFile(const std::string& path, std::shared_ptr<Error>* error = nullptr);

    static std::shared_ptr<Data> dataWithPropertyList(const Id& plist, Format format = Format::Xml,
                                                      std::shared_ptr<Error>* error = nullptr);
    // As bytes (same rules); nullopt on failure.
    static std::optional<std::string> bytesWithPropertyList(const Id& plist, Format format = Format::Xml,
                                                            std::shared_ptr<Error>* error = nullptr);
    // Atomic write (see FileUtil::writeFileAtomically); `mode` gives the permission bits exactly.
    [[nodiscard]] static bool writeToFile(const Id& plist, const std::string& path, Format format = Format::Xml,
                                          std::optional<unsigned> mode = std::nullopt,
                                          std::shared_ptr<Error>* error = nullptr);

    // True when the object can be written in that form.
    static bool isValidPropertyList(const Id& plist, Format format = Format::Binary);
};

} // namespace pf
