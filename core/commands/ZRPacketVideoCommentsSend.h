/*
 * Adds the id of one video to the paging values kept by the base class. The id is read when
 * packetBody() runs, so set it before then; until that it is 0, and 0 is sent like any other id.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// The comments on a video, page by page (command 7).
class ZRPacketVideoCommentsSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketVideoCommentsSend> create() {
        return std::shared_ptr<ZRPacketVideoCommentsSend>(new ZRPacketVideoCommentsSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketVideoCommentsSend"; }

    std::int32_t movieId() const { return mMovieId; }
    void setMovieId(std::int32_t value) { mMovieId = value; }

protected:
    ZRPacketVideoCommentsSend()
        : ZRPacketQueryRecordsSend(ZRCommand::VideoComments, kResponsible | kAuthorizationRequired) {}

private:
    std::int32_t mMovieId = 0;
};
