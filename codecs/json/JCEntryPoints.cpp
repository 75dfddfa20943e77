/*
 * Turns JSON text or bytes into objects and turns strings, arrays and dictionaries into JSON, by
 * handing the work to a decoder or a serializer. Parsing makes a decoder for the given options,
 * runs its mutable or immutable method, releases its resources and returns the result. Serializing
 * goes through one static call, where the encode bits tell it both the kind of input and the kind
 * of output. The codec copy chosen as template argument selects the decoder, the serializer and
 * the names used in errors.
 */
#include "codecs/json/JCEntryPoints.h"

#include "codecs/json/JCErrors.h"
#include "codecs/json/JCUnicode.h"
#include "codecs/json/JSONDecoder.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"

template <class Copy>
pf::Id JCEntryPointsT<Copy>::objectFromJSONString(const pf::String& string, JCParseOptionFlags options,
                                                  std::shared_ptr<pf::Error>* error, bool mutableCollections) {
    const std::string& text = string.utf8();
    // A string holding what UTF-8 cannot carry (an unpaired surrogate) has no UTF-8 form to parse.
    if (!jc::jk_isValidUTF8(text)) {
        // The caller may pass null for the error; the null result alone then reports the failure.
        if (error != nullptr)
            *error =
                jc::JCMessageError(Copy::names, "An error occurred converting the contents of a NSString to UTF8.");
        return nullptr;
    }
    auto decoder = JSONDecoderT<Copy>::decoderWithParseOptions(options);
    // Without a decoder the result is null and the caller's error is left as it was, so null can
    // come back with no error set.
    if (!decoder) return nullptr;
    // The length is passed along with the pointer, so the end of the text does not depend on a
    // terminating zero.
    pf::Id result = mutableCollections ? decoder->mutableObjectWithUTF8String(text.data(), text.size(), error)
                                       : decoder->objectWithUTF8String(text.data(), text.size(), error);
    decoder->releaseResources();
    return result;
}

template <class Copy>
pf::Id JCEntryPointsT<Copy>::objectFromJSONData(const pf::Data& data, JCParseOptionFlags options,
                                                std::shared_ptr<pf::Error>* error, bool mutableCollections) {
    auto decoder = JSONDecoderT<Copy>::decoderWithParseOptions(options);
    if (!decoder) return nullptr;
    pf::Id result =
        mutableCollections ? decoder->mutableObjectWithData(&data, error) : decoder->objectWithData(&data, error);
    decoder->releaseResources();
    return result;
}

template <class Copy>
std::shared_ptr<pf::Data> JCEntryPointsT<Copy>::JSONData(const pf::String& string, JCSerializeOptionFlags options,
                                                         bool includeQuotes, std::shared_ptr<pf::Error>* error) {
    // The trim bit is added only when the quotation marks are unwanted: with includeQuotes false,
    // abc comes out as abc instead of "abc".
    const JCEncodeOptionType encode =
        JCEncodeOptionStringObj | JCEncodeOutputData | (includeQuotes ? 0 : JCEncodeOptionStringObjTrimQuotes);
    // The cast is unchecked and relies on JCEncodeOutputData above; the output bit and the cast
    // type must change together. A null result stays null.
    return std::static_pointer_cast<pf::Data>(
        JCSerializerT<Copy>::serializeObject(string.self(), options, encode, nullptr, nullptr, nullptr, error));
}

template <class Copy>
std::shared_ptr<pf::String> JCEntryPointsT<Copy>::JSONString(const pf::String& string, JCSerializeOptionFlags options,
                                                             bool includeQuotes, std::shared_ptr<pf::Error>* error) {
    const JCEncodeOptionType encode =
        JCEncodeOptionStringObj | JCEncodeOutputString | (includeQuotes ? 0 : JCEncodeOptionStringObjTrimQuotes);
    return std::static_pointer_cast<pf::String>(
        JCSerializerT<Copy>::serializeObject(string.self(), options, encode, nullptr, nullptr, nullptr, error));
}

template <class Copy>
std::shared_ptr<pf::Data> JCEntryPointsT<Copy>::JSONData(const pf::Object& collection, JCSerializeOptionFlags options,
                                                         const JCSerializeFormatter& block,
                                                         JCSerializeDelegate* delegate, const char* selector,
                                                         std::shared_ptr<pf::Error>* error) {
    // The collection bit replaces the string bit here, and the formatter, delegate and selector
    // are passed through unchanged.
    return std::static_pointer_cast<pf::Data>(JCSerializerT<Copy>::serializeObject(
        collection.self(), options, JCEncodeOptionCollectionObj | JCEncodeOutputData, block, delegate, selector,
        error));
}

template <class Copy>
std::shared_ptr<pf::String>
JCEntryPointsT<Copy>::JSONString(const pf::Object& collection, JCSerializeOptionFlags options,
                                 const JCSerializeFormatter& block, JCSerializeDelegate* delegate, const char* selector,
                                 std::shared_ptr<pf::Error>* error) {
    return std::static_pointer_cast<pf::String>(JCSerializerT<Copy>::serializeObject(
        collection.self(), options, JCEncodeOptionCollectionObj | JCEncodeOutputString, block, delegate, selector,
        error));
}

// The member bodies are visible only here, so a further copy needs a line here and a matching
// extern declaration in the header, or its callers will not link.
template struct JCEntryPointsT<JCUnprefixedCopy>;
template struct JCEntryPointsT<JCZXCopy>;
template struct JCEntryPointsT<JCSocialCopy>;
