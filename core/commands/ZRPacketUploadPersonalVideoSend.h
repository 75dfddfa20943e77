/*
 * Holds a video address and the frame number of its snapshot, which packetBody() sends as "url"
 * and "frame". Callers set both on a packet from create() before the body is built.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Sets the signed-in user's profile video (command 66).
class ZRPacketUploadPersonalVideoSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketUploadPersonalVideoSend> create() {
        // The protected constructor rules out std::make_shared, hence the explicit new.
        return std::shared_ptr<ZRPacketUploadPersonalVideoSend>(new ZRPacketUploadPersonalVideoSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketUploadPersonalVideoSend"; }

    const std::optional<std::string>& URLString() const { return mURLString; }
    void setURLString(std::optional<std::string> value) { mURLString = std::move(value); }
    std::uint32_t snapshotFrame() const { return mSnapshotFrame; }
    void setSnapshotFrame(std::uint32_t value) { mSnapshotFrame = value; }

protected:
    ZRPacketUploadPersonalVideoSend()
        : ZRPacketSendBase(ZRCommand::UploadPersonalVideo, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    std::optional<std::string> mURLString;
    // Unsigned here but signed in the body, so it should stay within the range of a signed 32-bit
    // number.
    std::uint32_t mSnapshotFrame = 0;
};
