/*
 * Defines the request that reports how a recording ended. It carries one number, which the caller
 * sets between create() and the building of the body.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Reports a recording's fate (command 44): 1 finished, 2 camera failed, 3 publishing refused.
class ZRPacketMovieStateSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketMovieStateSend> create() {
        return std::shared_ptr<ZRPacketMovieStateSend>(new ZRPacketMovieStateSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketMovieStateSend"; }

    std::uint32_t state() const { return mState; }
    void setState(std::uint32_t value) { mState = value; }

protected:
    ZRPacketMovieStateSend()
        : ZRPacketSendBase(ZRCommand::MovieState, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    // The initial 0 is none of the three listed outcomes, so setState() has to be called before
    // sending.
    std::uint32_t mState = 0;
};
