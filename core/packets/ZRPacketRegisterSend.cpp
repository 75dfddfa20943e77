/*
 * Builds the sign-up body from the account details and the client ID.
 */
#include "core/packets/ZRPacketRegisterSend.h"
#include "core/packets/ZRCommand.h"

#include "core/packets/ZRPacketBodyList.h"
#include "core/packets/ZRPacketValues.h"
#include "core/packets/ZRSignInDeviceKeys.h"
#include "platform/foundation/MutableDictionary.h"

ZRPacketRegisterSend::ZRPacketRegisterSend() : ZRPacketSendBase(ZRCommand::Register, kResponsible | kKey) {}

std::shared_ptr<ZRPacketRegisterSend> ZRPacketRegisterSend::create() {
    return std::shared_ptr<ZRPacketRegisterSend>(new ZRPacketRegisterSend());
}

// Overwrites all five account fields, with 0 for the gender when there is no info, but not the
// client ID, which must be set separately.
void ZRPacketRegisterSend::setAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    mAccount = ZRPacketValues::stringForKey(info, "KMAccount");
    mPassword = ZRPacketValues::stringForKey(info, "KMPassword");
    mNickName = ZRPacketValues::stringForKey(info, "username");
    mAvatarURL = ZRPacketValues::stringForKey(info, "headurl");
    mGender = info ? info->intForKey("sex") : 0;
}

std::shared_ptr<pf::Dictionary> ZRPacketRegisterSend::packetBody() const {
    ZRPacketBodyList list;
    // Without an avatar address the list ends after "petName", so "pic", "sex", "deviceId" and
    // "agreeId" are all missing.
    list.add("userName", mAccount)
        .add("pwd", mPassword)
        .add("petName", mNickName)
        .add("pic", mAvatarURL)
        .add("sex", mGender)
        .add("deviceId", mClientID)
        .add("agreeId", 3);
    // Works on the dictionary itself rather than through add, so it runs even when the list has
    // ended early.
    ZRSignInDeviceKeys::appendTo(*list.body());
    return list.body();
}
