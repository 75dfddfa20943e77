#pragma once

#include "sdk/social/core/VDSocialResult.h"
#include "sdk/social/share/VDSocialQQClientLibrary.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Data;
class UIImage;
} // namespace pf
class VDSocialShareContent;

// Shares to the QQ client: to a QQ friend ("qqfriend") or to QZone ("qqdenglu"), as a web page (converted link,
// title, text and a preview) or as the image itself, and reports the client's answer once through the kit's result
// block. Every result names the platform "qqfriend". Main thread, except the shared instance's creation.
class VDSocialShareQQ : public QQApiInterfaceDelegate, public std::enable_shared_from_this<VDSocialShareQQ> {
public:
    static constexpr const char* kStatisticsType = "qqfriend";
    static constexpr const char* kMessageContentInvalid = "分享的内容是无效的";

    static std::shared_ptr<VDSocialShareQQ> shareQQ();
    static void destroyQQ();

    bool isQQInstalled();
    bool isQQSupportApi();

    void shareToQQWithPlatformType(const std::string& platform, const std::shared_ptr<VDSocialShareContent>& content,
                                   VDSocialResult result);
    void shareImageWithShareType(const std::string& platform, const std::shared_ptr<const pf::UIImage>& thumbImage,
                                 std::shared_ptr<const pf::Data> imageData, const std::string& title,
                                 const std::string& description, VDSocialResult result);
    void shareWebPageWithShareType(const std::string& platform, const std::string& url, const std::string& title,
                                   const std::string& description, const std::shared_ptr<const pf::UIImage>& thumbImage,
                                   VDSocialResult result);
    bool handleOpenURL(const std::string& url);

    void onReq(const std::shared_ptr<VDSocialQQBaseReq>&) override {}
    void onResp(const std::shared_ptr<VDSocialQQBaseResp>& resp) override;
    void isOnlineResponse(const std::shared_ptr<pf::Dictionary>&) override {}

    const std::optional<std::string>& shareUrl() const { return mShareUrl; }
    void setShareUrl(std::optional<std::string> url) { mShareUrl = std::move(url); }
    // Whether a share waits for the client's answer.
    bool hasCallback() const { return static_cast<bool>(callback); }

private:
    void sendRequest(const std::string& platform, const std::shared_ptr<VDSocialQQBaseReq>& req, VDSocialResult result);
    // The failure to the stored block (dropped, so the share answers once), or the alert without one.
    void reportFailure(const char* message);

    VDSocialResult callback;
    std::optional<std::string> mShareUrl;
};
