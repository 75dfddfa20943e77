// Error-tracing JSON codec: any bytes either parse, and then write back and parse again to an equal value, or
// fail with an error trace; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codecs/trace/TVStatSRJson.h"
#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the switches; the rest is the text.
    const std::uint8_t switches = data[0];
    auto text = pf::String::create(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    auto parser = TVStatSRJsonParser::create();
    if (switches & 1) {
        parser->setMaxDepth(switches & 2 ? 0 : 8);
    }
    pf::Id value = (switches & 4) ? parser->fragmentWithString(text) : parser->objectWithString(text);
    if (!value) {
        auto trace = parser->errorTrace();
        if (!trace || trace->count() == 0) {
            std::abort(); // a failure always leaves a trace
        }
        return 0;
    }
    if (parser->errorTrace()) {
        std::abort(); // a success leaves none
    }

    auto writer = ZCOSDKSRJSONWriter::create();
    writer->setMaxDepth(0);
    writer->setHumanReadable(switches & 8);
    writer->setSortKeys(switches & 16);
    auto written = writer->stringWithFragment(value);
    if (!written) {
        std::abort(); // whatever parsed can be written
    }
    auto json = ZCOSDKSRJSON::create();
    json->setMaxDepth(0);
    std::shared_ptr<pf::Error> error;
    pf::Id again = json->fragmentWithStringError(written, &error);
    if (!again || !pf::isEqual(again, value)) {
        std::abort(); // and reads back as the same value
    }
    return 0;
}
