/*
 * Builds the body with the user id and the password text exactly as they were set.
 */
#include "core/commands/ZRPacketModifyPwdSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketModifyPwdSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("userId", mUserId).addText("pwd", mPwd).body();
}
