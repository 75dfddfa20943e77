/*
 * Adds a video id to the paging state of the base class, so that one packet describes one page of
 * one video's dislikes.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// The users who disliked a video, page by page (command 54).
class ZRPacketDislikeStatisticsSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketDislikeStatisticsSend> create() {
        return std::shared_ptr<ZRPacketDislikeStatisticsSend>(new ZRPacketDislikeStatisticsSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketDislikeStatisticsSend"; }

    std::int32_t movieId() const { return mMovieId; }
    void setMovieId(std::int32_t value) { mMovieId = value; }

protected:
    ZRPacketDislikeStatisticsSend()
        : ZRPacketQueryRecordsSend(ZRCommand::DislikeStatistics, kResponsible | kAuthorizationRequired) {}

private:
    // Sent under the key "videoId" despite the member's name; set it before the body is built, as
    // 0 is not filtered out.
    std::int32_t mMovieId = 0;
};
