/*
 * Builds the name check's body; the number always goes in, so an absent name leaves a body with
 * "type" alone.
 */
#include "core/packets/ZRPacketCheckUserSend.h"

#include "core/packets/ZRPacketBodyList.h"
#include "platform/foundation/MutableDictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketCheckUserSend::packetBody() const {
    ZRPacketBodyList list;
    list.add("type", static_cast<long long>(mType)).add("name", mName);
    return list.body();
}
