#pragma once

#include "sdk/social/core/VDSocialResult.h"
#include "sdk/social/share/VDSocialWXClientLibrary.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Data;
class UIImage;
} // namespace pf
class VDSocialShareContent;

// Shares to the WeChat client: into a chat ("weixin_session", scene 0) or to the timeline (any other key, scene 1),
// as a web page (converted link, title, text and a thumbnail; a text message when there is no thumbnail at all) or
// as the image itself, and reports the client's answer once through the kit's result block. Main thread, except
// the shared instance's creation.
class VDSocialShareWX : public WXApiDelegate, public std::enable_shared_from_this<VDSocialShareWX> {
public:
    static constexpr const char* kStatisticsType = "weixin";

    static std::shared_ptr<VDSocialShareWX> shareWX();
    static void destroyWX();

    // The class "WXApi"; nullptr when the library is absent.
    static std::shared_ptr<VDSocialWXApiClass> getWXClass();
    void registerApp(const std::string& appId);
    bool isWXAppInstalled();
    bool isWXAppSupportApi();

    void shareToWXWithPlatformType(const std::string& platform, const std::shared_ptr<VDSocialShareContent>& content,
                                   VDSocialResult result);
    void shareWebPageWithShareType(const std::string& platform, const std::shared_ptr<VDSocialWXMediaMessage>& message,
                                   const std::string& url, const std::shared_ptr<const pf::UIImage>& thumbImage,
                                   VDSocialResult result);
    void shareImageWithShareType(const std::string& platform, const std::shared_ptr<VDSocialWXMediaMessage>& message,
                                 const std::shared_ptr<const pf::UIImage>& thumbImage,
                                 const std::shared_ptr<const pf::Data>& imageData, VDSocialResult result);
    bool handleOpenURL(const std::string& url);

    void onResp(const std::shared_ptr<VDSocialWXBaseResp>& resp) override;

    const std::optional<std::string>& shareType() const { return mShareType; }
    void setShareType(std::optional<std::string> shareType) { mShareType = std::move(shareType); }
    const std::optional<std::string>& shareUrl() const { return mShareUrl; }
    void setShareUrl(std::optional<std::string> url) { mShareUrl = std::move(url); }
    bool hasCallback() const { return static_cast<bool>(callback); }

private:
    void send(const std::shared_ptr<VDSocialSendMessageToWXReq>& req, VDSocialResult result);

    VDSocialResult callback;
    std::optional<std::string> mShareType;
    std::optional<std::string> mShareUrl;
};
