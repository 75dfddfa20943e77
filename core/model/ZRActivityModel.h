#pragma once

#include "core/model/KMRecordModel.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <vector>

// Base of the video list models: a gender filter ("sex", 0 at creation) and the list's answer to deleted videos and
// new comments, announced by notifications from any sender.
class ZRActivityModel : public KMRecordModel {
public:
    ~ZRActivityModel() override;

    // Removes every record whose video has the deleted id (a user stands for its first video).
    void handleDeletingMovieResponse(const pf::Id& response);
    void onDeleteActivityOK(const pf::Notification& notification);
    void onDeleteActivityFailed(const pf::Notification& /*notification*/) {}
    void onSubmitCommentSucceeded(const pf::Notification& notification);

    std::int32_t gender() const { return mGender; }
    void setGender(std::int32_t gender) { mGender = gender; }

    const char* className() const override { return "ZRActivityModel"; }

protected:
    ZRActivityModel() = default;
    void didCreate() override;

    std::int32_t mGender = 0;

private:
    std::vector<pf::ObserverToken> mTokens;
};
