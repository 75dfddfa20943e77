/*
 * Turns a list type into a command number once, at construction, and builds the request body to
 * suit that command. The page keys go into every body, the coordinate only when it is valid, and
 * the filter keys depend on the command.
 */
#include "core/commands/ZRPacketUserRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

namespace {

// Type 9, for example, falls to the default and gives NearbyUsers, while mType keeps the 9.
std::uint32_t commandForType(std::int32_t type) {
    switch (type) {
    case ZRPacketUserRecordsSend::kRecommended:
        return ZRCommand::RecommendedUsers;
    case ZRPacketUserRecordsSend::kNewest:
        return ZRCommand::NewestUsers;
    case ZRPacketUserRecordsSend::kByNickName:
        return ZRCommand::UsersByNickName;
    case ZRPacketUserRecordsSend::kFans:
        return ZRCommand::FansList;
    case ZRPacketUserRecordsSend::kFollowing:
        return ZRCommand::FollowingList;
    default:
        return ZRCommand::NearbyUsers;
    }
}

} // namespace

ZRPacketUserRecordsSend::ZRPacketUserRecordsSend(std::int32_t type)
    : ZRPacketQueryRecordsSend(commandForType(type), kResponsible | kAuthorizationRequired), mType(type) {}

std::shared_ptr<ZRPacketUserRecordsSend> ZRPacketUserRecordsSend::initWithType(std::int32_t type) {
    return std::shared_ptr<ZRPacketUserRecordsSend>(new ZRPacketUserRecordsSend(type));
}

std::shared_ptr<pf::Dictionary> ZRPacketUserRecordsSend::packetBody() const {
    ZRPacketBodyBuilder body;
    body.addUInt("currentPage", page()).addUInt("pageSize", pageSize());
    // Both keys are left out together, so an unknown position is not sent as 0 and 0.
    if (coordinate().isValid())
        body.addDouble("longitude", coordinate().longitude).addDouble("latitude", coordinate().latitude);
    // Switches on the command and not on mType, so that a type outside the list gets the nearby
    // body with its "sex" key.
    switch (commandId()) {
    case ZRCommand::NearbyUsers:
        body.addInt("sex", mGender);
        break;
    case ZRCommand::UsersByNickName:
        // Without a nick name the key is left out.
        if (mNickName) body.addText("petName", mNickName);
        break;
    case ZRCommand::FollowingList:
    case ZRCommand::FansList:
        if (mUserId != 0) body.addUInt("userId", mUserId);
        break;
    default:
        break;
    }
    return body.body();
}
