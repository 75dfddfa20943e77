/*
 * Tells the shared list-reply code what is special about comments: the key of the list, the kind
 * of record and the notification name.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Comments on a video (command 7).
class ZRPacketVideoCommentsRecv : public ZRPacketQueryRecordsRecv {
public:
    std::optional<std::string> notificationName() const override {
        // Any status but 0, say 3, gives the failure name.
        return status() == 0 ? ZRNotificationName::kVideoCommentsOK : ZRNotificationName::kVideoCommentsFailed;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRComment; }
    const char* recordKey() const override { return "replyList"; }
    const char* className() const override { return "ZRPacketVideoCommentsRecv"; }
};
