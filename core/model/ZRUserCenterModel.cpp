/*
 * Asks for one user's activities and feeds the user record of each reply back into the kept user.
 * queryPacket() reads the id and nick name afresh each time, so an id learned from one reply goes
 * out with the next request.
 */
#include "core/model/ZRUserCenterModel.h"

#include "core/commands/ZRPacketUserActivitiesRecv.h"
#include "core/commands/ZRPacketUserActivitiesSend.h"
#include "core/model/ZRUser.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<ZRUserCenterModel> ZRUserCenterModel::initWithUserId(std::uint32_t userId) {
    return initWithUser(ZRUser::initWithUserId(userId));
}

std::shared_ptr<ZRUserCenterModel> ZRUserCenterModel::initWithNickName(std::optional<std::string> nickName) {
    return initWithUser(ZRUser::initWithNickName(std::move(nickName)));
}

std::shared_ptr<ZRPacketQueryRecordsSend> ZRUserCenterModel::queryPacket() {
    auto request = ZRPacketUserActivitiesSend::create();
    if (mUser) {
        // The packet takes a signed id: one above 2147483647 goes in as a negative number with the
        // same 32 bits.
        request->setUserId(static_cast<std::int32_t>(mUser->userId()));
        request->setNickName(mUser->nickName());
    }
    return request;
}

void ZRUserCenterModel::handleQueryResponse(const std::shared_ptr<ZRPacketQueryRecordsRecv>& response) {
    if (auto reply = std::dynamic_pointer_cast<ZRPacketUserActivitiesRecv>(response))
        if (mUser && describesUser(reply->userInfo())) {
            mUser->updateValuesFromDictionary(reply->userInfo());
            // The server's counts and relation of the user reach every record of the user.
            mUser->registerRecord();
        }
    // Runs for every reply, also one whose user record was not taken over.
    KMRecordModel::handleQueryResponse(response);
}

bool ZRUserCenterModel::describesUser(const std::shared_ptr<pf::Dictionary>& userInfo) const {
    // A record without a readable id, or of another user, would overwrite the user's id and fields.
    if (!userInfo) return false;
    const long long id = pf::longLongValue(userInfo->objectForKey("userId"));
    // Checked before the cast to 32 bits, which would turn 4294967297 into 1 and let it match user
    // 1.
    if (id <= 0 || id > 0xFFFFFFFFLL) return false;
    return mUser->userId() == 0 || mUser->userId() == static_cast<std::uint32_t>(id);
}
