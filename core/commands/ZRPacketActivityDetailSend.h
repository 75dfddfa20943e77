/*
 * Carries a video id into packetBody(), which sends it together with the inherited coordinate.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// One video with its owner (command 60).
class ZRPacketActivityDetailSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketActivityDetailSend> create() {
        // The constructor is protected, so std::make_shared could not call it; plain new inside
        // the class can.
        return std::shared_ptr<ZRPacketActivityDetailSend>(new ZRPacketActivityDetailSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketActivityDetailSend"; }

    std::uint32_t movieId() const { return mMovieId; }
    void setMovieId(std::uint32_t value) { mMovieId = value; }

protected:
    ZRPacketActivityDetailSend()
        : ZRPacketQueryRecordsSend(ZRCommand::ActivityDetail, kResponsible | kAuthorizationRequired) {}

private:
    // Goes out as 0 unless setMovieId() ran before packetBody().
    std::uint32_t mMovieId = 0;
};
