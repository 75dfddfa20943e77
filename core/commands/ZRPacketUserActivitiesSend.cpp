/*
 * Builds the body for a user's videos, by id or by nick name.
 */
#include "core/commands/ZRPacketUserActivitiesSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketUserActivitiesSend::packetBody() const {
    ZRPacketBodyBuilder body;
    body.addInt("userId", mUserId);
    // Id 7 with nick name "Ann" sends only the id; id 0 sends "Ann" too.
    if (mUserId == 0 && mNickName && !mNickName->empty()) body.addText("petName", mNickName);
    return body.addPageKeys(page(), pageSize()).addCoordinateKeys(coordinate()).body();
}
