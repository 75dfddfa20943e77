/*
 * Loads a single video by its id. When a user is already at hand, initWithUser puts that user in
 * the list first, so there is something to show before the reply.
 */
#include "core/model/ZRActivityDetailModel.h"

#include "core/commands/ZRPacketActivityDetailSend.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"

std::shared_ptr<ZRActivityDetailModel> ZRActivityDetailModel::initWithUser(const std::shared_ptr<ZRUser>& user) {
    if (!user || user->aryVideos().empty() || !user->aryVideos().front()) return nullptr;
    auto model = make<ZRActivityDetailModel>(user->aryVideos().front()->movieId());
    // Merging page 1 replaces this record, so it does not appear twice.
    model->mRecords.push_back(user);
    return model;
}

std::shared_ptr<ZRPacketQueryRecordsSend> ZRActivityDetailModel::queryPacket() {
    auto request = ZRPacketActivityDetailSend::create();
    request->setMovieId(mMovieId);
    return request;
}
