#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The signed-in user's whole profile (command 26). Its body is built key by key: an empty picture, nick name or
// theme address leaves out only its own key, and the signature is always sent (the empty text when unset).
class ZRPacketUpdateUserInfoSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketUpdateUserInfoSend> create() {
        return std::shared_ptr<ZRPacketUpdateUserInfoSend>(new ZRPacketUpdateUserInfoSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketUpdateUserInfoSend"; }

    std::int32_t userId() const { return mUserId; }
    void setUserId(std::int32_t value) { mUserId = value; }
    const std::optional<std::string>& petName() const { return mPetName; }
    void setPetName(std::optional<std::string> value) { mPetName = std::move(value); }
    std::int32_t sex() const { return mSex; }
    void setSex(std::int32_t value) { mSex = value; }
    const std::optional<std::string>& signature() const { return mSignature; }
    void setSignature(std::optional<std::string> value) { mSignature = std::move(value); }
    std::int32_t age() const { return mAge; }
    void setAge(std::int32_t value) { mAge = value; }
    const std::optional<std::string>& pic() const { return mPic; }
    void setPic(std::optional<std::string> value) { mPic = std::move(value); }
    const std::optional<std::string>& themeURL() const { return mThemeURL; }
    void setThemeURL(std::optional<std::string> value) { mThemeURL = std::move(value); }

protected:
    ZRPacketUpdateUserInfoSend()
        : ZRPacketSendBase(ZRCommand::UpdateUserInfo, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    std::int32_t mUserId = 0;
    std::optional<std::string> mPetName;
    std::int32_t mSex = 0;
    std::optional<std::string> mSignature;
    std::int32_t mAge = 0;
    std::optional<std::string> mPic;
    std::optional<std::string> mThemeURL;
};
