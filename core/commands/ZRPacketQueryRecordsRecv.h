#pragma once

#include "core/commands/ZRRecordFactory.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>
#include <memory>
#include <vector>

// Base of every paged reply: the records of one page, in the server's order, and the page counts. A subclass
// names the kind of record its page holds and the key of the list inside "response".
class ZRPacketQueryRecordsRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;

    // Empty when the reply carried none.
    const std::vector<pf::Id>& records() const { return mRecords; }
    // The page this reply holds; 0 when the reply held neither page information nor records.
    std::uint32_t pageIndex() const { return mPageIndex; }
    std::uint32_t totalPage() const { return mTotalPage; }
    std::uint32_t totalCount() const { return mTotalCount; }

    // The records of class T a page reply carries, in the server's order; none when the object is no page reply.
    template <class T> static std::vector<std::shared_ptr<T>> recordsOfClass(const pf::Id& reply) {
        std::vector<std::shared_ptr<T>> found;
        if (auto page = std::dynamic_pointer_cast<ZRPacketQueryRecordsRecv>(reply)) {
            for (const auto& record : page->records()) {
                if (auto typed = std::dynamic_pointer_cast<T>(record)) {
                    found.push_back(std::move(typed));
                }
            }
        }
        return found;
    }

    virtual ZRRecordKind classForRecord() const { return ZRRecordKind::ZRUser; }
    virtual const char* recordKey() const { return "userList"; }

    const char* className() const override { return "ZRPacketQueryRecordsRecv"; }

protected:
    void setPageValues(std::uint32_t pageIndex, std::uint32_t totalPage, std::uint32_t totalCount) {
        mPageIndex = pageIndex;
        mTotalPage = totalPage;
        mTotalCount = totalCount;
    }
    void setRecords(std::vector<pf::Id> records) { mRecords = std::move(records); }

private:
    std::vector<pf::Id> mRecords;
    std::uint32_t mPageIndex = 0;
    std::uint32_t mTotalPage = 0;
    std::uint32_t mTotalCount = 0;
};
