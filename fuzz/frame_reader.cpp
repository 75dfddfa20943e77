// Feeds arbitrary bytes from the server through the read buffer in uneven reads and builds the reply object of
// every whole frame, as the session does.
#include "core/network/NFReadCache.h"
#include "core/network/NFStream.h"
#include "core/packets/ZRPacketRegistry.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class BytesReadStream : public NFReadStream {
public:
    const std::uint8_t* data = nullptr;
    std::size_t left = 0;
    std::size_t step = 1;
    bool offered = false;

    void open() override {}
    void close() override {}
    NFStreamStatus status() const override { return NFStreamStatus::Open; }
    int error() const override { return 0; }
    bool setClient(Client) override { return true; }
    void scheduleInRunLoop(pf::RunLoop*) override {}
    void unscheduleFromRunLoop(pf::RunLoop*) override {}
    bool hasBytesAvailable() override { return !offered && left > 0; }
    long read(std::uint8_t* buffer, std::size_t max) override {
        const std::size_t n = std::min({max, left, step});
        std::memcpy(buffer, data, n);
        data += n;
        left -= n;
        offered = true;
        return static_cast<long>(n);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    BytesReadStream stream;
    stream.step = 1 + data[0] * 97u;
    stream.data = data + 1;
    stream.left = size - 1;
    NFReadCache cache;
    while (stream.left > 0) {
        stream.offered = false;
        cache.readFromStream(stream);
        while (cache.canDecode()) {
            const std::uint32_t length = cache.packetLength();
            cache.beginDecoding();
            std::uint32_t command = 0, rid = 0;
            cache.parseInt32(command);
            cache.parseInt32(rid);
            std::string_view body;
            if (length >= 13 && cache.parseData(body, length - 12)) {
                auto dict = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(body));
                // Any command number may come in: try the reply class of a sign-in command as well.
                ZRPacketRegistry::replyWithDictionary(command, dict);
                ZRPacketRegistry::replyWithDictionary(1 + rid % 40, dict);
            }
            cache.finishDecoding();
        }
    }
    return 0;
}
