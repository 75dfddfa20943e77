// Decodes arbitrary bytes under every parse option. Whatever decodes must write back as JSON that decodes to an
// equal value, the same text before and after its values are first read; documents the quick reader takes must
// read the same through the token reader (which comments send them to), and failures must fail alike.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/json/JSONCodec.h"

namespace {

std::string writeText(const pf::Id& object, JCSerializeOptionFlags options) {
    std::shared_ptr<pf::Error> error;
    auto written = JCSerializer::serializeObject(object, options, JCEncodeOptionCollectionObj | JCEncodeOutputString,
                                                 nullptr, nullptr, nullptr, &error);
    auto json = pf::as<pf::String>(written);
    if (!json) std::abort();
    return json->utf8();
}

std::string describe(const std::shared_ptr<pf::Error>& error) {
    if (!error) return "no error";
    auto info = error->userInfo();
    return error->localizedDescription() + " at " +
           pf::description(info->objectForKey(std::string_view("JCAtIndexKey"))) + " line " +
           pf::description(info->objectForKey(std::string_view("JCLineNumberKey")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const JCParseOptionFlags options = data[0] & JCParseOptionValidFlags;
    const bool mutableCollections = (data[0] & 0x10) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    const bool quickReaderMayTakeIt = (options & (JCParseOptionAllowComments | JCParseOptionUnicodeLineBreaks)) == 0;

    auto decoder = JSONDecoder::decoderWithParseOptions(options);
    auto parse = [&](JSONDecoder& d, std::shared_ptr<pf::Error>* error) {
        return mutableCollections ? d.mutableObjectWithUTF8String(text, length, error)
                                  : d.objectWithUTF8String(text, length, error);
    };
    std::shared_ptr<pf::Error> error;
    pf::Id object = parse(*decoder, &error);
    auto tokenReader = JSONDecoder::decoderWithParseOptions(options | JCParseOptionAllowComments);
    if (!object) {
        if (!error) std::abort(); // a failure always says why
        if (quickReaderMayTakeIt && std::memchr(text, '/', length) == nullptr) {
            std::shared_ptr<pf::Error> general;
            if (parse(*tokenReader, &general) || describe(general) != describe(error)) std::abort();
        }
        return 0;
    }

    // Written before anything reads the values, then after: the same text, which reads back equal.
    const JCSerializeOptionFlags writeOptions[] = {JCSerializeOptionNone, JCSerializeOptionPretty,
                                                   JCSerializeOptionEscapeNonASCII | JCSerializeOptionEscapeSlash};
    std::string unread[3];
    for (int i = 0; i < 3; i++)
        unread[i] = writeText(object, writeOptions[i]);
    for (int i = 0; i < 3; i++) {
        auto reread = JSONDecoder::decoder()->objectWithUTF8String(unread[i].data(), unread[i].size());
        if (!reread || !reread->isEqual(*object)) std::abort();
        if (writeText(object, writeOptions[i]) != unread[i]) std::abort();
    }

    // A second parse with the same decoder (now from its cache) gives an equal value.
    pf::Id again = decoder->objectWithUTF8String(text, length);
    if (!again || !again->isEqual(*object)) std::abort();
    if (quickReaderMayTakeIt) {
        pf::Id general = parse(*tokenReader, nullptr);
        if (!general || !general->isEqual(*object)) std::abort();
    }
    return 0;
}
