/*
 * Tells the base class to read movie records for the user's own videos and names the notification
 * for success or failure.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// The signed-in user's personal videos (command 67).
class ZRPacketRetrievePersonalVideosRecv : public ZRPacketQueryRecordsRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kGetPersonalVideosOK : ZRNotificationName::kGetPersonalVideosFailed;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRMovie; }
    // The list sits under the same key as in the local chart reply, not the base's "userList".
    const char* recordKey() const override { return "videoList"; }
    const char* className() const override { return "ZRPacketRetrievePersonalVideosRecv"; }
};
