/*
 * Requests the deletion of the profile video with no parameters, as no body is defined here.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>

// Deletes the signed-in user's profile video (command 68).
class ZRPacketDeletePersonalVideoSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketDeletePersonalVideoSend> create() {
        // Plain new is used since std::make_shared cannot reach the protected constructor from
        // outside the class.
        return std::shared_ptr<ZRPacketDeletePersonalVideoSend>(new ZRPacketDeletePersonalVideoSend());
    }
    const char* className() const override { return "ZRPacketDeletePersonalVideoSend"; }

protected:
    ZRPacketDeletePersonalVideoSend()
        : ZRPacketSendBase(ZRCommand::DeletePersonalVideo, kResponsible | kAuthorizationRequired | kExclusive) {}
};
