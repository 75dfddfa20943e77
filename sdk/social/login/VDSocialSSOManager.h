#pragma once

#include "sdk/social/core/VDSocialResult.h"
#include "sdk/social/login/VDSocialClientLibraries.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Single sign-on through an installed client app: the QQ client through the QQ login session, or the Sina Weibo
// client through its library. The client's token is converted into a session of the social service, stored, and
// reported through the caller's block. Also receives the open-URL callbacks with which the clients return. Main
// thread, except the shared instance's creation.
class VDSocialSSOManager : public VDSocialZozirovSessionDelegate,
                           public VDSocialWeiboSDKDelegate,
                           public std::enable_shared_from_this<VDSocialSSOManager> {
public:
    static constexpr const char* kQQLoginScheme = "mqqOpensdkSSoLogin://";
    static constexpr const char* kQZoneLoginScheme = "mqzoneopensdkapi://";
    static constexpr float kWeiboMinimumSDKVersion = 2.1f;

    static const std::vector<std::string>& defaultQQPermissions();

    static std::shared_ptr<VDSocialSSOManager> shareSSOManager();
    static void destroyManager();

    bool isInstalledQQClient() const;
    std::shared_ptr<VDSocialZozirovSession> getQQSSOObj();
    bool canSSOWithPlatformType(const std::string& platform);
    void doSSOWithPlatformType(const std::string& platform, const std::optional<std::vector<std::string>>& scope,
                               VDSocialResult result);
    bool handleOpenURL(const std::string& url);

    void zozirovDidLogin() override;
    void zozirovDidNotLogin(bool cancelled) override;
    void zozirovDidNotNetWork() override;
    void didReceiveWeiboRequest(const std::shared_ptr<VDSocialWeiboRequest>&) override {}
    void didReceiveWeiboResponse(const std::shared_ptr<VDSocialWeiboResponse>& response) override;

private:
    // Converts the client's token and reports through the block taken from the login under way.
    void convertToken(const std::string& platform, const std::optional<std::string>& token,
                      const std::optional<std::string>& uid);
    // Reports to the kept block (or shows the alert for a failure) and drops it.
    void finish(int status, const std::string& platform);
    static void fail(const VDSocialResult& callback, const std::string& platform);

    std::mutex mSessionMutex;
    std::shared_ptr<VDSocialZozirovSession> mQQSession;
    VDSocialResult _callback;
};
