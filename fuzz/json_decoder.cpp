// Decodes arbitrary bytes under every parse option; whatever decodes must write back as JSON that decodes to
// an equal value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codecs/json/JSONCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const JCParseOptionFlags options = data[0] & JCParseOptionValidFlags;
    const bool mutableCollections = (data[0] & 0x10) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    auto decoder = JSONDecoder::decoderWithParseOptions(options);
    std::shared_ptr<pf::Error> error;
    pf::Id object = mutableCollections ? decoder->mutableObjectWithUTF8String(text, length, &error)
                                       : decoder->objectWithUTF8String(text, length, &error);
    if (!object) {
        if (!error) std::abort(); // a failure always says why
        return 0;
    }
    // A second parse with the same decoder (now from its cache) gives an equal value.
    pf::Id again = decoder->objectWithUTF8String(text, length);
    if (!again || !again->isEqual(*object)) std::abort();

    for (JCSerializeOptionFlags serializeOptions : {JCSerializeOptionNone, JCSerializeOptionPretty,
                                                    JCSerializeOptionEscapeNonASCII | JCSerializeOptionEscapeSlash}) {
        std::shared_ptr<pf::Error> writeError;
        auto written = JCSerializer::serializeObject(object, serializeOptions,
                                                     JCEncodeOptionCollectionObj | JCEncodeOutputString, nullptr,
                                                     nullptr, nullptr, &writeError);
        auto json = pf::as<pf::String>(written);
        if (!json) std::abort();
        auto reread = JSONDecoder::decoder()->objectWithUTF8String(json->utf8().data(), json->utf8().size());
        if (!reread || !reread->isEqual(*object)) std::abort();
    }
    return 0;
}
