/*
 * Defines the request for the signed-in user's own videos. It has no field for a user, and the
 * caller supplies just the page and page size.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <memory>

// The signed-in user's personal videos, page by page (command 67).
class ZRPacketRetrievePersonalVideosSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketRetrievePersonalVideosSend> create() {
        return std::shared_ptr<ZRPacketRetrievePersonalVideosSend>(new ZRPacketRetrievePersonalVideosSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketRetrievePersonalVideosSend"; }

protected:
    // Unlike the other paged requests here, this one also carries kExclusive.
    ZRPacketRetrievePersonalVideosSend()
        : ZRPacketQueryRecordsSend(ZRCommand::RetrievePersonalVideos,
                                   kResponsible | kAuthorizationRequired | kExclusive) {}
};
