/*
 * Defines the request for a password reset, which holds just the account that goes into its body.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <optional>
#include <string>

// Password reset for an account (command 3, a key request). Body: "userName".
class ZRPacketRetrievePasswordSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketRetrievePasswordSend> create() {
        // std::make_shared could not reach the protected constructor, so the object is created
        // with new inside the class.
        return std::shared_ptr<ZRPacketRetrievePasswordSend>(new ZRPacketRetrievePasswordSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketRetrievePasswordSend"; }

    const std::optional<std::string>& account() const { return mAccount; }
    void setAccount(std::optional<std::string> v) { mAccount = std::move(v); }

protected:
    // kKey makes this request compare equal to any other key request, whatever its command.
    ZRPacketRetrievePasswordSend() : ZRPacketSendBase(ZRCommand::RetrievePassword, kResponsible | kKey) {}

private:
    std::optional<std::string> mAccount;
};
