/*
 * Defines the request that looks a user up by nick name. It derives directly from the send base
 * and not from the paged one, so it has no page values and holds its position as two texts instead
 * of a coordinate. packetBody() reads the three texts, so they must be set first.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>
#include <optional>
#include <string>

// Looks a user up by nick name (command 41). The position texts are the stored ones, passed on unchanged.
class ZRPacketSearchByNameSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketSearchByNameSend> create() {
        return std::shared_ptr<ZRPacketSearchByNameSend>(new ZRPacketSearchByNameSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketSearchByNameSend"; }

    const std::optional<std::string>& nickName() const { return mNickName; }
    void setNickName(std::optional<std::string> value) { mNickName = std::move(value); }
    const std::optional<std::string>& longitude() const { return mLongitude; }
    void setLongitude(std::optional<std::string> value) { mLongitude = std::move(value); }
    const std::optional<std::string>& latitude() const { return mLatitude; }
    void setLatitude(std::optional<std::string> value) { mLatitude = std::move(value); }

protected:
    ZRPacketSearchByNameSend()
        : ZRPacketSendBase(ZRCommand::SearchByName, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    // All three texts start without a value, which differs from an empty string; nothing here
    // checks that a name was given.
    std::optional<std::string> mNickName;
    std::optional<std::string> mLongitude;
    std::optional<std::string> mLatitude;
};
