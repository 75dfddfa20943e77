/*
 * Carries the push token from the caller to the request body. The token is optional text: create()
 * leaves it unset, setDeviceToken() fills it, and packetBody() passes on whatever is stored when
 * it is called.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>
#include <optional>
#include <string>

// Binds the device's push token to the signed-in user (command 57).
class ZRPacketUploadDeviceTokenSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketUploadDeviceTokenSend> create() {
        return std::shared_ptr<ZRPacketUploadDeviceTokenSend>(new ZRPacketUploadDeviceTokenSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketUploadDeviceTokenSend"; }

    const std::optional<std::string>& deviceToken() const { return mDeviceToken; }
    void setDeviceToken(std::optional<std::string> value) { mDeviceToken = std::move(value); }

protected:
    // The flags here are kResponsible and kExclusive; kAuthorizationRequired is not among them.
    ZRPacketUploadDeviceTokenSend() : ZRPacketSendBase(ZRCommand::UploadDeviceToken, kResponsible | kExclusive) {}

private:
    std::optional<std::string> mDeviceToken;
};
