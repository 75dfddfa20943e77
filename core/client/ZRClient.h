#pragma once

#include "platform/foundation/Object.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Dictionary;
class Thread;
} // namespace pf
class ZRClientUserInterface;
class ZRListModelInterface;
class ZRSocialUserDetailInterface;

// The app's view of the signed-in user: holds the sign-in dictionary (the authorization info), restores the last
// sign-in from disk at start-up, starts sign-in, sign-up and other-platform sign-in through the network centre,
// stores the authorization and the user's record once the server accepts them, owns the signed-in user and the feed
// list models the screens share, and tears it all down at sign-out. It also owns the two worker threads on which
// the image, video and file caches do their disk work.
//
// Everything runs on the main thread. A sign-in attempt holds its dictionary until the server's acceptance or
// signOut(); while one is held, a new explicit sign-in or sign-up answers false.
class ZRClient : public pf::Object {
public:
    // Posted (no object) at once when the server accepted a sign-in.
    static constexpr const char* kHostUserAuthorizedNotification = "kHostUserAuthorized";
    // The stored authorization, in the Library directory.
    static constexpr const char* kAuthorizationFileName = "LastAuthorizedUserInfo";
    // Avatar pictures of Sina Weibo users live on this host; their URLs get the larger picture size.
    static constexpr const char* kSinaWeiboAvatarHost = "sinaimg.cn";

    // --- Worker threads
    // Starts the read thread "com.kemmo.read" (priority 0.5) and the write thread "com.kemmo.write" (priority 0.2),
    // 1 MiB stacks each, unless they run already. Called when the hub is first made.
    static void initialize();
    // Body of a worker thread: keeps its run loop running (a timer that never fires keeps it alive) until the thread
    // is cancelled.
    static void persistentRoutine();
    // Runs the block (for perform-on-thread calls).
    static void invokeBlockInBackground(const std::function<void()>& block);
    // The read worker thread.
    static std::shared_ptr<pf::Thread> coreThread();
    // The write worker thread.
    static std::shared_ptr<pf::Thread> backgroundThread();

    // The hub of the app, made on first use and registered as the client core's hub.
    static std::shared_ptr<ZRClient> sharedClient();
    // A hub of its own, registered nowhere (tests register it with ZRClientHubAdapter). Makes the seven feed models.
    static std::shared_ptr<ZRClient> create();

    // Restores the last sign-in: "LastAuthorizedUserInfo", else the settings store's authorization; nothing when
    // neither is valid or it has no user id.
    void loadAuthorizationInfo();
    // True when a current user exists (restored or signed in).
    bool canSignInAutomatically() const;
    // Signs in again with the held dictionary when it is valid.
    bool signIn();
    // Other-platform sign-in from a plain dictionary (values under its "userInfo" dictionary when it has one).
    bool signInWithThirdPartyInfo(const std::shared_ptr<pf::Dictionary>& info, const std::string& userType);
    // Other-platform sign-in from the social login's user.
    bool signInWithNimbraUserDetail(const std::shared_ptr<ZRSocialUserDetailInterface>& user,
                                    const std::string& userType);
    // Account sign-in with the MD5 text of the password.
    bool signInWithAccount(const std::optional<std::string>& account, const std::optional<std::string>& password);
    // Registration; the dictionary is built up to the first absent value.
    bool signUpWithAccount(const std::optional<std::string>& account, const std::optional<std::string>& password,
                           int gender, const std::optional<std::string>& nickName,
                           const std::optional<std::string>& avatarURL);
    // Tears the signed-in state down: the followed feed, the device token, the user and the authorization, the
    // stored file, the social logins, the transfers, the message database and the session, in that order.
    void signOut();
    // Writes the stored authorization: the record merged with the held authorization info, whose entries win.
    // False when no valid authorization is held or the file cannot be written.
    bool saveWithUserInfo(const std::shared_ptr<pf::Dictionary>& userInfo);
    // The server accepted the sign-in and sent the user's record.
    void setAuthorizedWithUserInfo(const std::shared_ptr<pf::Dictionary>& userInfo);
    // Writes the stored authorization from the current user's record; false without a current user.
    bool save();

    const std::shared_ptr<ZRClientUserInterface>& currentUser() const { return mCurrentUser; }
    const std::shared_ptr<ZRListModelInterface>& currentUserCenterModel() const { return mCurrentUserCenterModel; }
    const std::shared_ptr<pf::Dictionary>& authorizationInfo() const { return mAuthorizationInfo; }
    const std::shared_ptr<ZRListModelInterface>& followingActivitiesModel() const { return mFollowingActivitiesModel; }
    const std::shared_ptr<ZRListModelInterface>& recommendActivitiesModel() const { return mRecommendActivitiesModel; }
    const std::shared_ptr<ZRListModelInterface>& campaignModel() const { return mCampaignModel; }
    const std::shared_ptr<ZRListModelInterface>& dayPopActivitiesModel() const { return mDayPopActivitiesModel; }
    const std::shared_ptr<ZRListModelInterface>& weekPopActivitiesModel() const { return mWeekPopActivitiesModel; }
    const std::shared_ptr<ZRListModelInterface>& nearbyPopActivitiesModel() const { return mNearbyPopActivitiesModel; }
    const std::shared_ptr<ZRListModelInterface>& nearbyActivitiesModel() const { return mNearbyActivitiesModel; }

    // Path of the stored authorization.
    static std::string authorizationFilePath();

    const char* className() const override { return "ZRClient"; }

private:
    ZRClient();
    bool beginSignInAttempt();
    bool sendSignIn(const std::shared_ptr<pf::Dictionary>& info, bool signUp);
    bool signUpOrSignIn(const std::vector<pf::Id>& values, bool signUp);
    bool signInWithOtherPlatform(const std::string& userType, const pf::Id& mediaUid, const pf::Id& sex,
                                 const pf::Id& userName, const pf::Id& headURL, const pf::Id& birthday);
    static void removeAuthorizationFile();

    std::shared_ptr<ZRClientUserInterface> mCurrentUser;
    std::shared_ptr<ZRListModelInterface> mCurrentUserCenterModel;
    std::shared_ptr<pf::Dictionary> mAuthorizationInfo;
    std::shared_ptr<ZRListModelInterface> mFollowingActivitiesModel;
    std::shared_ptr<ZRListModelInterface> mRecommendActivitiesModel;
    std::shared_ptr<ZRListModelInterface> mCampaignModel;
    std::shared_ptr<ZRListModelInterface> mDayPopActivitiesModel;
    std::shared_ptr<ZRListModelInterface> mWeekPopActivitiesModel;
    std::shared_ptr<ZRListModelInterface> mNearbyPopActivitiesModel;
    std::shared_ptr<ZRListModelInterface> mNearbyActivitiesModel;
};
