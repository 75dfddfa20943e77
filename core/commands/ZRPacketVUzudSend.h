/*
 * Holds the two optional ids of a push binding request until packetBody() reads them. Create the
 * object, set both ids, then let the body be built; a setter replaces the whole value, and nullopt
 * clears it.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>
#include <optional>
#include <string>

// Binds the cloud push service's channel and user ids (command 38).
class ZRPacketVUzudSend : public ZRPacketSendBase {
public:
    // Uses new because make_shared cannot reach the protected constructor.
    static std::shared_ptr<ZRPacketVUzudSend> create() {
        return std::shared_ptr<ZRPacketVUzudSend>(new ZRPacketVUzudSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketVUzudSend"; }

    const std::optional<std::string>& channelId() const { return mChannelId; }
    void setChannelId(std::optional<std::string> value) { mChannelId = std::move(value); }
    const std::optional<std::string>& vadezUserId() const { return mVadezUserId; }
    void setVadezUserId(std::optional<std::string> value) { mVadezUserId = std::move(value); }

protected:
    ZRPacketVUzudSend() : ZRPacketSendBase(ZRCommand::VUzud, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    std::optional<std::string> mChannelId;
    std::optional<std::string> mVadezUserId;
};
