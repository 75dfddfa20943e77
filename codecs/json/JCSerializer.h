#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "codecs/json/JCCodecNames.h"
#include "codecs/json/JCOptions.h"
#include "platform/foundation/Object.h"

namespace jc {
struct JCEncodeState;
}
namespace pf {
class Error;
}

// Formatter for objects of classes JSON has no form for: returns the replacement to write, or null.
using JCSerializeFormatter = std::function<pf::Id(const pf::Id& object)>;

// A formatter delegate: answers the selectors it implements with their entry points.
class JCSerializeDelegate {
public:
    virtual ~JCSerializeDelegate() = default;
    // The entry point for the selector, or an empty function when the delegate does not answer it.
    virtual JCSerializeFormatter methodForSelector(std::string_view selector) = 0;
};

// Writes an array or dictionary (any, the codec's own included) or a single string as JSON text, returned as a
// String or as UTF-8 bytes in a Data object. Compact by default; JCSerializeOptionPretty indents with two
// spaces and sorts keys. Doubles are written with 17 significant digits; NaN and infinities are refused.
// Objects of other classes go to the formatter (a block, or a delegate and a selector), whose replacement is
// written in their place. A failure anywhere fails the whole call: the result is null and the error out
// receives an error of the copy's domain with the message (no offset or line). Nesting deeper than 512
// containers, or a container that contains itself, fails the call too.
template <class Copy> class JCSerializerT final : public pf::Object {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // A new serializer's serializeObject().
    static pf::Id serializeObject(const pf::Id& object, JCSerializeOptionFlags options, JCEncodeOptionType encodeOption,
                                  const JCSerializeFormatter& block, JCSerializeDelegate* delegate,
                                  const char* selector, std::shared_ptr<pf::Error>* error);
    static std::shared_ptr<JCSerializerT> serializer();

    explicit JCSerializerT(PrivateKey);
    ~JCSerializerT() override;

    // The result is a String (encode option output kind 2) or a Data (kind 1), or null on failure. A delegate
    // without a selector, or one that does not answer it, raises NSInvalidArgumentException.
    pf::Id serialize(const pf::Id& object, JCSerializeOptionFlags options, JCEncodeOptionType encodeOption,
                     const JCSerializeFormatter& block, JCSerializeDelegate* delegate, const char* selector,
                     std::shared_ptr<pf::Error>* error);
    void releaseState();

    const char* className() const override { return Copy::names.serializerClass; }

private:
    std::unique_ptr<jc::JCEncodeState> encodeState;
};

extern template class JCSerializerT<JCUnprefixedCopy>;
extern template class JCSerializerT<JCZXCopy>;
extern template class JCSerializerT<JCSocialCopy>;
