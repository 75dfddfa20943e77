#pragma once

#include "core/packets/ZRPacketSendBase.h"

#include <optional>
#include <string>

// Sign-up (command 2). Body: "userName", "pwd", "petName", "pic", "sex", "deviceId", "agreeId" 3 (ending at the
// first absent value), then "mac" and "idfa".
class ZRPacketRegisterSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketRegisterSend> create();

    // account := "KMAccount", password := "KMPassword", nickName := "username", avatarURL := "headurl",
    // gender := the integer value of "sex".
    void setAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info);
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketRegisterSend"; }

    const std::optional<std::string>& account() const { return mAccount; }
    void setAccount(std::optional<std::string> v) { mAccount = std::move(v); }
    const std::optional<std::string>& password() const { return mPassword; }
    void setPassword(std::optional<std::string> v) { mPassword = std::move(v); }
    const std::optional<std::string>& nickName() const { return mNickName; }
    void setNickName(std::optional<std::string> v) { mNickName = std::move(v); }
    std::int32_t gender() const { return mGender; }
    void setGender(std::int32_t v) { mGender = v; }
    const std::optional<std::string>& clientID() const { return mClientID; }
    void setClientID(std::optional<std::string> v) { mClientID = std::move(v); }
    const std::optional<std::string>& avatarURL() const { return mAvatarURL; }
    void setAvatarURL(std::optional<std::string> v) { mAvatarURL = std::move(v); }

protected:
    ZRPacketRegisterSend();

private:
    std::optional<std::string> mAccount;
    std::optional<std::string> mPassword;
    std::optional<std::string> mNickName;
    std::int32_t mGender = 0;
    std::optional<std::string> mClientID;
    std::optional<std::string> mAvatarURL;
};
