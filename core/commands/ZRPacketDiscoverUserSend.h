/*
 * Holds the gender and position sent when looking for one nearby user; both are set after create()
 * and read when packetBody() runs.
 */
#pragma once

#include "core/commands/ZRCoordinate.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Discovers one nearby user for the encounter screen (command 69).
class ZRPacketDiscoverUserSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketDiscoverUserSend> create() {
        return std::shared_ptr<ZRPacketDiscoverUserSend>(new ZRPacketDiscoverUserSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketDiscoverUserSend"; }

    std::uint32_t gender() const { return mGender; }
    void setGender(std::uint32_t value) { mGender = value; }
    const ZRCoordinate& coordinate() const { return mCoordinate; }
    void setCoordinate(const ZRCoordinate& value) { mCoordinate = value; }

protected:
    ZRPacketDiscoverUserSend()
        : ZRPacketSendBase(ZRCommand::DiscoverUser, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    // Unsigned here but cast to a signed 32-bit integer for the body.
    std::uint32_t mGender = 0;
    // Starts as the invalid coordinate, which packetBody() does not test for, so set a position
    // before the body is built.
    ZRCoordinate mCoordinate = ZRCoordinate::invalid();
};
