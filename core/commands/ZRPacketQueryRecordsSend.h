#pragma once

#include "core/commands/ZRCoordinate.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>

// Base of every paged request: the page asked for (from 1), the records per page and the caller's position,
// which stays the invalid coordinate until set. Each subclass lists its own body keys.
class ZRPacketQueryRecordsSend : public ZRPacketSendBase {
public:
    std::uint32_t page() const { return mPage; }
    void setPage(std::uint32_t page) { mPage = page; }
    std::uint32_t pageSize() const { return mPageSize; }
    void setPageSize(std::uint32_t pageSize) { mPageSize = pageSize; }
    const ZRCoordinate& coordinate() const { return mCoordinate; }
    void setCoordinate(const ZRCoordinate& coordinate) { mCoordinate = coordinate; }

    const char* className() const override { return "ZRPacketQueryRecordsSend"; }

protected:
    ZRPacketQueryRecordsSend(std::uint32_t commandId, std::uint32_t flags) : ZRPacketSendBase(commandId, flags) {}

private:
    std::uint32_t mPage = 0;
    std::uint32_t mPageSize = 0;
    ZRCoordinate mCoordinate = ZRCoordinate::invalid();
};
