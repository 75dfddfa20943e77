/*
 * Requests the encounter videos in one go: it derives from the plain send base, so it has no page
 * or page size, and it defines no body of its own.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>

// The videos of the encounter list (command 73).
class ZRPacketEncounterActivitiesSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketEncounterActivitiesSend> create() {
        return std::shared_ptr<ZRPacketEncounterActivitiesSend>(new ZRPacketEncounterActivitiesSend());
    }
    const char* className() const override { return "ZRPacketEncounterActivitiesSend"; }

protected:
    ZRPacketEncounterActivitiesSend()
        : ZRPacketSendBase(ZRCommand::EncounterActivities, kResponsible | kAuthorizationRequired | kExclusive) {}
};
