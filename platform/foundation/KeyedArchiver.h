#pragma once

#include <memory>

#include "platform/foundation/Object.h"

namespace pf {

class Data;
class Error;

// Archives a graph of dictionaries, arrays, strings, numbers, data, dates and the null object as bytes that
// KeyedUnarchiver reads back into equal objects. Dictionary keys may be any of these objects.
// The bytes are a binary property list of this form:
//   { "$archiver": "KMKeyedArchiver", "$version": 1, "$top": <value> }
// where strings, numbers, data and dates stand as themselves, arrays as arrays of values, dictionaries with
// string keys as dictionaries (a key starting with "$" gets one more "$" in front), other dictionaries as
// { "$keys": [...], "$values": [...] }, and the null object as { "$null": true }.
class KeyedArchiver {
public:
    static constexpr const char* kArchiverName = "KMKeyedArchiver";
    static constexpr long kVersion = 1;

    // nullptr (and an Error, when asked for) for a graph holding any other kind of object, or nested deeper than
    // the property-list limit.
    static std::shared_ptr<Data> archivedData(const Id& rootObject, std::shared_ptr<Error>* error = nullptr);
};

} // namespace pf
