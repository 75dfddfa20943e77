#pragma once

#include "core/network/NFStream.h"

#include <algorithm>
#include <cstring>
#include <string>

// A read stream over bytes in memory, for tests, fuzzing and benchmarks of the read buffer: `bytes` is everything
// the peer will send, of which the first `arrived` bytes have reached the socket; a read takes what has arrived, up
// to what it asks for. Always open; reports no events.
class ArrivingReadStream : public NFReadStream {
public:
    std::string bytes;
    std::size_t arrived = 0;
    std::size_t taken = 0;

    // Lets `count` more bytes arrive (all of them by default).
    void arrive(std::size_t count = std::string::npos) {
        arrived = count >= bytes.size() - arrived ? bytes.size() : arrived + count;
    }
    bool allTaken() const { return taken >= bytes.size(); }

    void open() override {}
    void close() override {}
    NFStreamStatus status() const override { return NFStreamStatus::Open; }
    int error() const override { return 0; }
    bool setClient(Client) override { return true; }
    void scheduleInRunLoop(pf::RunLoop*) override {}
    void unscheduleFromRunLoop(pf::RunLoop*) override {}
    bool hasBytesAvailable() override { return taken < arrived; }
    long read(std::uint8_t* buffer, std::size_t max) override {
        const std::size_t n = std::min(max, arrived - taken);
        std::memcpy(buffer, bytes.data() + taken, n);
        taken += n;
        return static_cast<long>(n);
    }
};
