#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>

// Tells the server that the app was opened from a push notification (command 63); no reply.
class ZRPacketReportAPNSSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketReportAPNSSend> create() {
        return std::shared_ptr<ZRPacketReportAPNSSend>(new ZRPacketReportAPNSSend());
    }
    const char* className() const override { return "ZRPacketReportAPNSSend"; }

protected:
    ZRPacketReportAPNSSend() : ZRPacketSendBase(ZRCommand::ReportAPNS, kAuthorizationRequired) {}
};
