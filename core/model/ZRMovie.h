#pragma once

#include "core/model/ZRRecord.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Dictionary;
}
class KMPraiser;
class ZRComment;
class ZRRichTextInterface;
class ZRPacketCancelPraiseSend;
class ZRPacketDeleteVideoSend;
class ZRPacketGiveDislikeSend;
class ZRPacketGivePraiseSend;
class ZRPacketIncreaseVideoPlayTimesSend;
class ZRPacketTransmitStatisticsSend;

// A published video as the feeds show it: ids and addresses, counters, the signed-in user's praise and dislike,
// the praisers, the first comments and the laid-out title whose height decides the cell height (computed once, and
// again only when the praise list turns empty or non-empty or the first comments change). Praise, dislike, play and
// forward counts and deletion are sent optimistically, one request of each kind at a time. Equal to a video with the
// same id.
class ZRMovie : public ZRRecord, public ZRPacketSendDelegate {
public:
    static constexpr float kBaseHeight = 446;
    static constexpr float kPraisersHeight = 39;

    // Null for a null dictionary.
    static std::shared_ptr<ZRMovie> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    // A blank video.
    static std::shared_ptr<ZRMovie> init();
    ~ZRMovie() override;

    // Takes every field of the other video (objects are shared), but not its pending requests.
    void updateValuesFromMovie(const std::shared_ptr<ZRMovie>& other);
    bool isEqual(const pf::Object& other) const override;
    std::size_t hash() const override { return mMovieId; }
    const std::string& dateForDisplay();
    // The cover picture, else a screen-wide frame of the video, else none.
    std::optional<std::string> snapshotURL() const;
    std::optional<std::string> snapshotURLForSize(double points) const;
    // The cell height: titleHeight + 446, + 39 with praisers.
    float height();
    // The first comments: at most the comment total, 6, and as many as given.
    void commitComments(const std::vector<std::shared_ptr<ZRComment>>& comments);

    void sendPraise();
    void cancelPraise();
    void sendDislike();
    void increasePlayTimes();
    void increaseTransmitTimes();
    void discard();
    void reportOffence() {}
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;

    // --- One state a video (main thread)
    // Registers the record under its video id and brings it and every other live record of the video to the newest
    // counts any of them knows: the praise count with the own praise, the praisers, and the comment count, each
    // from the newest reply that carried it (a record that never had it from a reply takes it from the others).
    // A praise or withdrawal shows on every record of the video at once, and its count moves on each when it
    // succeeded. Records that changed tell their observers.
    void registerRecord();
    // A comment on the video was accepted: its count grows by one on every record of the video.
    void didAddComment();
    // The other live records of the same video.
    std::vector<std::shared_ptr<ZRMovie>> otherRecords() const;
    // Forgets every registered video (at sign-out: the own praises belong to the account that gave them).
    static void forgetRegisteredRecords();

    std::uint32_t movieId() const { return mMovieId; }
    void setMovieId(std::uint32_t v) { mMovieId = v; }
    std::uint32_t snapshotFrame() const { return mSnapshotFrame; }
    void setSnapshotFrame(std::uint32_t v) { mSnapshotFrame = v; }
    const std::optional<std::string>& videoUrl() const { return mVideoUrl; }
    void setVideoUrl(std::optional<std::string> v) { mVideoUrl = std::move(v); }
    void setSnapshotURL(std::optional<std::string> v) { mSnapshotURL = std::move(v); }
    const std::optional<std::string>& snapshotURLForGrid() const { return mSnapshotURLForGrid; }
    void setSnapshotURLForGrid(std::optional<std::string> v) { mSnapshotURLForGrid = std::move(v); }
    const std::optional<std::string>& videoTitle() const { return mVideoTitle; }
    void setVideoTitle(std::optional<std::string> v) { mVideoTitle = std::move(v); }
    const std::optional<std::string>& videoTime() const { return mVideoTime; }
    void setVideoTime(std::optional<std::string> v) { mVideoTime = std::move(v); }
    // The video's time relative to now ("4 min ago"), as of this call; the text set, for a video without a time.
    std::string localizedDate() const;
    void setLocalizedDate(std::string v) { mLocalizedDate = std::move(v); }
    const std::vector<std::shared_ptr<KMPraiser>>& praisers() const { return mPraisers; }
    void setPraisers(std::vector<std::shared_ptr<KMPraiser>> v) { mPraisers = std::move(v); }
    std::uint32_t playCount() const { return mPlayCount; }
    void setPlayCount(std::uint32_t v) { mPlayCount = v; }
    std::uint32_t praiseCount() const { return mPraiseCount; }
    void setPraiseCount(std::uint32_t v) { mPraiseCount = v; }
    std::uint32_t dislikeCount() const { return mDislikeCount; }
    void setDislikeCount(std::uint32_t v) { mDislikeCount = v; }
    std::uint32_t commentCount() const { return mCommentCount; }
    void setCommentCount(std::uint32_t v) { mCommentCount = v; }
    std::uint32_t forwardCount() const { return mForwardCount; }
    void setForwardCount(std::uint32_t v) { mForwardCount = v; }
    bool praiseSent() const { return mPraiseSent; }
    void setPraiseSent(bool v) { mPraiseSent = v; }
    bool dislikeSent() const { return mDislikeSent; }
    void setDislikeSent(bool v) { mDislikeSent = v; }
    const std::shared_ptr<ZRRichTextInterface>& titleRichText() const { return mTitleRichText; }
    const std::vector<std::shared_ptr<ZRComment>>& aryComments() const { return mAryComments; }
    void setAryComments(std::vector<std::shared_ptr<ZRComment>> v) { mAryComments = std::move(v); }
    float titleHeight() const { return mTitleHeight; }

    const char* className() const override { return "ZRMovie"; }

private:
    ZRMovie() = default;
    void sendRequest(const std::shared_ptr<ZRPacketSendBase>& request);
    void recomputeHeight();
    // The own praise flag on every other record of the video.
    void sharePraiseSent();
    // A praise (+1) or withdrawal (-1) the server accepted, on this record.
    void applyPraise(int delta);

    std::uint32_t mMovieId = 0;
    std::optional<std::string> mVideoUrl;
    std::optional<std::string> mSnapshotURL;
    std::optional<std::string> mSnapshotURLForGrid;
    std::optional<std::string> mVideoTitle;
    std::optional<std::string> mVideoTime;
    std::optional<std::string> mRelativeTime;
    std::string mLocalizedDate;
    std::vector<std::shared_ptr<KMPraiser>> mPraisers;
    std::uint32_t mPlayCount = 0;
    std::uint32_t mPraiseCount = 0;
    std::uint32_t mDislikeCount = 0;
    std::uint32_t mCommentCount = 0;
    std::uint32_t mForwardCount = 0;
    std::uint32_t mSnapshotFrame = 0;
    bool mPraiseSent = false;
    bool mDislikeSent = false;
    std::shared_ptr<ZRRichTextInterface> mTitleRichText;
    std::vector<std::shared_ptr<ZRComment>> mAryComments;
    std::vector<std::string> mCommentTexts;
    std::vector<float> mCommentTextHeights;
    float mHeight = 0;
    float mTitleHeight = 0;
    // How new the praise and comment counts are (0: never had from a reply; see ZRRecordRegistry).
    std::uint64_t mPraiseStamp = 0;
    std::uint64_t mCommentStamp = 0;
    // How new the praisers are: a reply that gives the counts without the list of praisers knows nothing of them.
    std::uint64_t mPraisersStamp = 0;

    std::shared_ptr<ZRPacketGivePraiseSend> mGivePraiseRequest;
    std::shared_ptr<ZRPacketCancelPraiseSend> mCancelPraiseRequest;
    std::shared_ptr<ZRPacketGiveDislikeSend> mGiveDislikeRequest;
    std::shared_ptr<ZRPacketIncreaseVideoPlayTimesSend> mPlayTimesRequest;
    std::shared_ptr<ZRPacketDeleteVideoSend> mDeleteRequest;
    std::shared_ptr<ZRPacketTransmitStatisticsSend> mTransmitRequest;
};
