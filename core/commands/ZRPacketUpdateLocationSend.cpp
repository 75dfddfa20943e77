/*
 * Writes the stored position as two doubles, each under its own key, longitude ahead of latitude.
 */
#include "core/commands/ZRPacketUpdateLocationSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketUpdateLocationSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addDouble("longitude", mCoordinate.longitude)
        .addDouble("latitude", mCoordinate.latitude)
        .body();
}
