/*
 * Holds one video record, sends the user's actions on it and keeps records of the same video in
 * step. Praise and dislike flags change at once, while the counters wait for the reply in
 * packetDidReceiveResponse, which recognises each request by its pointer. Praise and comment
 * changes are also carried to the other records with the same id through the shared registry. When
 * a record registers, stamps decide which record's values are newest and get copied to the rest.
 * Delegates are told after changes, and separately when the height changes.
 */
#include "core/model/ZRMovie.h"

#include "core/commands/ZRPacketCancelPraiseSend.h"
#include "core/commands/ZRPacketDeleteVideoSend.h"
#include "core/commands/ZRPacketGiveDislikeSend.h"
#include "core/commands/ZRPacketGivePraiseSend.h"
#include "core/commands/ZRPacketIncreaseVideoPlayTimesSend.h"
#include "core/commands/ZRPacketTransmitStatisticsSend.h"
#include "core/model/KMPraiser.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRComment.h"
#include "core/model/ZRRecordRegistry.h"
#include "core/model/ZRRecordValues.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRRichTextInterface.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "widgets/util/UtilFunctions.h"

#include <algorithm>

using namespace ZRRecordValues;

namespace {
// For praise and dislike this status leaves the flag set without raising the counter.
constexpr std::uint32_t kAlreadyDoneStatus = 204;
constexpr std::size_t kFirstCommentsLimit = 6;
} // namespace

std::shared_ptr<ZRMovie> ZRMovie::init() {
    return std::shared_ptr<ZRMovie>(new ZRMovie());
}

// Title and praisers must be filled before the height is computed at the end, because both enter
// into it. A null dictionary gives null.
std::shared_ptr<ZRMovie> ZRMovie::initWithDictionary(const std::shared_ptr<pf::Dictionary>& d) {
    if (!d) return nullptr;
    auto movie = init();
    ZRMovie& m = *movie;
    m.mMovieId = u32(d->objectForKey("videoId"));
    m.mVideoUrl = text(d->objectForKey("url"));
    m.mVideoTitle = text(d->objectForKey("title"));
    m.mVideoTime = text(d->objectForKey("update_time"));
    m.mPlayCount = u32(d->objectForKey("play_total"));
    m.mPraiseCount = u32(d->objectForKey("flower_total"));
    m.mDislikeCount = u32(d->objectForKey("badreview_total"));
    m.mCommentCount = u32(d->objectForKey("reply_total"));
    m.mForwardCount = u32(d->objectForKey("forward_total"));
    // A stamp is drawn only when the reply carries the key. It stays 0 otherwise, and
    // registerRecord does not take a record with stamp 0 as the source of that value.
    if (d->objectForKey("flower_total")) m.mPraiseStamp = ZRRecordRegistry<ZRMovie>::nextStamp();
    if (d->objectForKey("reply_total")) m.mCommentStamp = ZRRecordRegistry<ZRMovie>::nextStamp();
    if (d->objectForKey("flowerList")) m.mPraisersStamp = ZRRecordRegistry<ZRMovie>::nextStamp();
    m.mSnapshotFrame = u32(d->objectForKey("frame"));
    m.mPraiseSent = boolean(d->objectForKey("flower_state"));
    m.mDislikeSent = boolean(d->objectForKey("badreview_state"));
    m.mLocalizedDate = m.mVideoTime ? relativeTimeStringFromDateText(*m.mVideoTime) : std::string();
    m.mCommentTexts.clear();
    if (m.mVideoTitle) {
        m.mTitleRichText = ZRCoreServices::makeRichText(*m.mVideoTitle);
        m.mTitleRichText->setFont(ZRCoreServices::systemFont16());
        m.mTitleRichText->setContrainedWidth(302);
        m.mTitleRichText->layoutIfNeeded();
    }
    const float textHeight = m.mTitleRichText ? m.mTitleRichText->size().height : 0;
    // A title 40 high gives 54 and one 28 high gives 42. A lower title, or none, gives 32.
    m.mTitleHeight = (m.mTitleRichText && textHeight >= 28) ? textHeight + 14 : 32;
    const auto cover = text(d->objectForKey("videoPic"));
    // An empty cover text counts as no cover. mSnapshotURL then stays unset and the grid picture
    // is a frame of the video, its side capped at 480 pixels.
    if (cover && !cover->empty()) {
        m.mSnapshotURL = cover;
        m.mSnapshotURLForGrid = imageViewURL(*cover, scaledSide(106));
    } else if (m.mVideoUrl) {
        m.mSnapshotURLForGrid =
            videoFrameURL(*m.mVideoUrl, m.mSnapshotFrame, static_cast<unsigned>(std::min(scaledSide(106), 480)));
    }
    // Entries that are not dictionaries yield a null comment and are skipped; the praisers below
    // work the same way.
    if (auto replies = d->arrayForKey("replyList"))
        for (const pf::Id& entry : *replies)
            if (auto comment = ZRComment::initWithDictionary(pf::as<pf::Dictionary>(entry)))
                m.mAryComments.push_back(comment);
    if (auto flowers = d->arrayForKey("flowerList"))
        for (const pf::Id& entry : *flowers)
            if (auto praiser = KMPraiser::initWithDictionary(pf::as<pf::Dictionary>(entry)))
                m.mPraisers.push_back(praiser);
    m.height();
    return movie;
}

// Requests may outlive the movie in the network layer, so they are detached to keep a late reply
// from reaching a destroyed delegate.
ZRMovie::~ZRMovie() {
    for (ZRPacketSendBase* request : std::initializer_list<ZRPacketSendBase*>{
             mGivePraiseRequest.get(), mCancelPraiseRequest.get(), mGiveDislikeRequest.get(), mPlayTimesRequest.get(),
             mDeleteRequest.get(), mTransmitRequest.get()})
        if (request) request->setDelegate(nullptr);
}

// Copies the record's values but not its running requests, which stay with the object that sent
// them. The vectors are copied while their comment and praiser objects are shared by both movies.
// The stamps come along, so this record ranks as exactly as new as its source.
void ZRMovie::updateValuesFromMovie(const std::shared_ptr<ZRMovie>& other) {
    if (!other || other.get() == this) return;
    mMovieId = other->mMovieId;
    mVideoUrl = other->mVideoUrl;
    mSnapshotURL = other->mSnapshotURL;
    mSnapshotURLForGrid = other->mSnapshotURLForGrid;
    mVideoTitle = other->mVideoTitle;
    mVideoTime = other->mVideoTime;
    mRelativeTime = other->mRelativeTime;
    mLocalizedDate = other->mLocalizedDate;
    mPraisers = other->mPraisers;
    mPlayCount = other->mPlayCount;
    mPraiseCount = other->mPraiseCount;
    mDislikeCount = other->mDislikeCount;
    mCommentCount = other->mCommentCount;
    mForwardCount = other->mForwardCount;
    mSnapshotFrame = other->mSnapshotFrame;
    mPraiseSent = other->mPraiseSent;
    mDislikeSent = other->mDislikeSent;
    mTitleRichText = other->mTitleRichText;
    mAryComments = other->mAryComments;
    mCommentTexts = other->mCommentTexts;
    mCommentTextHeights = other->mCommentTextHeights;
    mHeight = other->mHeight;
    mTitleHeight = other->mTitleHeight;
    mPraiseStamp = other->mPraiseStamp;
    mCommentStamp = other->mCommentStamp;
    mPraisersStamp = other->mPraisersStamp;
}

bool ZRMovie::isEqual(const pf::Object& other) const {
    if (&other == this) return true;
    auto movie = dynamic_cast<const ZRMovie*>(&other);
    return movie && movie->mMovieId == mMovieId;
}

// The text is computed once and kept, so it does not age with the record; localizedDate() works it
// out again at each call when a video time is known.
const std::string& ZRMovie::dateForDisplay() {
    if (!mRelativeTime)
        mRelativeTime = (mVideoTime && !mVideoTime->empty()) ? relativeTimeStringFromDateText(*mVideoTime) : "";
    return *mRelativeTime;
}

// Without a cover this builds the address of a video frame as wide as the screen in pixels, at
// most 480. A width of 320 at scale 2 gives 640 and is cut to 480; at scale 1 it stays 320.
std::optional<std::string> ZRMovie::snapshotURL() const {
    if (mSnapshotURL) return mSnapshotURL;
    if (!mVideoUrl) return std::nullopt;
    const int width = static_cast<int>(ZRCoreServices::screenBounds().size.width);
    const int side = static_cast<int>(width * ZRCoreServices::screenScale());
    return videoFrameURL(*mVideoUrl, mSnapshotFrame, static_cast<unsigned>(std::min(side, 480)));
}

std::optional<std::string> ZRMovie::snapshotURLForSize(double points) const {
    return thumbnailURL(mSnapshotURL, mVideoUrl, mSnapshotFrame, points);
}

float ZRMovie::height() {
    // A value below 1 means not computed, so code that changes the title height or the presence of
    // praisers must set mHeight to 0 first.
    if (mHeight >= 1) return mHeight;
    mHeight = mTitleHeight + kBaseHeight + (mPraisers.empty() ? 0 : kPraisersHeight);
    return mHeight;
}

void ZRMovie::recomputeHeight() {
    mHeight = 0;
    height();
    notifyDelegatesForChangeHeight();
}

// Keeps the smallest of the comment count, 6 and the number given: a count of 10 with 4 comments
// keeps 4, a count of 3 with 8 keeps 3. The height is only marked for recomputing, and delegates
// are not told here.
void ZRMovie::commitComments(const std::vector<std::shared_ptr<ZRComment>>& comments) {
    const std::size_t n = std::min({static_cast<std::size_t>(mCommentCount), kFirstCommentsLimit, comments.size()});
    mAryComments.reserve(kFirstCommentsLimit);
    mAryComments.assign(comments.begin(), comments.begin() + static_cast<std::ptrdiff_t>(n));
    mHeight = 0;
}

// --- Requests

void ZRMovie::sendRequest(const std::shared_ptr<ZRPacketSendBase>& request) {
    // The delegate is set before sending, so that the reply finds it. Callers store the request in
    // its member first, because the reply is matched against that member.
    request->setDelegate(selfAs<ZRPacketSendDelegate>());
    NFNetworkCenter::sharedCenter()->sendPacket(request);
}

void ZRMovie::sendPraise() {
    // Praise and its cancelling exclude each other while either is running, so two replies cannot
    // cross and leave the flag wrong.
    if (mPraiseSent || mGivePraiseRequest || mCancelPraiseRequest) return;
    // The flag is shown at once here and on the other records. The counter and the praiser list
    // wait for the reply.
    mPraiseSent = true;
    notifyDelegates();
    sharePraiseSent();
    mGivePraiseRequest = ZRPacketGivePraiseSend::create();
    mGivePraiseRequest->setMovieId(static_cast<std::int32_t>(mMovieId));
    sendRequest(mGivePraiseRequest);
}

std::string ZRMovie::localizedDate() const {
    return mVideoTime ? relativeTimeStringFromDateText(*mVideoTime) : mLocalizedDate;
}

void ZRMovie::cancelPraise() {
    if (!mPraiseSent || mGivePraiseRequest || mCancelPraiseRequest) return;
    // Mirrors sendPraise: the flag drops now, the counter when the reply succeeds.
    mPraiseSent = false;
    notifyDelegates();
    sharePraiseSent();
    mCancelPraiseRequest = ZRPacketCancelPraiseSend::create();
    mCancelPraiseRequest->setVideoId(mMovieId);
    sendRequest(mCancelPraiseRequest);
}

void ZRMovie::sendDislike() {
    if (mDislikeSent) return;
    mDislikeSent = true;
    // updateValuesFromMovie can clear the flag while a request is still running. In that case the
    // flag is set again without a second request.
    if (!mGiveDislikeRequest) {
        mGiveDislikeRequest = ZRPacketGiveDislikeSend::create();
        mGiveDislikeRequest->setMovieId(static_cast<std::int32_t>(mMovieId));
        sendRequest(mGiveDislikeRequest);
    }
    notifyDelegates();
}

void ZRMovie::increasePlayTimes() {
    // A call made while a request is running is dropped, not queued. The play count rises when the
    // reply succeeds.
    if (mPlayTimesRequest) return;
    mPlayTimesRequest = ZRPacketIncreaseVideoPlayTimesSend::create();
    mPlayTimesRequest->setMovieId(static_cast<std::int32_t>(mMovieId));
    sendRequest(mPlayTimesRequest);
}

void ZRMovie::increaseTransmitTimes() {
    if (mTransmitRequest) return;
    mTransmitRequest = ZRPacketTransmitStatisticsSend::create();
    mTransmitRequest->setMovieId(static_cast<std::int32_t>(mMovieId));
    sendRequest(mTransmitRequest);
}

void ZRMovie::discard() {
    // Sends one deletion at a time. The movie itself stays as it is; success lowers the signed-in
    // user's activity count in the reply handler.
    if (mDeleteRequest) return;
    mDeleteRequest = ZRPacketDeleteVideoSend::create();
    mDeleteRequest->setMovieId(static_cast<std::int32_t>(mMovieId));
    sendRequest(mDeleteRequest);
}

void ZRMovie::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                       const std::shared_ptr<ZRPacketRecvBase>& response) {
    // A delegate told below may release the last reference to this movie, so one is held until the
    // method returns.
    auto keepAlive = self();
    // No response at all is handled as a local failure.
    const std::uint32_t status = response ? response->status() : ZRPacketRecvBase::kLocalFailureStatus;
    if (packet && packet == mGivePraiseRequest) {
        // The member is cleared before delegates are told, so they can start the next request from
        // their callback.
        mGivePraiseRequest.reset();
        if (status == 0) {
            applyPraise(+1);
            for (const auto& other : otherRecords()) {
                // The flag is set again on the other records, since one registered after
                // sendPraise may not have received it.
                other->mPraiseSent = true;
                other->applyPraise(+1);
                other->notifyDelegates();
            }
        } else if (status != kAlreadyDoneStatus) {
            // A real failure takes back the early flag, here and on the other records.
            mPraiseSent = false;
            sharePraiseSent();
        }
    } else if (packet && packet == mCancelPraiseRequest) {
        mCancelPraiseRequest.reset();
        if (status == 0) {
            applyPraise(-1);
            for (const auto& other : otherRecords()) {
                other->mPraiseSent = false;
                other->applyPraise(-1);
                other->notifyDelegates();
            }
        } else {
            // Any status but 0 restores the praise, 204 included.
            mPraiseSent = true;
            sharePraiseSent();
        }
    } else if (packet && packet == mGiveDislikeRequest) {
        mGiveDislikeRequest.reset();
        if (status == 0)
            ++mDislikeCount;
        else if (status != kAlreadyDoneStatus)
            mDislikeSent = false;
    } else if (packet && packet == mPlayTimesRequest) {
        mPlayTimesRequest.reset();
        if (status == 0) ++mPlayCount;
    } else if (packet && packet == mTransmitRequest) {
        mTransmitRequest.reset();
        if (status == 0) ++mForwardCount;
    } else if (packet && packet == mDeleteRequest) {
        mDeleteRequest.reset();
        if (status == 0)
            if (auto me = ZRCoreServices::currentUser()) me->decreaseActivityCount();
    }
    // Told for failures as well, because a flag may have gone back to its earlier value.
    notifyDelegates();
}

// --- One state a video

void ZRMovie::applyPraise(int delta) {
    // Moves the counter by one and adds or removes the signed-in user in the praiser list. The
    // counter moves even when the list does not, for instance when nobody is signed in.
    auto me = ZRCoreServices::currentUser();
    const std::uint32_t myId = me ? me->userId() : 0;
    // An id of 0 means no user, so it must not match a praiser whose id is also 0.
    auto mine = std::find_if(mPraisers.begin(), mPraisers.end(),
                             [&](const auto& p) { return p && myId != 0 && p->userId() == myId; });
    // The praiser row adds height only when the list is not empty, so the size before the change
    // tells whether the layout is affected. Going from 0 to 1 adds the row, from 1 to 0 removes
    // it, and from 3 to 4 changes nothing.
    const std::size_t before = mPraisers.size();
    if (delta > 0) {
        // Once at the front, also when a reply already listed the signed-in user.
        if (mine == mPraisers.end())
            if (auto praiser = KMPraiser::initWithUser(me)) mPraisers.insert(mPraisers.begin(), praiser);
        ++mPraiseCount;
        if (before == 0 && !mPraisers.empty()) recomputeHeight();
    } else {
        if (mine != mPraisers.end()) mPraisers.erase(mine);
        if (mPraiseCount > 0) --mPraiseCount; // never below 0
        if (before == 1) recomputeHeight();
    }
}

// This record is passed along to be left out, so callers handle themselves separately.
std::vector<std::shared_ptr<ZRMovie>> ZRMovie::otherRecords() const {
    return ZRRecordRegistry<ZRMovie>::shared().recordsWithId(mMovieId, this,
                                                             [](const ZRMovie& movie) { return movie.mMovieId; });
}

void ZRMovie::sharePraiseSent() {
    for (const auto& other : otherRecords()) {
        // Records that already agree are skipped, which spares their delegates a needless update.
        if (other->mPraiseSent == mPraiseSent) continue;
        other->mPraiseSent = mPraiseSent;
        other->notifyDelegates();
    }
}

// Call once for each new comment: it raises the count on this record and on the others of the same
// video. The comment list and the height are left alone.
void ZRMovie::didAddComment() {
    ++mCommentCount;
    for (const auto& other : otherRecords()) {
        ++other->mCommentCount;
        other->notifyDelegates();
    }
    notifyDelegates();
}

void ZRMovie::forgetRegisteredRecords() {
    ZRRecordRegistry<ZRMovie>::shared().clear();
}

// Adds this record to the registry and evens out the values of the records with its id. Copying
// can go either way: a newer record updates the older ones, and an older one takes over what they
// know.
void ZRMovie::registerRecord() {
    // An id of 0 identifies no video, so unrelated records would otherwise be treated as one.
    if (mMovieId == 0) return;
    auto me = std::dynamic_pointer_cast<ZRMovie>(self());
    if (!me) return;
    ZRRecordRegistry<ZRMovie>::shared().add(mMovieId, me);
    auto all = otherRecords();
    if (all.empty()) return;
    // This record joins the list because it may be either the source or a target.
    all.push_back(me);
    // Finds the record with the highest stamp for one group of values, or null when none of them
    // has a stamp. On equal stamps the earlier one in the list wins.
    auto newest = [&all](std::uint64_t ZRMovie::*stamp) {
        ZRMovie* best = nullptr;
        for (const auto& movie : all)
            if (movie.get()->*stamp != 0 && (!best || movie.get()->*stamp > best->*stamp)) best = movie.get();
        return best;
    };
    std::vector<ZRMovie*> changed;
    // A record may be changed by several groups but is noted once, so its delegates are told once
    // in the loop at the end.
    auto note = [&changed](ZRMovie* movie) {
        if (std::find(changed.begin(), changed.end(), movie) == changed.end()) changed.push_back(movie);
    };
    // Copies the group's values from the record with the newest stamp into every older one.
    auto spread = [&](std::uint64_t ZRMovie::*stamp, auto copy) {
        // With stamps 5, 0 and 9 the record with 9 is the source; the other two take its values
        // and its stamp. Taking the stamp as well keeps a later registration from copying the same
        // values again.
        ZRMovie* source = newest(stamp);
        if (!source) return;
        for (const auto& movie : all)
            if (movie.get() != source && movie.get()->*stamp < source->*stamp) {
                copy(*movie, *source);
                movie.get()->*stamp = source->*stamp;
                note(movie.get());
            }
    };
    // Counts, praiser list and comment count have separate stamps because a reply can carry one
    // without the others. A reply with "flower_total" but no "flowerList" renews the count and
    // leaves the list to an older record.
    spread(&ZRMovie::mPraiseStamp, [](ZRMovie& to, const ZRMovie& from) {
        to.mPraiseCount = from.mPraiseCount;
        to.mPraiseSent = from.mPraiseSent;
    });
    spread(&ZRMovie::mPraisersStamp, [](ZRMovie& to, const ZRMovie& from) {
        // Only a change between an empty and a filled list matters, since the praiser row has one
        // fixed height.
        const bool heightChanges = to.mPraisers.empty() != from.mPraisers.empty();
        to.mPraisers = from.mPraisers;
        if (heightChanges) {
            // height() returns the kept value unless it is reset first.
            to.mHeight = 0;
            to.height();
            // Told on the next turn: a list may be laying out the row that registered the record.
            std::weak_ptr<ZRMovie> weak = std::dynamic_pointer_cast<ZRMovie>(to.self());
            pf::DispatchQueue::main()->async([weak] {
                if (auto grown = weak.lock()) grown->notifyDelegatesForChangeHeight();
            });
        }
    });
    spread(&ZRMovie::mCommentStamp, [](ZRMovie& to, const ZRMovie& from) { to.mCommentCount = from.mCommentCount; });
    // Runs after the three groups are spread, so delegates do not see a record that is half
    // updated.
    for (ZRMovie* movie : changed) movie->notifyDelegates();
}
