/*
 * Extends the paged, position-based query with a gender. create() is the way in for callers, who
 * then set the gender and the inherited paging and coordinate before packetBody() gathers them.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// Older twin of the nearby users request (command 4); nothing sends it.
class ZRPacketSurroundingUsersSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketSurroundingUsersSend> create() {
        return std::shared_ptr<ZRPacketSurroundingUsersSend>(new ZRPacketSurroundingUsersSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketSurroundingUsersSend"; }

    std::int32_t gender() const { return mGender; }
    void setGender(std::int32_t value) { mGender = value; }

protected:
    ZRPacketSurroundingUsersSend()
        : ZRPacketQueryRecordsSend(ZRCommand::NearbyUsers, kResponsible | kAuthorizationRequired) {}

private:
    // Written to the body even when it is still 0, so no setting leaves the "sex" call out.
    std::int32_t mGender = 0;
};
