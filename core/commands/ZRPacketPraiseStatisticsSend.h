/*
 * Defines the request for the users who praised one video. The video id belongs to this class, the
 * paging to its base, and packetBody() joins the two.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// The users who praised a video, page by page (command 8).
class ZRPacketPraiseStatisticsSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketPraiseStatisticsSend> create() {
        return std::shared_ptr<ZRPacketPraiseStatisticsSend>(new ZRPacketPraiseStatisticsSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketPraiseStatisticsSend"; }

    std::int32_t movieId() const { return mMovieId; }
    void setMovieId(std::int32_t value) { mMovieId = value; }

protected:
    ZRPacketPraiseStatisticsSend()
        : ZRPacketQueryRecordsSend(ZRCommand::PraiseStatistics, kResponsible | kAuthorizationRequired) {}

private:
    // Starts at 0 and must be set to the wanted video before the body is built.
    std::int32_t mMovieId = 0;
};
