#pragma once

#include "core/model/KMRecordModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A list of users of one of six kinds (type 0 to 5: nearby, recommended, newest, by nick name, fans, following),
// after a fix. Which of the user id, the gender and the searched name travel depends on the type.
class ZRUsersModel : public KMRecordModel {
public:
    static std::shared_ptr<ZRUsersModel> initWithType(std::int32_t type, std::uint32_t userId) {
        return make<ZRUsersModel>(type, userId, std::nullopt);
    }
    // Users whose nick name matches (type 3).
    static std::shared_ptr<ZRUsersModel> initWithSearchingName(std::optional<std::string> name) {
        return make<ZRUsersModel>(3, 0u, std::move(name));
    }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;

    std::int32_t type() const { return mType; }
    std::uint32_t userId() const { return mUserId; }
    std::uint32_t gender() const { return mGender; }
    void setGender(std::uint32_t gender) { mGender = gender; }
    const std::optional<std::string>& searchingName() const { return mSearchingName; }
    const char* className() const override { return "ZRUsersModel"; }

public:
    // Made through the init functions.
    ZRUsersModel(std::int32_t type, std::uint32_t userId, std::optional<std::string> name)
        : mType(type), mUserId(userId), mSearchingName(std::move(name)) {
        mNeedsLocating = true;
        // The people nearby exist for the position; the other lists only show distances.
        mRequiresPosition = type == 0;
    }

private:
    std::int32_t mType;
    std::uint32_t mUserId;
    std::uint32_t mGender = 0;
    std::optional<std::string> mSearchingName;
};
