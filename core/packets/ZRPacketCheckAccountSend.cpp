/*
 * Builds the account check's body afresh on each call; without an account the body is empty, even
 * if a nick name is set.
 */
#include "core/packets/ZRPacketCheckAccountSend.h"

#include "core/packets/ZRPacketBodyList.h"
#include "platform/foundation/MutableDictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketCheckAccountSend::packetBody() const {
    ZRPacketBodyList list;
    list.add("userName", mAccount).add("petName", mNickName);
    return list.body();
}
