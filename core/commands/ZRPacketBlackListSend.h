/*
 * Adds no state of its own: page and page size live in the base class, and packetBody() reads them
 * when called.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <memory>

// The black list, page by page (command 28).
class ZRPacketBlackListSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketBlackListSend> create() {
        // New is called here because the protected constructor shuts out std::make_shared.
        return std::shared_ptr<ZRPacketBlackListSend>(new ZRPacketBlackListSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketBlackListSend"; }

protected:
    ZRPacketBlackListSend() : ZRPacketQueryRecordsSend(ZRCommand::BlackList, kResponsible | kAuthorizationRequired) {}
};
