#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <optional>
#include <string>

// Login with account and password (command 1). Body: "userName", "pwd", "deviceId", "agreeId" 3 (ending at the
// first absent value), then "mac" and "idfa".
class ZRPacketLoginSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketLoginSend> create();

    // account := "KMAccount", password := "KMPassword".
    void setAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info);
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketLoginSend"; }

    const std::optional<std::string>& account() const { return mAccount; }
    void setAccount(std::optional<std::string> account) { mAccount = std::move(account); }
    const std::optional<std::string>& password() const { return mPassword; }
    void setPassword(std::optional<std::string> password) { mPassword = std::move(password); }
    const std::optional<std::string>& clientID() const { return mClientID; }
    void setClientID(std::optional<std::string> clientID) { mClientID = std::move(clientID); }

protected:
    explicit ZRPacketLoginSend(std::uint32_t commandId = ZRCommand::Login);

private:
    std::optional<std::string> mAccount;
    std::optional<std::string> mPassword;
    std::optional<std::string> mClientID;
};
