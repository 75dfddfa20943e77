/*
 * Describes a request that checks a single name, with a number telling which kind of name it is.
 * Both values are set after create and read by packetBody, so they must be in place before the
 * body is built.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <optional>
#include <string>

// Checks one name (command 56): type 1 an account name, type 2 a nick name. Body: "type", "name".
class ZRPacketCheckUserSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketCheckUserSend> create() {
        return std::shared_ptr<ZRPacketCheckUserSend>(new ZRPacketCheckUserSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketCheckUserSend"; }

    std::uint32_t type() const { return mType; }
    void setType(std::uint32_t v) { mType = v; }
    const std::optional<std::string>& name() const { return mName; }
    void setName(std::optional<std::string> v) { mName = std::move(v); }

protected:
    ZRPacketCheckUserSend() : ZRPacketSendBase(ZRCommand::CheckUser, kResponsible | kExclusive) {}

private:
    // packetBody sends this 0 as it stands if setType was not called; it is neither of the two
    // types listed above.
    std::uint32_t mType = 0;
    std::optional<std::string> mName;
};
