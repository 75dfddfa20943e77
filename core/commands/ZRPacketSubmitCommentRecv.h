/*
 * Carries the outcome of a comment request together with the id of the commented video, and maps
 * that outcome to a notification name.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// Reply to a new comment (command 9).
class ZRPacketSubmitCommentRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    // Status 0 alone selects the OK name; any other value gives the failed one.
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kSubmitCommentOK : ZRNotificationName::kSubmitCommentFailed;
    }
    const char* className() const override { return "ZRPacketSubmitCommentRecv"; }

    std::int32_t movieId() const { return mMovieId; }

private:
    std::int32_t mMovieId = 0;
};
