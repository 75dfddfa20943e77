#pragma once

#include "core/model/ZRActivityModel.h"

#include <cstdint>
#include <memory>

class ZRUser;

// One video with its author (10 a page, after a fix): the reply's one user carries the one video.
class ZRActivityDetailModel : public ZRActivityModel {
public:
    static std::shared_ptr<ZRActivityDetailModel> initWithMovieId(std::uint32_t movieId) {
        return make<ZRActivityDetailModel>(movieId);
    }
    // The user's first video, with the user as the first record until the reply comes; null for a user without
    // videos.
    static std::shared_ptr<ZRActivityDetailModel> initWithUser(const std::shared_ptr<ZRUser>& user);

    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    std::uint32_t movieId() const { return mMovieId; }
    const char* className() const override { return "ZRActivityDetailModel"; }

public:
    // Made through the init functions.
    explicit ZRActivityDetailModel(std::uint32_t movieId) : mMovieId(movieId) {
        mPageSize = 10;
        mNeedsLocating = true;
    }

private:
    std::uint32_t mMovieId;
};
