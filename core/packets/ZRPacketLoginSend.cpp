/*
 * Builds the login body from the stored credentials and client ID. ZRPacketAutoLoginSend shares
 * all of it and differs by the command number it passes to the constructor.
 */
#include "core/packets/ZRPacketLoginSend.h"

#include "core/packets/ZRPacketBodyList.h"
#include "core/packets/ZRPacketValues.h"
#include "core/packets/ZRSignInDeviceKeys.h"
#include "platform/foundation/MutableDictionary.h"

ZRPacketLoginSend::ZRPacketLoginSend(std::uint32_t commandId) : ZRPacketSendBase(commandId, kResponsible | kKey) {}

std::shared_ptr<ZRPacketLoginSend> ZRPacketLoginSend::create() {
    return std::shared_ptr<ZRPacketLoginSend>(new ZRPacketLoginSend());
}

// Replaces both credentials but leaves the client ID alone, which has to be set separately.
void ZRPacketLoginSend::setAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    mAccount = ZRPacketValues::stringForKey(info, "KMAccount");
    mPassword = ZRPacketValues::stringForKey(info, "KMPassword");
}

std::shared_ptr<pf::Dictionary> ZRPacketLoginSend::packetBody() const {
    ZRPacketBodyList list;
    // Order matters: without a client ID the list ends after "pwd", so "agreeId" is left out as
    // well.
    list.add("userName", mAccount).add("pwd", mPassword).add("deviceId", mClientID).add("agreeId", 3);
    ZRSignInDeviceKeys::appendTo(*list.body());
    return list.body();
}
