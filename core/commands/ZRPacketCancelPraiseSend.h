/*
 * Names the video whose praise is withdrawn; the id is set after create() and read by
 * packetBody().
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Takes the praise of a video back (command 88).
class ZRPacketCancelPraiseSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketCancelPraiseSend> create() {
        // Allocates with new, as std::make_shared cannot use a protected constructor.
        return std::shared_ptr<ZRPacketCancelPraiseSend>(new ZRPacketCancelPraiseSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketCancelPraiseSend"; }

    std::uint32_t videoId() const { return mVideoId; }
    void setVideoId(std::uint32_t value) { mVideoId = value; }

protected:
    ZRPacketCancelPraiseSend() : ZRPacketSendBase(ZRCommand::CancelPraise, kResponsible | kAuthorizationRequired) {}

private:
    // 0 until setVideoId() is called; packetBody() passes it on unchecked.
    std::uint32_t mVideoId = 0;
};
