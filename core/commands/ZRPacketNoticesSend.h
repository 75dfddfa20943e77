/*
 * Defines the request for one page of notices, with no state beyond that of its base. Page and
 * page size start at 0 there, so both must be set before the body is built.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <memory>

// The notices, page by page (command 36).
class ZRPacketNoticesSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketNoticesSend> create() {
        return std::shared_ptr<ZRPacketNoticesSend>(new ZRPacketNoticesSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketNoticesSend"; }

protected:
    ZRPacketNoticesSend() : ZRPacketQueryRecordsSend(ZRCommand::Notices, kResponsible | kAuthorizationRequired) {}
};
