/*
 * Runs the request cycle of a paged list. A load takes a packet from the subclass's queryPacket,
 * sendRequestForPage fills it in and sends it, and packetDidReceiveResponse merges the reply,
 * notes success or failure and frees the slot. The shared state is mRequestPacket: while it is set
 * the model counts as loading, no second request starts, and a reply to another packet is ignored.
 * Page, count and time fields change on a merge, except that a new first page also sets the
 * current page back to 0.
 */
#include "core/model/KMRecordModel.h"

#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/commands/ZRPositionSource.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRResponseText.h"
#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRCoreServices.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Bundle.h"

#include <algorithm>

KMRecordModel::~KMRecordModel() {
    // The packet may still be held elsewhere, so it is told to forget this model.
    if (mRequestPacket) mRequestPacket->setDelegate(nullptr);
}

void KMRecordModel::attachDelegate(const std::shared_ptr<KMRecordModelDelegate>& delegate) {
    if (!delegate) return;
    // A delegate that is already attached keeps its place and is not added twice, so it gets one
    // call per notice.
    for (const auto& entry : mDelegates)
        if (entry.lock() == delegate) return;
    mDelegates.insert(mDelegates.begin(), delegate);
}

void KMRecordModel::detachDelegate(const std::shared_ptr<KMRecordModelDelegate>& delegate) {
    mDelegates.erase(std::remove_if(mDelegates.begin(), mDelegates.end(),
                                    [&](const std::weak_ptr<KMRecordModelDelegate>& entry) {
                                        // Entries whose delegate has died are swept out along with
                                        // the one being detached.
                                        auto live = entry.lock();
                                        return !live || live == delegate;
                                    }),
                     mDelegates.end());
}

template <class F> void KMRecordModel::walk(F call) {
    // Delegates may release the model, attach or detach during their calls. The strong reference
    // keeps the model alive, and the copied list keeps the loop valid. A delegate detached midway
    // is still called in this walk if it is alive.
    auto keepAlive = selfModel();
    const auto delegates = mDelegates; // taken once, the most recently attached first
    for (const auto& entry : delegates)
        if (auto delegate = entry.lock()) call(*delegate, keepAlive);
}

void KMRecordModel::notifyDelegates() {
    walk([](KMRecordModelDelegate& d, const std::shared_ptr<KMRecordModel>& m) {
        d.recordModelDidUpdateRecords(m);
        d.recordModelDidUpdateStates(m);
    });
}

void KMRecordModel::notifyDelegatesForStates() {
    walk([](KMRecordModelDelegate& d, const std::shared_ptr<KMRecordModel>& m) { d.recordModelDidUpdateStates(m); });
}

void KMRecordModel::notifyDelegatesForRecords() {
    walk([](KMRecordModelDelegate& d, const std::shared_ptr<KMRecordModel>& m) { d.recordModelDidUpdateRecords(m); });
}

std::shared_ptr<ZRPacketQueryRecordsSend> KMRecordModel::queryPacket() {
    return nullptr;
}

void KMRecordModel::sendRequestForPage(std::uint32_t page) {
    if (!mRequestPacket) return;
    // The aliasing constructor shares ownership with the model while pointing at its
    // ZRPacketSendDelegate part.
    mRequestPacket->setDelegate(std::shared_ptr<ZRPacketSendDelegate>(self(), this));
    mRequestPacket->setPageSize(mPageSize);
    mRequestPacket->setPage(page);
    if (mNeedsLocating) mRequestPacket->setCoordinate(mCoordinate);
    NFNetworkCenter::sharedCenter()->sendPacket(mRequestPacket);
}

bool KMRecordModel::loadNextPage() {
    // Page 0 means no first page has been merged since the last reset. The current page moves only
    // on a merge, so if page 3 fails after page 2, the next call asks for page 3 again.
    if (!mRequestPacket && mCurrentPage != 0) {
        mRequestPacket = queryPacket();
        if (mRequestPacket) {
            sendRequestForPage(mCurrentPage + 1);
            notifyDelegatesForStates();
            return true;
        }
    }
    notifyDelegatesForStates();
    return false;
}

void KMRecordModel::clearAllData() {
    auto keepAlive = selfModel();
    if (mRequestPacket) {
        // Detached before it is let go, so the abandoned request has no delegate to bring its
        // answer to.
        mRequestPacket->setDelegate(nullptr);
        mRequestPacket.reset();
    }
    mRecords.clear();
    notifyDelegates();
}

void KMRecordModel::loadFirstPage() {
    auto keepAlive = selfModel();
    if (!mRequestPacket) {
        mRequestPacket = queryPacket();
        if (mRequestPacket) {
            if (mNeedsLocating) {
                // The packet takes the slot before the position is known, so isLoading() is
                // already true and a second call starts nothing. The handler keeps its own copy to
                // tell whether that same packet is still pending when the position comes, and its
                // strong reference keeps the model alive until then.
                auto request = mRequestPacket;
                auto handler = [keepAlive, request](ZRCoordinate coordinate) {
                    KMRecordModel& model = *keepAlive;
                    // A request dropped meanwhile (cleared, or answered and replaced) is not sent.
                    if (model.mRequestPacket != request) return;
                    model.mWithoutPosition = !coordinate.isValid() && model.mRequiresPosition;
                    if (model.mWithoutPosition) {
                        // Frees the slot without sending, so a later loadFirstPage can try for a
                        // position again.
                        model.mRequestPacket.reset();
                        model.notifyDelegatesForStates();
                        return;
                    }
                    // A list that only shows distances goes without them rather than without its records.
                    model.mCoordinate = coordinate.validOrZero();
                    // The old records stay on show until page 1 is merged, but loadNextPage does
                    // nothing until then, even if this request fails.
                    model.mCurrentPage = 0;
                    model.sendRequestForPage(1);
                };
                // Without a position source the handler runs at once with an invalid coordinate,
                // so both cases follow the same rules.
                if (auto source = ZRCoreServices::positionSource())
                    source->requestWithCompletionHandler(handler);
                else
                    handler(ZRCoordinate::invalid());
            } else {
                mCurrentPage = 0;
                sendRequestForPage(1);
            }
        }
    } else if (mRequestPacket->page() > 1) {
        // Only a pending page above 1 brings the alert; a pending first page is already what the
        // caller wants.
        if (auto alert = ZRCoreServices::alertPresenter())
            alert->showAlert(pf::localizedString("HANDLING_LAST_REQUEST"), "", pf::localizedString("OK"));
    }
    notifyDelegatesForStates();
}

void KMRecordModel::removeRecord(const pf::Id& record) {
    auto it = std::find(mRecords.begin(), mRecords.end(), record);
    if (it != mRecords.end()) mRecords.erase(it);
    // Sent even when the record was not in the list.
    notifyDelegatesForRecords();
}

double KMRecordModel::wallClockSince1970() {
    // Microsecond resolution, as the platform's time of day gives it.
    const double now = pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
    // Cuts off anything below a microsecond: 1.2345678 becomes 1.234567.
    return static_cast<double>(static_cast<long long>(now * 1e6)) / 1e6;
}

bool KMRecordModel::shouldLoadFirstPage() const {
    return mRecords.empty() || wallClockSince1970() - mLastUpdateTime >= 180.0;
}

bool KMRecordModel::isTimeout() const {
    return wallClockSince1970() - mLastUpdateTime >= 60.0;
}

std::uint32_t KMRecordModel::loadingPage() const {
    return mRequestPacket ? mRequestPacket->page() : 0;
}

void KMRecordModel::handleQueryResponse(const std::shared_ptr<ZRPacketQueryRecordsRecv>& response) {
    if (!response) return;
    mStatusCode = response->status();
    // A refused reply leaves the records, the page and the update time as they were; only the
    // status is kept.
    if (mStatusCode != 0) return;
    const std::uint32_t pageIndex = response->pageIndex();
    // Pages count from 1, so a reply with page 0 is not merged.
    if (pageIndex == 0) return;
    const auto& records = response->records();
    // The size of this page alone, not of the list. nextPageIsAvailable compares it with the page
    // size: with 21 a page, 21 records suggest more to come and 20 mark the end.
    mLastRecordsCount = static_cast<std::uint32_t>(records.size());
    mCurrentPage = pageIndex;
    // Page 1 replaces the whole list; a later page goes after the records already held.
    if (pageIndex == 1)
        mRecords = records;
    else
        mRecords.insert(mRecords.end(), records.begin(), records.end());
    mLastUpdateTime = wallClockSince1970();
    // The page's users and videos meet the other records of the same user or video the app holds.
    for (const auto& record : records) {
        if (auto user = std::dynamic_pointer_cast<ZRUser>(record)) {
            user->registerRecord();
            for (const auto& video : user->aryVideos())
                if (video) video->registerRecord();
        } else if (auto movie = std::dynamic_pointer_cast<ZRMovie>(record)) {
            movie->registerRecord();
        }
    }
}

void KMRecordModel::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                             const std::shared_ptr<ZRPacketRecvBase>& response) {
    // After clearAllData the slot is empty or holds a newer packet, so a late reply to the old one
    // stops here.
    if (!packet || packet != mRequestPacket) return;
    auto keepAlive = selfModel();
    auto paged = std::dynamic_pointer_cast<ZRPacketQueryRecordsRecv>(response);
    if (!paged && response) {
        // A reply that is not a page (a failure the session made) still carries the status.
        mStatusCode = response->status();
    }
    handleQueryResponse(paged);
    // No reply, or a refusal: the failure is kept for the screens to say.
    if (!response || response->status() != 0) {
        mFailureText = ZRFailureText(response);
        // Grows on every failure, so two in a row with the same text can still be told apart.
        ++mFailureCount;
    } else {
        mFailureText.reset();
    }
    // The slot is freed before the delegates are told, so they see the model idle and can start
    // another load from within the call.
    mRequestPacket->setDelegate(nullptr);
    mRequestPacket.reset();
    notifyDelegates();
}
