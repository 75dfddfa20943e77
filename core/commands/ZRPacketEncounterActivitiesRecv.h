#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

namespace pf {
class Array;
}

// The videos of the encounter list (command 73).
class ZRPacketEncounterActivitiesRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kEncounterActivitiesOK
                             : ZRNotificationName::kEncounterActivitiesFailed;
    }
    const char* className() const override { return "ZRPacketEncounterActivitiesRecv"; }

    // Video records in the server's order; null when the reply carried no "videoList".
    const std::shared_ptr<pf::Array>& activities() const { return mActivities; }

private:
    std::shared_ptr<pf::Array> mActivities;
};
