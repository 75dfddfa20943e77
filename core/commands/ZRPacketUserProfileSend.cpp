/*
 * Asks for a user's profile and sends along a position taken when the packet is created.
 */
#include "core/commands/ZRPacketUserProfileSend.h"
#include "core/packets/ZRCommand.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"

ZRPacketUserProfileSend::ZRPacketUserProfileSend()
    : ZRPacketSendBase(ZRCommand::UserProfile, kResponsible | kAuthorizationRequired) {
    // Read once here, so a packet that waits before its body is built still sends the position
    // from its creation, not a newer one.
    const ZRCoordinate position = ZRCoreServices::latestLocation(ZRCoordinate{0, 0});
    mLatitude = position.latitude;
    mLongitude = position.longitude;
}

std::shared_ptr<ZRPacketUserProfileSend> ZRPacketUserProfileSend::create() {
    return std::shared_ptr<ZRPacketUserProfileSend>(new ZRPacketUserProfileSend());
}

// Works only from stored members, so repeated calls give the same values unless a member changes.
std::shared_ptr<pf::Dictionary> ZRPacketUserProfileSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addInt("userId", static_cast<std::int32_t>(mUserId))
        .addDouble("longitude", mLongitude)
        .addDouble("latitude", mLatitude)
        .body();
}
