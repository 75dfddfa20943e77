/*
 * Pages through the country-wide chart using only the base class's paging state.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <memory>

// The country-wide chart of videos, page by page (command 59).
class ZRPacketGlobalChartSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketGlobalChartSend> create() {
        return std::shared_ptr<ZRPacketGlobalChartSend>(new ZRPacketGlobalChartSend());
    }
    // Leaves out the coordinate the base class also holds, so setting one does not change this
    // request's body.
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketGlobalChartSend"; }

protected:
    ZRPacketGlobalChartSend()
        : ZRPacketQueryRecordsSend(ZRCommand::GlobalChart, kResponsible | kAuthorizationRequired) {}
};
