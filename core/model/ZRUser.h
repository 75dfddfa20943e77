#pragma once

#include "core/model/ZRRecord.h"
#include "core/packets/ZRPacketSendDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf
class ZRMessage;
class ZRMovie;
class ZRPacketAddFollowingSend;
class ZRPacketCancelCharmSend;
class ZRPacketCancelFollowSend;
class ZRPacketGiveCharmSend;
class ZRPacketUserActivitiesSend;

// One user as the client shows it: identity, profile, counters, the relation to the signed-in user, charm,
// position and videos. Built from the server's user dictionaries (also on the network thread), copied from another
// user, or known by an id or a nick name and filled later. Keeps a per-user cache file of users met in chat and sends
// the follow, charm and profile requests about the user, one of each kind at a time. Main thread after building.
class ZRUser : public ZRRecord, public ZRPacketSendDelegate {
public:
    static std::shared_ptr<ZRUser> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    static std::shared_ptr<ZRUser> initWithUserId(std::uint32_t userId);
    static std::shared_ptr<ZRUser> initWithNickName(std::optional<std::string> nickName);
    // The peer of a chat message: its id, name, avatar address and distance.
    static std::shared_ptr<ZRUser> initWithMessage(const std::shared_ptr<ZRMessage>& message);
    static std::shared_ptr<ZRUser> initWithUser(const std::shared_ptr<ZRUser>& user);
    ~ZRUser() override;

    // --- Requests (one pending of each kind; nothing with user id 0)
    void requestUserInfo();
    void sendCharm();
    void cancelCharm();
    // Only when not followed and not on the black list: followed at once, undone when the server refuses.
    void addFollowing();
    // Only when followed: unfollowed at once, undone when the server refuses.
    void cancelFollowing();
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;

    // --- One state a user (main thread)
    // Registers the record under its user id and brings it and every other live record of the user to the newest
    // state any of them knows: the follow relation, the counts and the age each go with the newest reply or action
    // that set them, and the distance with the last login time (a record that never learnt a value takes it from
    // the others). Records that changed tell their
    // observers. Lists register the users of their pages, and cells and screens the users they show.
    void registerRecord();
    // The relation was just set (a screen's own answer): every record of the user takes it.
    void shareRelation();
    // The signed-in user put the user on the black list or took it off (the server agreed): every record of the
    // user takes the state. Putting a followed user on the black list ends the follow: the relation becomes 0 and
    // the counts move as for an unfollow. Records that changed tell their observers.
    void setBlackListed(bool black);
    // Whether the signed-in user may follow the user now: not followed, and not on the black list.
    bool canFollow() const { return mRelation == 0 && !mIsblack; }
    // Why a follow of the user goes nowhere now (not followed and on the black list), as the person is told when
    // touching a greyed follow button; empty when nothing stands in its way.
    std::string whyNotFollowable() const;
    // The other live records of the same user.
    std::vector<std::shared_ptr<ZRUser>> otherRecords() const;
    // Forgets every registered user (at sign-out: relations and counts belong to the account that saw them).
    static void forgetRegisteredRecords();

    // --- Distances as the rows show them (main thread). One's own items lie at the device's position: distance 0,
    // shown as the nearest distance, "0.01km". Without a device position no distance is known: "UNKNOWN" (a
    // process without a position source shows the server's distances as they come).
    static bool devicePositionKnown();
    static std::string distanceText(bool hasDistance, float distance);
    // Whether the record is the signed-in user's.
    bool isSignedInUser() const;

    // --- The per-user cache in the signed-in user's users directory
    void loadData();
    void saveData();
    // Path of the user's cache file; empty while no users directory is known.
    std::string cacheFilePath() const;

    void prepareForDisplay();
    virtual void updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    void updateValuesFromUser(const std::shared_ptr<ZRUser>& user);
    virtual std::shared_ptr<pf::Dictionary> infoDictionary() const;
    std::optional<std::string> avatarURLForSize(unsigned points) const;
    std::optional<std::string> snapshotURLForSize(double points) const;
    // The first video's height, 390 without videos.
    float height() const;
    bool isValid() const;
    void setAryVideos(const std::vector<std::shared_ptr<ZRMovie>>& videos);

    // --- Fields
    std::uint32_t userId() const { return mUserId; }
    const std::optional<std::string>& nickName() const { return mNickName; }
    void setNickName(std::optional<std::string> v) { mNickName = std::move(v); }
    std::uint8_t gender() const { return mGender; }
    void setGender(std::uint8_t v) { mGender = v; }
    std::uint32_t age() const { return mAge; }
    void setAge(std::uint32_t v) { mAge = v; }
    const std::optional<std::string>& avatarURL() const { return mAvatarURL; }
    void setAvatarURL(std::optional<std::string> v) { mAvatarURL = std::move(v); }
    const std::optional<std::string>& avatarThumbnailURL() const { return mAvatarThumbnailURL; }
    const std::optional<std::string>& videoURL() const { return mVideoURL; }
    void setVideoURL(std::optional<std::string> v) { mVideoURL = std::move(v); }
    std::uint32_t snapshotFrame() const { return mSnapshotFrame; }
    void setSnapshotFrame(std::uint32_t v) { mSnapshotFrame = v; }
    const std::optional<std::string>& signature() const { return mSignature; }
    void setSignature(std::optional<std::string> v) { mSignature = std::move(v); }
    const std::optional<std::string>& themeURL() const { return mThemeURL; }
    void setThemeURL(std::optional<std::string> v) { mThemeURL = std::move(v); }
    std::uint32_t fansCount() const { return mFansCount; }
    void setFansCount(std::uint32_t v) { mFansCount = v; }
    std::uint32_t followCount() const { return mFollowCount; }
    void setFollowCount(std::uint32_t v) { mFollowCount = v; }
    std::uint32_t praiseCount() const { return mPraiseCount; }
    void setPraiseCount(std::uint32_t v) { mPraiseCount = v; }
    std::uint32_t charm() const { return mCharm; }
    void setCharm(std::uint32_t v) { mCharm = v; }
    std::uint32_t charmState() const { return mCharmState; }
    void setCharmState(std::uint32_t v) { mCharmState = v; }
    bool isBlocked() const { return mBlocked; }
    void setBlocked(bool v) { mBlocked = v; }
    bool isblack() const { return mIsblack; }
    void setIsblack(bool v) { mIsblack = v; }
    bool publishedOnce() const { return mPublishedOnce; }
    void setPublishedOnce(bool v) { mPublishedOnce = v; }
    std::uint32_t relation() const { return mRelation; }
    void setRelation(std::uint32_t v) { mRelation = v; }
    const std::optional<std::string>& latitude() const { return mLatitude; }
    void setLatitude(std::optional<std::string> v) { mLatitude = std::move(v); }
    const std::optional<std::string>& longitude() const { return mLongitude; }
    void setLongitude(std::optional<std::string> v) { mLongitude = std::move(v); }
    float distance() const { return mDistance; }
    void setDistance(float v) { mDistance = v; }
    bool hasDistance() const { return mHasDistance; }
    const std::optional<std::string>& loginDate() const { return mLoginDate; }
    void setLoginDate(std::optional<std::string> v) { mLoginDate = std::move(v); }
    const std::vector<std::shared_ptr<ZRMovie>>& aryVideos() const { return mAryVideos; }
    const std::string& ageForDisplay() const { return mAgeForDisplay; }
    // Made when asked, by the rule of distanceText (own records and the device position).
    std::string distanceForDisplay() const;
    const std::string& dateForDisplay() const { return mDateForDisplay; }
    const std::string& signatureForDisplay() const { return mSignatureForDisplay; }
    std::string lbsInfoForDisplay() const;
    std::uint32_t praiseId() const { return mPraiseId; }
    void setPraiseId(std::uint32_t v) { mPraiseId = v; }
    std::uint32_t praiseNum() const { return mPraiseNum; }
    void setPraiseNum(std::uint32_t v) { mPraiseNum = v; }
    const std::optional<std::string>& updateTime() const { return mUpdateTime; }
    void setUpdateTime(std::optional<std::string> v) { mUpdateTime = std::move(v); }
    std::uint32_t theme() const { return mTheme; }
    void setTheme(std::uint32_t v) { mTheme = v; }

    // Whether a request of the kind is pending (tests and screens).
    bool isRequestingUserInfo() const { return mUserInfoRequest != nullptr; }

    const char* className() const override { return "ZRUser"; }

protected:
    ZRUser() = default;
    // Writes the user's keys (the cache file's form) into the dictionary.
    void addUserKeys(pf::MutableDictionary& dictionary) const;
    void setUserIdValue(std::uint32_t userId) { mUserId = userId; }

private:
    void sendRequest(const std::shared_ptr<ZRPacketSendBase>& request);
    // A follow or unfollow that succeeded: the user's fans count moves by the delta on every record of the user
    // (never below 0), and the signed-in user's follow count with it, until the server's counts come.
    void moveFansCount(int delta);

    std::uint32_t mUserId = 0;
    std::optional<std::string> mNickName;
    std::uint8_t mGender = 0;
    std::uint32_t mAge = 0;
    std::optional<std::string> mAvatarURL;
    std::optional<std::string> mAvatarThumbnailURL;
    std::optional<std::string> mVideoURL;
    std::optional<std::string> mSnapshotURL;
    std::uint32_t mSnapshotFrame = 0;
    std::optional<std::string> mSignature;
    std::optional<std::string> mThemeURL;
    std::uint32_t mFansCount = 0;
    std::uint32_t mFollowCount = 0;
    std::uint32_t mPraiseCount = 0;
    std::uint32_t mCharm = 0;
    std::uint32_t mCharmState = 0;
    bool mBlocked = false;
    bool mIsblack = false;
    bool mPublishedOnce = false;
    std::uint32_t mRelation = 0;
    std::optional<std::string> mLatitude;
    std::optional<std::string> mLongitude;
    float mDistance = 0;
    bool mHasDistance = false;
    std::optional<std::string> mLoginDate;
    std::vector<std::shared_ptr<ZRMovie>> mAryVideos;
    std::string mAgeForDisplay;
    std::string mDateForDisplay;
    std::string mSignatureForDisplay;
    // How new the record's relation, counts, age and distance are (0: never learnt; see ZRRecordRegistry).
    std::uint64_t mRelationStamp = 0;
    std::uint64_t mCountsStamp = 0;
    std::uint64_t mAgeStamp = 0;
    std::uint64_t mPlaceStamp = 0;
    std::uint64_t mBlackStamp = 0;
    std::uint32_t mPraiseId = 0;
    std::uint32_t mPraiseNum = 0;
    std::optional<std::string> mUpdateTime;
    std::uint32_t mTheme = 0;

    std::shared_ptr<ZRPacketUserActivitiesSend> mUserInfoRequest;
    std::shared_ptr<ZRPacketGiveCharmSend> mGiveCharmRequest;
    std::shared_ptr<ZRPacketCancelCharmSend> mCancelCharmRequest;
    std::shared_ptr<ZRPacketAddFollowingSend> mAddFollowingRequest;
    std::shared_ptr<ZRPacketCancelFollowSend> mCancelFollowRequest;
};
