#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pf {

// A frame of the app server's protocol: a 12-byte header of three little-endian unsigned 32-bit integers (length of
// the whole frame, command, request id) and an optional JSON body.
struct AppFrame {
    // The header's bytes, and the largest whole frame (header included) the app reads: a larger one is dropped.
    static constexpr std::size_t kHeaderLength = 12;
    static constexpr std::size_t kLargestLength = 65536;
    // The largest body a reply may carry for the app to take it.
    static constexpr std::size_t kLargestBody = kLargestLength - kHeaderLength;

    std::uint32_t length = 0;
    std::uint32_t command = 0;
    std::uint32_t rid = 0;
    std::string body;
    double time = 0;    // the shared clock when the frame was complete
    int connection = 0; // 1 for the first accepted connection, then 2, ...

    // The frame's bytes.
    static std::string encode(std::uint32_t command, std::uint32_t rid, const std::string& body = {});
    // The header's field at the byte offset (0: length, 4: command, 8: request id); `bytes` holds at least 12.
    static std::uint32_t field(const std::string& bytes, std::size_t at);
    // The frame at the start of `bytes` (whole there), received on the connection now.
    static AppFrame decode(const std::string& bytes, int connection);
};

// The reply body to a frame, or nothing for no reply.
using AppResponder = std::function<std::optional<std::string>(const AppFrame&)>;
// The reply that goes out for a frame, given the one found; nothing drops it.
using AppReplyFilter = std::function<std::optional<std::string>(const AppFrame&, std::string reply)>;

} // namespace pf
