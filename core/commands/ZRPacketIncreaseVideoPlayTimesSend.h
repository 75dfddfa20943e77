/*
 * Reports that a video was played once; the new total is not computed here but comes back in the
 * reply.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Counts one play of a video (command 32).
class ZRPacketIncreaseVideoPlayTimesSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketIncreaseVideoPlayTimesSend> create() {
        return std::shared_ptr<ZRPacketIncreaseVideoPlayTimesSend>(new ZRPacketIncreaseVideoPlayTimesSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketIncreaseVideoPlayTimesSend"; }

    // The id has the same 32-bit signed type as in the reply class, so the two can be compared
    // directly.
    std::int32_t movieId() const { return mMovieId; }
    void setMovieId(std::int32_t value) { mMovieId = value; }

protected:
    ZRPacketIncreaseVideoPlayTimesSend()
        : ZRPacketSendBase(ZRCommand::IncreaseVideoPlayTimes, kResponsible | kAuthorizationRequired) {}

private:
    // Left at 0 until set, and sent as it is.
    std::int32_t mMovieId = 0;
};
