/*
 * Holds the two names of an availability check and the flags it is sent with. A caller makes the
 * packet with create, fills in the names through the setters, and packetBody reads them when it is
 * called, so later changes do not reach a body already built.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <optional>
#include <string>

// Checks that an account name and a nick name are free (command 40, a key request). Body: "userName", "petName".
class ZRPacketCheckAccountSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketCheckAccountSend> create() {
        // Uses new because std::make_shared could not reach the protected constructor.
        return std::shared_ptr<ZRPacketCheckAccountSend>(new ZRPacketCheckAccountSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketCheckAccountSend"; }

    const std::optional<std::string>& account() const { return mAccount; }
    void setAccount(std::optional<std::string> v) { mAccount = std::move(v); }
    const std::optional<std::string>& nickName() const { return mNickName; }
    void setNickName(std::optional<std::string> v) { mNickName = std::move(v); }

protected:
    ZRPacketCheckAccountSend() : ZRPacketSendBase(ZRCommand::CheckAccount, kResponsible | kKey) {}

private:
    std::optional<std::string> mAccount;
    std::optional<std::string> mNickName;
};
