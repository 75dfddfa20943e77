/*
 * Collects what is needed to publish a video that already has an address. Callers fill a packet
 * from create() and packetBody() reads the values when the request body is built. The packet stays
 * useful after that: ZRPacketUploadVideoRecv::URLString() reads videoUrl() from it when the reply
 * has no address.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Publishes an uploaded video (command 24): its title, the cloud-storage addresses of the video and of its
// snapshot, and the position of the cover picture within the video.
class ZRPacketUploadVideoSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketUploadVideoSend> create() {
        return std::shared_ptr<ZRPacketUploadVideoSend>(new ZRPacketUploadVideoSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketUploadVideoSend"; }

    const std::optional<std::string>& videoTitle() const { return mVideoTitle; }
    void setVideoTitle(std::optional<std::string> value) { mVideoTitle = std::move(value); }
    const std::optional<std::string>& videoUrl() const { return mVideoUrl; }
    void setVideoUrl(std::optional<std::string> value) { mVideoUrl = std::move(value); }
    const std::optional<std::string>& snapshotUrl() const { return mSnapshotUrl; }
    void setSnapshotUrl(std::optional<std::string> value) { mSnapshotUrl = std::move(value); }
    std::int32_t videoFrame() const { return mVideoFrame; }
    void setVideoFrame(std::int32_t value) { mVideoFrame = value; }

protected:
    ZRPacketUploadVideoSend() : ZRPacketSendBase(ZRCommand::UploadVideo, kResponsible | kAuthorizationRequired) {}

private:
    std::optional<std::string> mVideoTitle;
    // Clearing or changing this while a reply still refers to the packet can change the address
    // that reply reports.
    std::optional<std::string> mVideoUrl;
    std::optional<std::string> mSnapshotUrl;
    // Signed, unlike the snapshot frame of ZRPacketUploadPersonalVideoSend, so it reaches addInt()
    // without a cast.
    std::int32_t mVideoFrame = 0;
};
