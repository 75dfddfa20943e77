/*
 * Carries no data beyond the base class and only names the outcome of sending feedback.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to feedback (command 30).
class ZRPacketUserFeedbackRecv : public ZRPacketRecvBase {
public:
    // Any status other than 0 gives the failed name.
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kUserFeedbackOK : ZRNotificationName::kUserFeedbackFailed;
    }
    const char* className() const override { return "ZRPacketUserFeedbackRecv"; }
};
