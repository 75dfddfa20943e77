/*
 * Carries the id of a forwarded video to the request body. A caller creates the packet, sets the
 * id and hands it on; packetBody() reads the id at the moment it is called.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Counts one forward of a video (command 65).
class ZRPacketTransmitStatisticsSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketTransmitStatisticsSend> create() {
        return std::shared_ptr<ZRPacketTransmitStatisticsSend>(new ZRPacketTransmitStatisticsSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketTransmitStatisticsSend"; }

    std::int32_t movieId() const { return mMovieId; }
    void setMovieId(std::int32_t value) { mMovieId = value; }

protected:
    ZRPacketTransmitStatisticsSend()
        : ZRPacketSendBase(ZRCommand::TransmitStatistics, kResponsible | kAuthorizationRequired) {}

private:
    // Remains 0 unless set, and packetBody() still writes it then.
    std::int32_t mMovieId = 0;
};
