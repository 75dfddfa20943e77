#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The user-list selector: one request class for six kinds of user list, chosen when it is made.
class ZRPacketUserRecordsSend : public ZRPacketQueryRecordsSend {
public:
    enum Type : std::int32_t {
        kNearby = 0,      // command 4, filtered by "sex"
        kRecommended = 1, // command 91
        kNewest = 2,      // command 90
        kByNickName = 3,  // command 21, "petName"
        kFans = 4,        // command 22, "userId" unless 0
        kFollowing = 5,   // command 19, "userId" unless 0
    };

    // A type outside 0..5 asks for the nearby list.
    static std::shared_ptr<ZRPacketUserRecordsSend> initWithType(std::int32_t type);
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketUserRecordsSend"; }

    std::int32_t type() const { return mType; }
    std::uint32_t userId() const { return mUserId; }
    void setUserId(std::uint32_t value) { mUserId = value; }
    std::int32_t gender() const { return mGender; }
    void setGender(std::int32_t value) { mGender = value; }
    const std::optional<std::string>& nickName() const { return mNickName; }
    void setNickName(std::optional<std::string> value) { mNickName = std::move(value); }

protected:
    explicit ZRPacketUserRecordsSend(std::int32_t type);

private:
    std::int32_t mType;
    std::uint32_t mUserId = 0;
    std::int32_t mGender = 0;
    std::optional<std::string> mNickName;
};
