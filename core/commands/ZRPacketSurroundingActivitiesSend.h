/*
 * Adds a gender and a type number to the paging and coordinate inherited from the query base
 * class. A packet from create() starts with both numbers at 0, and packetBody() later reads them
 * together with the inherited values, so set everything first.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// Older twin of the nearby videos request (command 11); nothing sends it.
class ZRPacketSurroundingActivitiesSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketSurroundingActivitiesSend> create() {
        // Plain new is needed here, since std::make_shared cannot reach the protected constructor.
        return std::shared_ptr<ZRPacketSurroundingActivitiesSend>(new ZRPacketSurroundingActivitiesSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketSurroundingActivitiesSend"; }

    std::int32_t gender() const { return mGender; }
    void setGender(std::int32_t value) { mGender = value; }
    std::int32_t type() const { return mType; }
    void setType(std::int32_t value) { mType = value; }

protected:
    ZRPacketSurroundingActivitiesSend()
        : ZRPacketQueryRecordsSend(ZRCommand::NearbyActivities, kResponsible | kAuthorizationRequired) {}

private:
    std::int32_t mGender = 0;
    std::int32_t mType = 0;
};
