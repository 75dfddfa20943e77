/*
 * Keeps one coordinate and sends it as the request's whole body. setCoordinate() has to come
 * before packetBody(), as a new packet holds no usable position yet.
 */
#pragma once

#include "core/commands/ZRCoordinate.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>

// Reports the device's position (command 15).
class ZRPacketUpdateLocationSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketUpdateLocationSend> create() {
        return std::shared_ptr<ZRPacketUpdateLocationSend>(new ZRPacketUpdateLocationSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketUpdateLocationSend"; }

    const ZRCoordinate& coordinate() const { return mCoordinate; }
    void setCoordinate(const ZRCoordinate& value) { mCoordinate = value; }

protected:
    ZRPacketUpdateLocationSend()
        : ZRPacketSendBase(ZRCommand::UpdateLocation, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    // Starts as the invalid marker rather than 0/0, which is itself a real point on the map.
    ZRCoordinate mCoordinate = ZRCoordinate::invalid();
};
