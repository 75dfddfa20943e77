/*
 * Builds the body from the three stored texts; the nick name goes out under the key "petName".
 */
#include "core/commands/ZRPacketSearchByNameSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketSearchByNameSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addText("petName", mNickName)
        .addText("longitude", mLongitude)
        .addText("latitude", mLatitude)
        .body();
}
