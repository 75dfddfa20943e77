/*
 * Defines the request for nearby videos, adding a gender filter and a sort type to the paging and
 * position of its base. Both extra values start at 0, so a caller that sets neither asks with 0
 * for each. Page and page size start at 0 too and must be set, since pages count from 1.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// Videos near the caller, page by page, filtered by gender and sorted by type (command 11).
class ZRPacketNearbyActivitiesSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketNearbyActivitiesSend> create() {
        return std::shared_ptr<ZRPacketNearbyActivitiesSend>(new ZRPacketNearbyActivitiesSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketNearbyActivitiesSend"; }

    std::int32_t gender() const { return mGender; }
    void setGender(std::int32_t value) { mGender = value; }
    std::int32_t type() const { return mType; }
    void setType(std::int32_t value) { mType = value; }

protected:
    ZRPacketNearbyActivitiesSend()
        : ZRPacketQueryRecordsSend(ZRCommand::NearbyActivities, kResponsible | kAuthorizationRequired) {}

private:
    std::int32_t mGender = 0;
    std::int32_t mType = 0;
};
