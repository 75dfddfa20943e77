#include "core/commands/ZRPacketUserRecordsSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

namespace {

std::uint32_t commandForType(std::int32_t type) {
    switch (type) {
    case ZRPacketUserRecordsSend::kRecommended:
        return 91;
    case ZRPacketUserRecordsSend::kNewest:
        return 90;
    case ZRPacketUserRecordsSend::kByNickName:
        return 21;
    case ZRPacketUserRecordsSend::kFans:
        return 22;
    case ZRPacketUserRecordsSend::kFollowing:
        return 19;
    default:
        return 4;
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
    if (coordinate().isValid())
        body.addDouble("longitude", coordinate().longitude).addDouble("latitude", coordinate().latitude);
    switch (commandId()) {
    case 4:
        body.addInt("sex", mGender);
        break;
    case 21:
        // Without a nick name the key is left out.
        if (mNickName) body.addText("petName", mNickName);
        break;
    case 19:
    case 22:
        if (mUserId != 0) body.addUInt("userId", mUserId);
        break;
    default:
        break;
    }
    return body.body();
}
