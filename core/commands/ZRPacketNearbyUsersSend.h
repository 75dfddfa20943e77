/*
 * Defines the request for nearby users, combining the base's paging and position with a gender
 * filter of its own. The base's coordinate is the invalid one until set, so the caller should
 * supply a position before the body is built.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// Users near the caller, page by page, filtered by gender (command 4).
class ZRPacketNearbyUsersSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketNearbyUsersSend> create() {
        return std::shared_ptr<ZRPacketNearbyUsersSend>(new ZRPacketNearbyUsersSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketNearbyUsersSend"; }

    std::int32_t gender() const { return mGender; }
    void setGender(std::int32_t value) { mGender = value; }

protected:
    ZRPacketNearbyUsersSend()
        : ZRPacketQueryRecordsSend(ZRCommand::NearbyUsers, kResponsible | kAuthorizationRequired) {}

private:
    std::int32_t mGender = 0;
};
