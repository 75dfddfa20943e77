#pragma once

#include "core/packets/ZRPacketSendBase.h"

#include <optional>
#include <string>

// Login with another platform's account (command 39). Body: "userName", "userType", "petName", "pic", "sex",
// "age", "deviceId", "agreeId" 3 (ending at the first absent value), then "mac" and "idfa".
class ZRPacketThirdPartyLoginSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketThirdPartyLoginSend> create();

    // userType := "userType", thirdPartyId := "media_uid", nickName := "username" with ":" turned into "|" and
    // blanks removed (empty without a name), avatarURL := "headurl", age := whole years since "birthday"
    // (seconds since 1970; 20 when absent or not positive), gender := the integer value of "sex".
    void setAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info);
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketThirdPartyLoginSend"; }

    const std::optional<std::string>& thirdPartyId() const { return mThirdPartyId; }
    void setThirdPartyId(std::optional<std::string> v) { mThirdPartyId = std::move(v); }
    const std::optional<std::string>& userType() const { return mUserType; }
    void setUserType(std::optional<std::string> v) { mUserType = std::move(v); }
    const std::optional<std::string>& nickName() const { return mNickName; }
    void setNickName(std::optional<std::string> v) { mNickName = std::move(v); }
    std::uint8_t gender() const { return mGender; }
    void setGender(std::uint8_t v) { mGender = v; }
    std::uint32_t age() const { return mAge; }
    void setAge(std::uint32_t v) { mAge = v; }
    const std::optional<std::string>& avatarURL() const { return mAvatarURL; }
    void setAvatarURL(std::optional<std::string> v) { mAvatarURL = std::move(v); }
    const std::optional<std::string>& clientId() const { return mClientId; }
    void setClientId(std::optional<std::string> v) { mClientId = std::move(v); }

    // Whole years from a moment (seconds since 1970) to now in the device's calendar; 20 when not positive.
    static std::uint32_t ageFromBirthday(long long birthdaySince1970);

protected:
    ZRPacketThirdPartyLoginSend();

private:
    std::optional<std::string> mThirdPartyId;
    std::optional<std::string> mUserType;
    std::optional<std::string> mNickName;
    std::uint8_t mGender = 0;
    std::uint32_t mAge = 0;
    std::optional<std::string> mAvatarURL;
    std::optional<std::string> mClientId;
};
