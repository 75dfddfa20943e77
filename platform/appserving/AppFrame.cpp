/*
 * Packs and unpacks frames byte by byte, so the layout does not depend on the host's byte order.
 * decode() relies on its caller having the whole frame in hand.
 */
#include "platform/appserving/AppFrame.h"

#include "platform/base/Clock.h"

namespace pf {

namespace {

void appendLe32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace

std::string AppFrame::encode(std::uint32_t command, std::uint32_t rid, const std::string& body) {
    std::string out;
    // The length counts the header too: a 5-byte body gives 17.
    appendLe32(out, static_cast<std::uint32_t>(12 + body.size()));
    appendLe32(out, command);
    appendLe32(out, rid);
    out += body;
    return out;
}

std::uint32_t AppFrame::field(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

AppFrame AppFrame::decode(const std::string& bytes, int connection) {
    AppFrame frame;
    frame.length = field(bytes, 0);
    frame.command = field(bytes, 4);
    frame.rid = field(bytes, 8);
    // The length must be at least 12, or the unsigned subtraction wraps to a huge count.
    frame.body = bytes.substr(12, frame.length - 12);
    frame.time = Clock::currentTime();
    frame.connection = connection;
    return frame;
}

} // namespace pf
