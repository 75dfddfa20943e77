/*
 * Carries the user id and coordinate of a profile request as plain values that callers can read
 * and replace through accessors. packetBody() takes no arguments, so anything the caller wants to
 * set has to be set before it runs.
 */
#pragma once

#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// A user's profile (command 5). Made with the position source's latest coordinate, or 0 and 0 without a source.
class ZRPacketUserProfileSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketUserProfileSend> create();
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketUserProfileSend"; }

    std::uint32_t userId() const { return mUserId; }
    void setUserId(std::uint32_t value) { mUserId = value; }
    double latitude() const { return mLatitude; }
    void setLatitude(double value) { mLatitude = value; }
    double longitude() const { return mLongitude; }
    void setLongitude(double value) { mLongitude = value; }

protected:
    // Protected, so that outside code gets its objects from create(), already held by a
    // shared_ptr.
    ZRPacketUserProfileSend();

private:
    std::uint32_t mUserId = 0;
    double mLatitude = 0;
    double mLongitude = 0;
};
