#pragma once

#include "core/client/ZRClientUserInterface.h"
#include "core/model/ZRUser.h"

#include <cstdint>
#include <memory>
#include <string>

// The signed-in user: the user record with the per-user directories, the unread and notice counters and the privacy
// flags. Its storage (directories, upload queue, chat database) is set up on the main run loop's next turn when its
// id first becomes known or changes. The client hub owns the one instance.
class ZRClientUser : public ZRUser, public ZRClientUserInterface {
public:
    static constexpr const char* kUpdateLatestMsgNotification = "kUpdateLatestMsg";
    static constexpr const char* kHostUserDidSetupNotification = "kHostUserDidSetup";

    static std::shared_ptr<ZRClientUser> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    ~ZRClientUser() override = default;

    // Prepares the per-user storage of the id (0 only forgets the directories).
    void setupWithUserId(std::uint32_t userId);
    void updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) override;
    std::shared_ptr<pf::Dictionary> infoDictionary() const override;
    void setAuthorized() override { mAuthorized = true; }
    void setUnauthorized() override { mAuthorized = false; }
    bool isAuthorized() const override { return mAuthorized; }
    std::uint32_t userId() const override { return ZRUser::userId(); }

    std::uint32_t totalUnreadCount() const { return mUnreadFindCount + mUnreadMessageCount; }
    // Adds unless notice counts are ignored, then stores the hub's sign-in.
    void increaseNoticeCountBy(std::uint32_t count);
    void clearNoticeCount();
    void increaseActivityCount() { ++mActivityCount; }
    // Never below 0.
    void decreaseActivityCount() {
        if (mActivityCount > 0) --mActivityCount;
    }

    const std::string& clientDirectory() const { return mClientDirectory; }
    const std::string& usersDirectory() const { return mUsersDirectory; }
    const std::string& draftDirectory() const { return mDraftDirectory; }
    std::uint32_t noticeCount() const { return mNoticeCount; }
    void setNoticeCount(std::uint32_t v) { mNoticeCount = v; }
    std::uint32_t unreadMessageCount() const { return mUnreadMessageCount; }
    void setUnreadMessageCount(std::uint32_t v) { mUnreadMessageCount = v; }
    std::uint32_t unreadFindCount() const { return mUnreadFindCount; }
    void setUnreadFindCount(std::uint32_t v) { mUnreadFindCount = v; }
    std::uint32_t activityCount() const { return mActivityCount; }
    bool ignoreNoticeCount() const { return mIgnoreNoticeCount; }
    void setIgnoreNoticeCount(bool v) { mIgnoreNoticeCount = v; }
    bool blockStrangerMessage() const { return mBlockStrangerMessage; }
    void setBlockStrangerMessage(bool v) { mBlockStrangerMessage = v; }
    std::uint8_t privacy() const { return mPrivacy; }
    void setPrivacy(std::uint8_t v) { mPrivacy = v; }
    std::uint8_t moviePrivacy() const { return mMoviePrivacy; }
    void setMoviePrivacy(std::uint8_t v) { mMoviePrivacy = v; }
    std::uint32_t curChatUserId() const { return mCurChatUserId; }
    void setCurChatUserId(std::uint32_t v) { mCurChatUserId = v; }

    const char* className() const override { return "ZRClientUser"; }

protected:
    ZRClientUser() = default;

private:
    std::string mClientDirectory;
    std::string mUsersDirectory;
    std::string mDraftDirectory;
    std::uint32_t mNoticeCount = 0;
    std::uint32_t mUnreadMessageCount = 0;
    std::uint32_t mUnreadFindCount = 0;
    std::uint32_t mActivityCount = 0;
    bool mAuthorized = false;
    bool mIgnoreNoticeCount = false;
    bool mBlockStrangerMessage = false;
    std::uint8_t mPrivacy = 0;
    std::uint8_t mMoviePrivacy = 0;
    std::uint32_t mCurChatUserId = 0;
};
