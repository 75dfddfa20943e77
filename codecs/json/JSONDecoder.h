#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/json/JCCodecNames.h"
#include "codecs/json/JCOptions.h"
#include "platform/foundation/Object.h"

namespace jc {
struct JCParseState;
}
namespace pf {
class Data;
class Error;
} // namespace pf

// Turns UTF-8 JSON text into objects in one pass: arrays and objects become the copy's own JCArray and
// JCDictionary, strings String, numbers Number (signed or unsigned 64-bit integers or doubles), true and
// false the shared booleans and null the Null object. The top level must be an array or an object.
//
// A failed parse returns null and, when an error out is given, an error of the copy's domain (code -1)
// with the message, the byte offset ("JCAtIndexKey") and the line number ("JCLineNumberKey"). Misuse raises:
// options above 15 ("Invalid parse options."), a null string or data argument, or a decoder whose resources
// were released ("parseState is NULL.").
//
// Repeated equal strings and numbers come from a per-decoder cache as the same object. A decoder serves one
// thread at a time. Nesting deeper than 512 arrays and objects fails with "Nesting depth exceeds the maximum
// of 512.".
template <class Copy> class JSONDecoderT final : public pf::Object {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    static std::shared_ptr<JSONDecoderT> decoder() { return decoderWithParseOptions(JCParseOptionNone); }
    // Null when memory cannot be had.
    static std::shared_ptr<JSONDecoderT> decoderWithParseOptions(JCParseOptionFlags parseOptionFlags);

    explicit JSONDecoderT(PrivateKey);
    ~JSONDecoderT() override;

    // Top-level object with immutable containers, or null.
    pf::Id objectWithUTF8String(const char* bytes, std::size_t length, std::shared_ptr<pf::Error>* error = nullptr);
    // The same with mutable containers.
    pf::Id mutableObjectWithUTF8String(const char* bytes, std::size_t length,
                                       std::shared_ptr<pf::Error>* error = nullptr);
    pf::Id objectWithData(const pf::Data* jsonData, std::shared_ptr<pf::Error>* error = nullptr);
    pf::Id mutableObjectWithData(const pf::Data* jsonData, std::shared_ptr<pf::Error>* error = nullptr);

    // Older names of objectWithUTF8String() and objectWithData().
    pf::Id parseUTF8String(const char* bytes, std::size_t length, std::shared_ptr<pf::Error>* error = nullptr) {
        return objectWithUTF8String(bytes, length, error);
    }
    pf::Id parseJSONData(const pf::Data* jsonData, std::shared_ptr<pf::Error>* error = nullptr) {
        return objectWithData(jsonData, error);
    }

    // Whether the last parse read a number with more than 300 integer digits or a positive exponent above 300
    // (JSON readers differ on where such texts stop being finite numbers).
    bool lastParseReadHugeNumber() const;

    // Whether parses hand back the cached object for repeated equal strings and numbers (the default). Without it
    // every string and number of a parse becomes an object of its own, as a reader without a cache makes them, and
    // the cache is left as it is.
    void setCachesValues(bool cachesValues);
    bool cachesValues() const;

    // Empties the value cache.
    void clearCache();
    // Frees the state, the scratch memory and the cache; later parses raise "parseState is NULL.".
    void releaseResources();

    const char* className() const override { return Copy::names.decoderClass; }

private:
    pf::Id parse(bool mutableCollections, const char* bytes, std::size_t length, std::shared_ptr<pf::Error>* error);

    std::unique_ptr<jc::JCParseState> parseState;
};

extern template class JSONDecoderT<JCUnprefixedCopy>;
extern template class JSONDecoderT<JCZXCopy>;
extern template class JSONDecoderT<JCSocialCopy>;
