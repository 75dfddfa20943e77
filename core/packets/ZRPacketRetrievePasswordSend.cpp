/*
 * Builds the one-key body of a password reset from the account held by the request.
 */
#include "core/packets/ZRPacketRetrievePasswordSend.h"

#include "core/packets/ZRPacketBodyList.h"
#include "platform/foundation/MutableDictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketRetrievePasswordSend::packetBody() const {
    ZRPacketBodyList list;
    list.add("userName", mAccount);
    return list.body();
}
