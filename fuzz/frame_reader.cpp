// Feeds a byte stream from the server through the read buffer as a socket would deliver it: in uneven arrivals
// that pile up while the reader takes bounded passes. Every whole frame is decoded by the session's own decoding,
// with the whole command catalogue registered, so every reply class is built from fuzzed bodies.
//
// The input describes the stream as records (a valid frame of a registered command, a bad length, raw bytes); the
// first bytes choose the sizes of the arrivals. Checks: every decoded frame is the bytes at its place in the stream,
// frames come in stream order, every frame before the first bad length is decoded, the buffer stays bounded, and
// every body reads as the platform's JSON reads it.
#include "core/commands/ZRCommandCatalogue.h"
#include "core/network/NFReadCache.h"
#include "core/network/NFSession.h"
#include "core/network/NFStream.h"
#include "core/packets/NFPacketHeader.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/tests/support/ArrivingReadStream.h"
#include "platform/foundation/PlatformJson.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kMaxStream = 512 * 1024;

std::vector<std::uint32_t> gCommands; // every command with a reply class

void appendLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

std::uint32_t readLe32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::string bytes(std::size_t n) {
        n = std::min(n, size - at);
        std::string out(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZRCommandCatalogue::registerCommandCatalogue();
    for (std::uint32_t command = 0; command < 5000; ++command)
        if (ZRPacketRegistry::hasReplyClass(command)) gCommands.push_back(command);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    // Arrival sizes: a list of up to 8 sizes used in turn.
    std::vector<std::size_t> arrivals;
    const int arrivalCount = 1 + in.byte() % 8;
    for (int i = 0; i < arrivalCount; ++i)
        arrivals.push_back(1 + static_cast<std::size_t>(in.word()) * (1 + in.byte() % 4));

    // The stream, and where the valid frames before the first bad length start.
    ArrivingReadStream stream;
    std::string& s = stream.bytes;
    std::vector<std::size_t> expectedStarts;
    bool bad = false;
    while (in.more() && s.size() < kMaxStream) {
        const std::uint8_t kind = in.byte();
        if (kind < 160) { // a frame of a registered command (or any command), its body repeated to grow
            const std::uint32_t command = kind < 128 && !gCommands.empty() ? gCommands[in.byte() % gCommands.size()]
                                                                           : static_cast<std::uint32_t>(in.word());
            const std::uint32_t rid = in.word();
            const std::string body = in.bytes(in.byte());
            std::string full;
            for (int r = 1 + (kind % 8 == 7 ? in.byte() % 200 : 0); r > 0 && full.size() + body.size() <= 65524; --r)
                full += body;
            if (!bad) expectedStarts.push_back(s.size());
            appendLe32(s, static_cast<std::uint32_t>(12 + full.size()));
            appendLe32(s, command);
            appendLe32(s, rid);
            s += full;
        } else if (kind < 200) { // a bad length, and what a hostile server streams behind it
            const std::uint32_t lengths[] = {0, 11, 65537, 100u << 20, 0xffffffffu};
            appendLe32(s, lengths[kind % 5]);
            s += std::string(static_cast<std::size_t>(in.word()) * (kind % 3), static_cast<char>(kind));
            bad = true;
        } else { // raw bytes
            s += in.bytes(in.byte());
            bad = true;
        }
    }
    if (s.size() > kMaxStream) s.resize(kMaxStream);

    NFReadCache cache;
    std::size_t next = 0; // the next arrival size
    std::size_t lastStart = 0;
    bool anyDecoded = false;
    std::vector<std::size_t> decodedStarts;
    int idlePasses = 0;
    while (stream.taken < s.size()) {
        if (next % 3 != 2 || stream.taken == stream.arrived) stream.arrive(arrivals[next % arrivals.size()]);
        ++next;
        const std::size_t before = stream.taken;
        cache.readFromStream(stream);
        if (cache.capacity() > NFReadCache::kMaxPacketLength) std::abort();
        while (cache.canDecode()) {
            const std::size_t start = stream.taken - cache.length();
            if (anyDecoded && start < lastStart) std::abort();
            lastStart = start;
            anyDecoded = true;
            const std::uint32_t length = cache.packetLength();
            if (start + length > s.size() || readLe32(s, start) != length ||
                std::memcmp(cache.bytes(), s.data() + start, length) != 0)
                std::abort();
            // The body reads as the platform's JSON reads it: the same texts taken, equal objects.
            if (length > 12) {
                const std::string_view body(s.data() + start + 12, length - 12);
                const pf::Id ours = NFSession::objectWithFrameBody(body);
                if (!pf::isEqual(ours, pf::PlatformJson::JSONObjectWithData(body))) std::abort();
            }
            NFPacketHeader header;
            NFSession::decodeFrameHeader(cache, header);
            if (header.length != length || header.command != readLe32(s, start + 4) ||
                header.rid != readLe32(s, start + 8))
                std::abort();
            decodedStarts.push_back(start);
            cache.finishDecoding();
        }
        idlePasses = stream.taken == before ? idlePasses + 1 : 0;
        if (idlePasses > 4) std::abort(); // bytes waiting and nothing read: the reader stalled
    }
    // Every frame before the first bad length was decoded, in order.
    if (decodedStarts.size() < expectedStarts.size() ||
        !std::equal(expectedStarts.begin(), expectedStarts.end(), decodedStarts.begin()))
        std::abort();
    return 0;
}
