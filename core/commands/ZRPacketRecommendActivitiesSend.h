/*
 * Defines the request for recommended videos, which has no fields of its own. The caller sets
 * page, page size and position through the base class before the body is built; until then they
 * are 0, 0 and the invalid coordinate.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <memory>

// Recommended videos, page by page (command 92).
class ZRPacketRecommendActivitiesSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketRecommendActivitiesSend> create() {
        return std::shared_ptr<ZRPacketRecommendActivitiesSend>(new ZRPacketRecommendActivitiesSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketRecommendActivitiesSend"; }

protected:
    ZRPacketRecommendActivitiesSend()
        : ZRPacketQueryRecordsSend(ZRCommand::RecommendActivities, kResponsible | kAuthorizationRequired) {}
};
