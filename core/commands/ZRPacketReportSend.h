/*
 * Defines the request that reports a video or a user. The two share one id field, so id and type
 * must be set as a pair.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Reports a video (type 0, reportId the video id) or a user (type 1, the user id) (command 51).
class ZRPacketReportSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketReportSend> create() {
        return std::shared_ptr<ZRPacketReportSend>(new ZRPacketReportSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketReportSend"; }

    std::int32_t reportId() const { return mReportId; }
    void setReportId(std::int32_t value) { mReportId = value; }
    std::int32_t type() const { return mType; }
    void setType(std::int32_t value) { mType = value; }

protected:
    ZRPacketReportSend() : ZRPacketSendBase(ZRCommand::Report, kResponsible | kAuthorizationRequired) {}

private:
    std::int32_t mReportId = 0;
    // The default 0 means a video: setReportId(57) alone reports video 57, and reporting user 57
    // also takes setType(1).
    std::int32_t mType = 0;
};
