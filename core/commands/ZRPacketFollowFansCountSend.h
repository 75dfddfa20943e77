/*
 * Asks for the signed-in user's two counts; no user id is set because the command concerns that
 * user alone.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>

// The signed-in user's follow and fans counts (command 18).
class ZRPacketFollowFansCountSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketFollowFansCountSend> create() {
        return std::shared_ptr<ZRPacketFollowFansCountSend>(new ZRPacketFollowFansCountSend());
    }
    const char* className() const override { return "ZRPacketFollowFansCountSend"; }

protected:
    // Authorization is flagged as required, but unlike many parameterless requests here it is not
    // exclusive.
    ZRPacketFollowFansCountSend()
        : ZRPacketSendBase(ZRCommand::FollowFansCount, kResponsible | kAuthorizationRequired) {}
};
