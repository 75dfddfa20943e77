#pragma once

#include "core/client/ZRListModelInterface.h"
#include "core/commands/ZRCoordinate.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KMRecordModel;
class ZRPacketQueryRecordsRecv;
class ZRPacketQueryRecordsSend;

// Delegate of a paged list model. Called on the main thread.
class KMRecordModelDelegate {
public:
    virtual ~KMRecordModelDelegate() = default;
    // The loading state changed: a request started, ended or was refused.
    virtual void recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>& model) = 0;
    // The record list changed.
    virtual void recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>& model) = 0;
};

// Base of every paged list the screens show: builds one paged request per page, waits for a position first when it
// needs one, sends the request through the network centre, merges the answer into its records and tells its
// delegates (not owned; the most recently attached first). One request at a time. Main thread only.
//
// Without a position (location refused, or none known in time) a list that only shows distances with its records
// still asks for its first page, at latitude and longitude 0 as a request made without a location manager does; a
// list that exists for the position (nearby videos and users, popular nearby, the local chart) asks for nothing and
// reports itself without a position until a later first page gets one.
class KMRecordModel : public pf::Object, public ZRPacketSendDelegate, public ZRListModelInterface {
public:
    static constexpr std::uint32_t kDefaultPageSize = 21;

    ~KMRecordModel() override;

    void attachDelegate(const std::shared_ptr<KMRecordModelDelegate>& delegate);
    void detachDelegate(const std::shared_ptr<KMRecordModelDelegate>& delegate);
    // recordModelDidUpdateRecords then recordModelDidUpdateStates to every delegate, the most recently attached first.
    void notifyDelegates();
    void notifyDelegatesForStates();
    void notifyDelegatesForRecords();

    // A new paged request configured with the model's fields; null in the base.
    virtual std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket();
    // Sends the pending request for the page (delegate, page size, page and, when locating, the coordinate).
    void sendRequestForPage(std::uint32_t page);
    // Asks for the next page when idle and a page was loaded; false otherwise (the delegates get the state).
    bool loadNextPage();
    // Forgets a pending request and empties the list; the page counts stay.
    void clearAllData() override;
    // Asks for page 1 (after a position fix when the model needs one); refuses while a later page loads.
    void loadFirstPage() override;
    void removeRecord(const pf::Id& record);

    bool isLoading() const { return mRequestPacket != nullptr; }
    bool nextPageIsAvailable() const { return mCurrentPage != 0 && mLastRecordsCount >= mPageSize; }
    bool hasData() const { return !mRecords.empty(); }
    // True when the list is empty or 180 seconds have passed since the last merge.
    bool shouldLoadFirstPage() const;
    // True when 60 seconds have passed since the last merge.
    bool isTimeout() const;
    // The page of the pending request; 0 when idle.
    std::uint32_t loadingPage() const;

    // Merges a reply into the list (see the class comment of each model for its extras).
    virtual void handleQueryResponse(const std::shared_ptr<ZRPacketQueryRecordsRecv>& response);
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;

    const std::vector<pf::Id>& records() const { return mRecords; }
    std::uint32_t currentPage() const { return mCurrentPage; }
    std::uint32_t pageSize() const { return mPageSize; }
    std::uint32_t statusCode() const { return mStatusCode; }
    // What the person is told about the last request when it failed (the server's text, else that no answer came or
    // that it did not work); none after a request that succeeded.
    const std::optional<std::string>& failureText() const { return mFailureText; }
    // Counts the requests that ended in a failure, so a list tells each one once.
    std::uint32_t failureCount() const { return mFailureCount; }
    bool needsLocating() const { return mNeedsLocating; }
    // The list exists for the device position: without one it is not asked for.
    bool requiresPosition() const { return mRequiresPosition; }
    // The last first page was not asked for: the list requires a position and none could be had.
    bool isWithoutPosition() const { return mWithoutPosition; }
    std::uint32_t lastRecordsCount() const { return mLastRecordsCount; }
    const ZRCoordinate& coordinate() const { return mCoordinate; }
    // Seconds since 1970 of the last successful merge; 0 before.
    double lastUpdateTime() const { return mLastUpdateTime; }
    const std::shared_ptr<ZRPacketQueryRecordsSend>& requestPacket() const { return mRequestPacket; }

    const char* className() const override { return "KMRecordModel"; }

protected:
    KMRecordModel() { mDelegates.reserve(4); }
    // Runs once the model is owned by a shared pointer (subscriptions).
    virtual void didCreate() {}
    template <class T, class... Args> static std::shared_ptr<T> make(Args&&... args) {
        auto model = std::shared_ptr<T>(new T(std::forward<Args>(args)...));
        static_cast<KMRecordModel*>(model.get())->didCreate();
        return model;
    }
    std::shared_ptr<KMRecordModel> selfModel() { return std::static_pointer_cast<KMRecordModel>(self()); }

    std::vector<pf::Id> mRecords;
    std::uint32_t mPageSize = kDefaultPageSize;
    std::uint32_t mStatusCode = 0;
    bool mNeedsLocating = false;
    // Set by the lists that exist for the position (with mNeedsLocating).
    bool mRequiresPosition = false;

private:
    template <class F> void walk(F call);
    static double wallClockSince1970();

    std::vector<std::weak_ptr<KMRecordModelDelegate>> mDelegates;
    std::shared_ptr<ZRPacketQueryRecordsSend> mRequestPacket;
    std::uint32_t mCurrentPage = 0;
    std::uint32_t mLastRecordsCount = 0;
    bool mWithoutPosition = false;
    ZRCoordinate mCoordinate = ZRCoordinate::invalid();
    double mLastUpdateTime = 0;
    std::optional<std::string> mFailureText;
    std::uint32_t mFailureCount = 0;
};
