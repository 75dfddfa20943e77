#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pf {
class RunLoop;
}

// Events a stream reports to its client on the run loop it is scheduled on.
enum class NFStreamEvent { OpenCompleted, HasBytesAvailable, CanAcceptBytes, ErrorOccurred, EndEncountered };

enum class NFStreamStatus { NotOpen, Opening, Open, AtEnd, Closed, Error };

// One direction of a byte stream. Events go to the client callback; a stream without a client reports nothing.
class NFStream {
public:
    using Client = std::function<void(NFStream* stream, NFStreamEvent event)>;

    virtual ~NFStream() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual NFStreamStatus status() const = 0;
    // errno-style code of the failure that ended the stream, 0 when none.
    virtual int error() const = 0;

    // Replaces the client; an empty client removes it. Answers false when the stream cannot report events.
    virtual bool setClient(Client client) = 0;
    virtual void scheduleInRunLoop(pf::RunLoop* runLoop) = 0;
    virtual void unscheduleFromRunLoop(pf::RunLoop* runLoop) = 0;
};

class NFReadStream : public NFStream {
public:
    virtual bool hasBytesAvailable() = 0;
    // Bytes read (> 0), 0 at the end of the stream or when nothing is available now, -1 on an error.
    virtual long read(std::uint8_t* buffer, std::size_t maxLength) = 0;
};

class NFWriteStream : public NFStream {
public:
    virtual bool hasSpaceAvailable() = 0;
    // Bytes taken (>= 0), -1 on an error.
    [[nodiscard]] virtual long write(const std::uint8_t* buffer, std::size_t length) = 0;
};
