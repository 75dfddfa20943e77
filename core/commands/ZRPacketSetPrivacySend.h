/*
 * Defines the request that sets the two privacy switches, one for the user and one for the videos.
 * packetBody() takes both every time.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// The privacy switches (command 34): 1 hides the user, or the videos, from the nearby lists.
class ZRPacketSetPrivacySend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketSetPrivacySend> create() {
        return std::shared_ptr<ZRPacketSetPrivacySend>(new ZRPacketSetPrivacySend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketSetPrivacySend"; }

    std::uint32_t privacy() const { return mPrivacy; }
    void setPrivacy(std::uint32_t value) { mPrivacy = value; }
    std::uint32_t moviePrivacy() const { return mMoviePrivacy; }
    void setMoviePrivacy(std::uint32_t value) { mMoviePrivacy = value; }

protected:
    ZRPacketSetPrivacySend() : ZRPacketSendBase(ZRCommand::SetPrivacy, kResponsible | kAuthorizationRequired) {}

private:
    // To change one switch, set the other to its current value as well: after setPrivacy(1) alone,
    // the videos' switch is passed as 0.
    std::uint32_t mPrivacy = 0;
    std::uint32_t mMoviePrivacy = 0;
};
