/*
 * Carries one notice id from setNoticeId() to packetBody(), under flags that also include
 * kExclusive.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Deletes a notice (command 49).
class ZRPacketDeleteNoticeSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketDeleteNoticeSend> create() {
        // Built with new because the constructor is protected and std::make_shared could not call
        // it.
        return std::shared_ptr<ZRPacketDeleteNoticeSend>(new ZRPacketDeleteNoticeSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketDeleteNoticeSend"; }

    std::uint32_t noticeId() const { return mNoticeId; }
    void setNoticeId(std::uint32_t value) { mNoticeId = value; }

protected:
    ZRPacketDeleteNoticeSend()
        : ZRPacketSendBase(ZRCommand::DeleteNotice, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    // 0 until set, and sent that way if packetBody() runs first.
    std::uint32_t mNoticeId = 0;
};
