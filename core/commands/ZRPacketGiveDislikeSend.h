/*
 * Carries one video id to the dislike command; apart from the command its body matches that of a
 * praise.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Dislikes a video (command 53).
class ZRPacketGiveDislikeSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketGiveDislikeSend> create() {
        return std::shared_ptr<ZRPacketGiveDislikeSend>(new ZRPacketGiveDislikeSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketGiveDislikeSend"; }

    std::int32_t movieId() const { return mMovieId; }
    void setMovieId(std::int32_t value) { mMovieId = value; }

protected:
    ZRPacketGiveDislikeSend() : ZRPacketSendBase(ZRCommand::GiveDislike, kResponsible | kAuthorizationRequired) {}

private:
    // There is no check for the default 0, so call setMovieId() between create() and the building
    // of the body.
    std::int32_t mMovieId = 0;
};
