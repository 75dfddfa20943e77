/*
 * Carries one video id to the praise command; each packet covers a single video, so praising
 * another takes another id.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Praises a video (command 10).
class ZRPacketGivePraiseSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketGivePraiseSend> create() {
        return std::shared_ptr<ZRPacketGivePraiseSend>(new ZRPacketGivePraiseSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketGivePraiseSend"; }

    std::int32_t movieId() const { return mMovieId; }
    // Takes effect only if called before packetBody(), which reads the id at the moment it runs.
    void setMovieId(std::int32_t value) { mMovieId = value; }

protected:
    ZRPacketGivePraiseSend() : ZRPacketSendBase(ZRCommand::GivePraise, kResponsible | kAuthorizationRequired) {}

private:
    std::int32_t mMovieId = 0;
};
