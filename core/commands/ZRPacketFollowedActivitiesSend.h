/*
 * Adds a gender value to a paged request for videos of followed users; set it, and the base
 * class's page and coordinate, before packetBody() runs.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// Videos of the users the signed-in user follows, page by page (command 23).
class ZRPacketFollowedActivitiesSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketFollowedActivitiesSend> create() {
        return std::shared_ptr<ZRPacketFollowedActivitiesSend>(new ZRPacketFollowedActivitiesSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketFollowedActivitiesSend"; }

    std::uint32_t gender() const { return mGender; }
    void setGender(std::uint32_t value) { mGender = value; }

protected:
    ZRPacketFollowedActivitiesSend()
        : ZRPacketQueryRecordsSend(ZRCommand::FollowedActivities, kResponsible | kAuthorizationRequired) {}

private:
    // Goes out under the key "sex" as a signed integer; the default 0 is sent too, not left out.
    std::uint32_t mGender = 0;
};
