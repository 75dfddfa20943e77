/*
 * Builds a body from one value, the push token, under the key "deviceToken".
 */
#include "core/commands/ZRPacketUploadDeviceTokenSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketUploadDeviceTokenSend::packetBody() const {
    return ZRPacketBodyBuilder().addText("deviceToken", mDeviceToken).body();
}
