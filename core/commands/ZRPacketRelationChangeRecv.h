#pragma once

#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// What the replies to a follow and an unfollow carry: the user and the relation now.
class ZRPacketRelationChangeRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;

    std::uint32_t friendId() const { return mFriendId; }
    void setFriendId(std::uint32_t value) { mFriendId = value; }
    std::uint32_t relation() const { return mRelation; }
    void setRelation(std::uint32_t value) { mRelation = value; }

private:
    std::uint32_t mFriendId = 0;
    std::uint32_t mRelation = 0;
};
