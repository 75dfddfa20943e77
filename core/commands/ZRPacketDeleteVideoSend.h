/*
 * Carries one video id to the delete command; create the packet, set the id, then let packetBody()
 * write it out.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Deletes a video (command 25).
class ZRPacketDeleteVideoSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketDeleteVideoSend> create() {
        return std::shared_ptr<ZRPacketDeleteVideoSend>(new ZRPacketDeleteVideoSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketDeleteVideoSend"; }

    std::int32_t movieId() const { return mMovieId; }
    void setMovieId(std::int32_t value) { mMovieId = value; }

protected:
    ZRPacketDeleteVideoSend()
        : ZRPacketSendBase(ZRCommand::DeleteVideo, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    // The request sends whatever is held here, and that is 0 until setMovieId() has been called.
    std::int32_t mMovieId = 0;
};
