/*
 * Defines the request for the local chart. Everything it sends comes from the state of the paged
 * base class, so a caller creates it, sets page, page size and coordinate, and only then has the
 * body built.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <memory>

// The local chart of videos, page by page (command 58).
class ZRPacketLocalChartSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketLocalChartSend> create() {
        return std::shared_ptr<ZRPacketLocalChartSend>(new ZRPacketLocalChartSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketLocalChartSend"; }

protected:
    ZRPacketLocalChartSend() : ZRPacketQueryRecordsSend(ZRCommand::LocalChart, kResponsible | kAuthorizationRequired) {}
};
