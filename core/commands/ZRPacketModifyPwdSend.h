/*
 * Defines the password change request, a holder for two values that packetBody() reads when it is
 * called. Both setters must have run by then.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Changes the signed-in user's password (command 27); pwd is the MD5 hex of the new one.
class ZRPacketModifyPwdSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketModifyPwdSend> create() {
        return std::shared_ptr<ZRPacketModifyPwdSend>(new ZRPacketModifyPwdSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketModifyPwdSend"; }

    std::int32_t userId() const { return mUserId; }
    void setUserId(std::int32_t value) { mUserId = value; }
    const std::optional<std::string>& pwd() const { return mPwd; }
    // Stores the text as given: no hashing happens here, so the caller must pass the digest and
    // not the plain password.
    void setPwd(std::optional<std::string> value) { mPwd = std::move(value); }

protected:
    ZRPacketModifyPwdSend()
        : ZRPacketSendBase(ZRCommand::ModifyPwd, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    // Stays 0 until set; nothing here fills in the signed-in user's id.
    std::int32_t mUserId = 0;
    std::optional<std::string> mPwd;
};
