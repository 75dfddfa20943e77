#pragma once

#include <cstdint>
#include <string>

// One row of the events table.
struct ZTA4QCStoreEvent {
    // Status of a stored event.
    static constexpr std::uint32_t kWaiting = 1;
    static constexpr std::uint32_t kSending = 2;

    std::uint32_t eventId = 0;
    std::string content;
    std::uint32_t status = 0;
    std::uint32_t sendCount = 0;
    std::uint32_t ts = 0;
};
