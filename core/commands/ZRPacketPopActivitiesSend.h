#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// Popular videos, page by page, filtered by gender. The pop type selects the command: 0 popular of the day
// (command 74, the one a new request has), 1 popular of the week (83), any other value popular nearby (85).
class ZRPacketPopActivitiesSend : public ZRPacketQueryRecordsSend {
public:
    static constexpr std::uint32_t kDayCommand = ZRCommand::DayPopActivities;
    static constexpr std::uint32_t kWeekCommand = ZRCommand::WeekPopActivities;
    static constexpr std::uint32_t kNearbyCommand = ZRCommand::NearbyPopActivities;

    static std::shared_ptr<ZRPacketPopActivitiesSend> create() {
        return std::shared_ptr<ZRPacketPopActivitiesSend>(new ZRPacketPopActivitiesSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketPopActivitiesSend"; }

    std::int32_t gender() const { return mGender; }
    void setGender(std::int32_t value) { mGender = value; }
    void setPopType(std::int32_t popType) {
        setCommandId(popType == 0 ? kDayCommand : popType == 1 ? kWeekCommand : kNearbyCommand);
    }

protected:
    ZRPacketPopActivitiesSend() : ZRPacketQueryRecordsSend(kDayCommand, kResponsible | kAuthorizationRequired) {}

private:
    std::int32_t mGender = 0;
};
