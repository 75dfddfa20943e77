#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "codecs/json/JCManagedBuffer.h"
#include "codecs/json/JCOptions.h"

namespace pf {
class Object;
}

// The serializer's working record and the routines that write JSON text with it, shared by the three copies.
namespace jc {

using Id = std::shared_ptr<pf::Object>;

// Caller-supplied formatter for objects of classes JSON has no form for: returns a replacement to write, or
// null to fail the call.
using JCFormatterBlock = std::function<Id(const Id& object)>;

// Deepest nesting of arrays and dictionaries the serializer writes.
inline constexpr uint32_t JCMaxEncodeDepth = 512;

// The classes of the last string, number, array, dictionary and null met.
struct JCFastClassLookup {
    const std::type_info* stringClass = nullptr;
    const std::type_info* numberClass = nullptr;
    const std::type_info* arrayClass = nullptr;
    const std::type_info* dictionaryClass = nullptr;
    const std::type_info* nullClass = nullptr;
};

struct JCEncodeCache {
    const pf::Object* object = nullptr; // not retained
    uint32_t offset = 0;
    uint32_t length = 0;
};

inline constexpr uint32_t JCEncodeCacheSlots = 1024;

struct JCEncodeState {
    JCManagedBuffer stringBuffer; // the output
    uint32_t atIndex = 0;
    JCFastClassLookup fastClassLookup;
    JCEncodeCache cache[JCEncodeCacheSlots];
    uint32_t serializeOptionFlags = 0;
    uint32_t encodeOption = 0;
    uint32_t depth = 0; // indentation level
    bool hasError = false;
    std::string errorMessage;
    // The formatter: a block, or a delegate's entry point for its selector.
    JCFormatterBlock classFormatterBlock;
    JCFormatterBlock classFormatterIMP;
    // Containers being written (outermost first), to refuse one that contains itself.
    std::vector<const pf::Object*> path;
    // Replacements handed back by the formatter, kept until the call ends: the output cache compares
    // addresses, which must not be reused by other objects while the call runs.
    std::vector<Id> replacements;

    JCEncodeState() = default;
    JCEncodeState(const JCEncodeState&) = delete;
    JCEncodeState& operator=(const JCEncodeState&) = delete;
    // Frees a heap output still owned (a call ended by an exception from the formatter).
    ~JCEncodeState() { jk_managedBuffer_release(stringBuffer); }
};

// Writes the object as JSON text under the state's options and returns a String or Data (by the encode
// option's output kind), or null with the first error recorded in the state.
Id jk_encode(JCEncodeState& state, const Id& object);

} // namespace jc
