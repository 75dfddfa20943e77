/*
 * Holds one notice as plain values plus a layout of its content made during creation. The factory
 * is the only way to make one, so richText and contentHeight are ready from the start. The setters
 * store their value and nothing more: none of them lays out the content again or tells the
 * record's observers.
 */
#pragma once

#include "core/model/ZRRecord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}
class ZRRichTextInterface;

// One of the signed-in user's notices (type 1 follow, 2 praise, 4 dislike, any other a comment), with its laid-out
// content (13-point, 175 wide: height + 10, at least 24).
class ZRNotice : public ZRRecord {
public:
    // Returns null for a null dictionary.
    static std::shared_ptr<ZRNotice> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);

    std::optional<std::string> URLStringForSmallAvatar() const;
    // Already computed by the factory, so later calls cost nothing and ignore a content set since.
    float contentHeight();
    // Tells the server to delete the notice (not when its id is 0); the reply is not awaited.
    void discard();
    void reportOffence() {}
    // Passes the cover picture, the video address and the frame to the shared thumbnail helper,
    // which chooses among them; the size is in points.
    std::optional<std::string> snapshotURLForSize(double points) const;

    std::uint32_t noticeId() const { return mNoticeId; }
    void setNoticeId(std::uint32_t v) { mNoticeId = v; }
    std::uint32_t type() const { return mType; }
    void setType(std::uint32_t v) { mType = v; }
    std::uint32_t senderId() const { return mSenderId; }
    void setSenderId(std::uint32_t v) { mSenderId = v; }
    std::uint32_t movieId() const { return mMovieId; }
    void setMovieId(std::uint32_t v) { mMovieId = v; }
    std::uint32_t ownerId() const { return mOwnerId; }
    void setOwnerId(std::uint32_t v) { mOwnerId = v; }
    const std::optional<std::string>& nickName() const { return mNickName; }
    void setNickName(std::optional<std::string> v) { mNickName = std::move(v); }
    const std::optional<std::string>& title() const { return mTitle; }
    void setTitle(std::optional<std::string> v) { mTitle = std::move(v); }
    const std::optional<std::string>& content() const { return mContent; }
    void setContent(std::optional<std::string> v) { mContent = std::move(v); }
    const std::optional<std::string>& avatarURL() const { return mAvatarURL; }
    void setAvatarURL(std::optional<std::string> v) { mAvatarURL = std::move(v); }
    const std::optional<std::string>& videoURL() const { return mVideoURL; }
    void setVideoURL(std::optional<std::string> v) { mVideoURL = std::move(v); }
    const std::optional<std::string>& time() const { return mTime; }
    void setTime(std::optional<std::string> v) { mTime = std::move(v); }
    // Replaces the stored height, which contentHeight then returns as given, without the 10 added
    // or the 24 used for short text.
    void setContentHeight(float v) { mContentHeight = v; }
    const std::shared_ptr<ZRRichTextInterface>& richText() const { return mRichText; }
    // Leaves the stored height alone, so a caller that swaps the layout must set the height too.
    void setRichText(std::shared_ptr<ZRRichTextInterface> v) { mRichText = std::move(v); }

    const char* className() const override { return "ZRNotice"; }

private:
    ZRNotice() = default;
    std::uint32_t mNoticeId = 0;
    std::uint32_t mType = 0;
    std::uint32_t mSenderId = 0;
    std::uint32_t mMovieId = 0;
    std::uint32_t mOwnerId = 0;
    // The optional texts keep an absent value apart from an empty one.
    std::optional<std::string> mNickName;
    std::optional<std::string> mTitle;
    std::optional<std::string> mContent;
    std::optional<std::string> mAvatarURL;
    std::optional<std::string> mVideoURL;
    std::int32_t mSnapshotFrame = 0;
    std::optional<std::string> mSnapshotURL;
    std::optional<std::string> mTime;
    float mContentHeight = 0;
    // A separate flag, so that no height value has to stand for "not laid out yet".
    bool mContentHeightKnown = false;
    // Set by contentHeight, with the font and width that the stored height was measured at.
    std::shared_ptr<ZRRichTextInterface> mRichText;
};
