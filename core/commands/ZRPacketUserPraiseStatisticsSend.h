/*
 * Adds a user id to the inherited paging. Each page is asked for by a body holding the id, page
 * and page size; the coordinate is not written for this query, unlike for the nearby ones.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// The users who praised any video of a user, page by page (command 75).
class ZRPacketUserPraiseStatisticsSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketUserPraiseStatisticsSend> create() {
        return std::shared_ptr<ZRPacketUserPraiseStatisticsSend>(new ZRPacketUserPraiseStatisticsSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketUserPraiseStatisticsSend"; }

    std::int32_t userId() const { return mUserId; }
    void setUserId(std::int32_t value) { mUserId = value; }

protected:
    ZRPacketUserPraiseStatisticsSend()
        : ZRPacketQueryRecordsSend(ZRCommand::UserPraiseStatistics, kResponsible | kAuthorizationRequired) {}

private:
    // Begins at 0 and is sent as it is, so set it before packetBody() runs.
    std::int32_t mUserId = 0;
};
