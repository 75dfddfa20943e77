#pragma once

#include <cstdint>

// The header of the frame being decoded.
struct NFPacketHeader {
    std::uint32_t length = 0;
    std::uint32_t command = 0;
    std::uint32_t rid = 0;
};
