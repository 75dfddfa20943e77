/*
 * Builds requests for the QQ client from a share content and carries the client's answer back to
 * the caller's result block. shareToQQWithPlatformType first obtains what is missing, by
 * downloading an image or converting the link, and then calls the image or the web page method.
 * Both wrap their data in a message object and end in sendRequest, which stores the block in
 * callback and marks the config so that the next opened URL is routed here. handleOpenURL passes
 * this object to the client library as delegate, and onResp translates the answer. There is one
 * callback slot, so a new request replaces a block still waiting.
 */
#include "sdk/social/share/VDSocialShareQQ.h"

#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/api/VDSocialAPIRequest.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/share/VDSocialShareContent.h"
#include "sdk/social/share/VDSocialShareImageTools.h"
#include "sdk/social/share/VDSocialShareScreens.h"

#include <cstdlib>
#include <mutex>

namespace {
// Guards the gShared pointer alone; work on the instance itself runs without this lock.
std::mutex gMutex;
std::shared_ptr<VDSocialShareQQ> gShared;

// Finds the client library's class in the registry by its kClassName. The result can be null, so
// each caller tests it before use.
template <class T> std::shared_ptr<T> qqClass() {
    return pf::ClassRegistry::classNamedAs<T>(T::kClassName);
}

// The converted link of a successful reply; the content's own link otherwise.
std::string sharedLink(int status, const pf::Id& response, const std::string& ownLink) {
    // A success status is not enough to replace the link: the reply must also be a dictionary with
    // a string under "url".
    auto reply = pf::as<pf::Dictionary>(response);
    auto converted = reply ? pf::as<pf::String>(reply->objectForKey("url")) : nullptr;
    return status == VDSocialStatusSuccess && converted ? converted->utf8() : ownLink;
}

// Null covers two cases alike: a failed request, and a successful one whose response is not data.
std::shared_ptr<const pf::Data> fetchedData(int status, const pf::Id& response) {
    return status == VDSocialStatusSuccess ? pf::as<pf::Data>(response) : nullptr;
}
} // namespace

// Creates the instance on first use, and again after destroyQQ. It must be owned by a shared_ptr
// because sharing and handleOpenURL call shared_from_this.
std::shared_ptr<VDSocialShareQQ> VDSocialShareQQ::shareQQ() {
    std::lock_guard lock(gMutex);
    if (!gShared) {
        gShared = std::make_shared<VDSocialShareQQ>();
    }
    return gShared;
}

// Drops only the reference held here. A download or link conversion under way holds its own, so
// the old object lives until that reply has run, while shareQQ already hands out a new one.
void VDSocialShareQQ::destroyQQ() {
    std::lock_guard lock(gMutex);
    gShared.reset();
}

bool VDSocialShareQQ::isQQInstalled() {
    auto api = qqClass<VDSocialQQApiClass>();
    return api && api->isQQInstalled();
}

bool VDSocialShareQQ::isQQSupportApi() {
    auto api = qqClass<VDSocialQQApiClass>();
    return api && api->isQQSupportApi();
}

void VDSocialShareQQ::shareToQQWithPlatformType(const std::string& platform,
                                                const std::shared_ptr<VDSocialShareContent>& content,
                                                VDSocialResult result) {
    if (!content) {
        return;
    }
    // Keeps the content's own link, not the converted one, until onResp reports it to the
    // statistics.
    mShareUrl = content->url();
    auto self = shared_from_this();
    auto entry = content->lastImageEntry();
    auto thumb = entry ? pf::as<pf::UIImage>(entry->objectForKey(kVDSShareThumbImage)) : nullptr;
    pf::Id source = entry ? entry->objectForKey(kVDSShareSourceImage) : nullptr;
    const std::string title = content->title();
    const std::string description = content->description();

    // Type 0 is shared as a web page; any other type sends the image itself and therefore needs an
    // image entry.
    if (content->contentType() != 0) {
        if (!entry) {
            return;
        }
        // The source may be a link, a decoded image or raw bytes. Only a link needs a download, so
        // the lambda holds copies of the values it uses after this method has returned.
        if (auto url = pf::as<pf::String>(source)) {
            auto overlay = VDSocialWaitOverlay::show();
            VDSocialAPIRequest::shareAPIRequest()->getWebDataWithUrl(
                url->utf8(), [self, overlay, platform, thumb, title, description,
                              result](int status, const std::optional<std::string>&, const pf::Id& response,
                                      const std::shared_ptr<pf::Error>&) {
                    overlay->hideAndRemove(false);
                    auto data = fetchedData(status, response);
                    std::shared_ptr<const pf::UIImage> thumbnail = thumb;
                    // The content's own thumbnail wins; the downloaded bytes are decoded only when
                    // there is none.
                    if (data && !thumbnail) {
                        thumbnail = VDSocialShareImageTools::imageWithData(data);
                    }
                    self->shareImageWithShareType(platform, thumbnail, data, title, description, result);
                });
        } else if (auto image = pf::as<pf::UIImage>(source)) {
            shareImageWithShareType(platform, thumb ? thumb : image, VDSocialShareImageTools::jpegData(image), title,
                                    description, std::move(result));
        } else if (auto data = pf::as<pf::Data>(source)) {
            // Raw bytes go on without re-encoding, whereas a decoded image has to become JPEG data
            // first.
            shareImageWithShareType(platform, thumb ? thumb : VDSocialShareImageTools::imageWithData(data), data, title,
                                    description, std::move(result));
        }
        return;
    }

    auto overlay = VDSocialWaitOverlay::show();
    const std::string ownLink = content->url();
    // The conversion is requested as "qqfriend" for QZone shares too. If it fails, sharedLink
    // falls back to ownLink and the share goes on.
    VDSocialAPIRequest::shareAPIRequest()->convertShareUrlWithStatisticsType(
        std::string(kStatisticsType), ownLink,
        [self, overlay, platform, ownLink, entry, thumb, source, title, description, result](
            int status, const std::optional<std::string>&, const pf::Id& response, const std::shared_ptr<pf::Error>&) {
            std::string link = sharedLink(status, response, ownLink);
            overlay->hideAndRemove(true);
            // Without an entry, thumb is null and the web page method uses the application icon.
            // The source is consulted only when an entry exists but has no thumbnail.
            if (!entry || thumb) {
                self->shareWebPageWithShareType(platform, link, title, description, thumb, result);
            } else if (auto url = pf::as<pf::String>(source)) {
                auto fetching = VDSocialWaitOverlay::show();
                VDSocialAPIRequest::shareAPIRequest()->getWebDataWithUrl(
                    url->utf8(), [self, fetching, platform, link, title, description,
                                  result](int status, const std::optional<std::string>&, const pf::Id& response,
                                          const std::shared_ptr<pf::Error>&) {
                        fetching->hideAndRemove(false);
                        auto thumbnail = VDSocialShareImageTools::imageWithData(fetchedData(status, response));
                        self->shareWebPageWithShareType(platform, link, title, description, thumbnail, result);
                    });
            } else if (auto image = pf::as<pf::UIImage>(source)) {
                self->shareWebPageWithShareType(platform, link, title, description, image, result);
            } else if (auto data = pf::as<pf::Data>(source)) {
                self->shareWebPageWithShareType(platform, link, title, description,
                                                VDSocialShareImageTools::imageWithData(data), result);
            }
        });
}

void VDSocialShareQQ::shareImageWithShareType(const std::string& platform,
                                              const std::shared_ptr<const pf::UIImage>& thumbImage,
                                              std::shared_ptr<const pf::Data> imageData, const std::string& title,
                                              const std::string& description, VDSocialResult result) {
    // For "qqdenglu" a GIF is decoded and re-encoded as JPEG; for a friend the original bytes are
    // kept.
    if (imageData && platform == kVDSPlatformQQDenglu && VDSocialUtility::isGifImage(std::string(imageData->view()))) {
        imageData = VDSocialShareImageTools::jpegData(VDSocialShareImageTools::imageWithData(imageData));
    }
    auto preview = VDSocialShareImageTools::jpegData(thumbImage);
    // The limit applies to the encoded JPEG, not to the pixel size, so the preview is encoded once
    // to measure it and again from a scaled copy when it is too long.
    if (preview && preview->length() > VDSocialShareImageTools::kPreviewLimit) {
        preview = VDSocialShareImageTools::jpegData(VDSocialShareImageTools::scaledPreview(thumbImage));
    }
    auto objectClass = qqClass<VDSocialQQApiImageObjectClass>();
    auto object = objectClass ? objectClass->objectWithData(imageData, preview, title, description) : nullptr;
    auto reqClass = qqClass<VDSocialSendMessageToQQReqClass>();
    sendRequest(platform, reqClass ? reqClass->reqWithContent(object) : nullptr, std::move(result));
}

void VDSocialShareQQ::shareWebPageWithShareType(const std::string& platform, const std::string& url,
                                                const std::string& title, const std::string& description,
                                                const std::shared_ptr<const pf::UIImage>& thumbImage,
                                                VDSocialResult result) {
    std::shared_ptr<const pf::Data> preview;
    if (thumbImage) {
        preview = VDSocialShareImageTools::jpegData(thumbImage);
        // The scaled copy is already used at exactly kPreviewLimit bytes, so an unscaled preview
        // stays below the limit.
        if (preview && preview->length() >= VDSocialShareImageTools::kPreviewLimit) {
            preview = VDSocialShareImageTools::jpegData(VDSocialShareImageTools::scaledPreview(thumbImage));
        }
    } else {
        preview = VDSocialShareImageTools::jpegData(VDSocialShareImageTools::applicationIcon());
    }
    auto objectClass = qqClass<VDSocialQQApiNewsObjectClass>();
    auto object = objectClass ? objectClass->objectWithURL(url, title, description, preview) : nullptr;
    auto reqClass = qqClass<VDSocialSendMessageToQQReqClass>();
    sendRequest(platform, reqClass ? reqClass->reqWithContent(object) : nullptr, std::move(result));
}

void VDSocialShareQQ::sendRequest(const std::string& platform, const std::shared_ptr<VDSocialQQBaseReq>& req,
                                  VDSocialResult result) {
    // The block and the handleApp mark are set before sending, because a failure code is reported
    // through callback at once and the client's answer finds its way back by the mark.
    callback = std::move(result);
    VDSocialConfig::currentConfig()->handleApp = VDSocialHandleAppQQShare;
    auto api = qqClass<VDSocialQQApiInterfaceClass>();
    if (!api) {
        return;
    }
    int code = platform == kVDSPlatformQQDenglu ? api->SendReqToQZone(req) : api->sendReq(req);
    // These two codes end the share immediately. After other codes the block stays stored for
    // onResp.
    if (code == VDSocialQQApiInterfaceClass::kResultMessageContentInvalid) {
        reportFailure(kMessageContentInvalid);
    } else if (code == VDSocialQQApiInterfaceClass::kResultSendFailed) {
        reportFailure(VDSocialError::kMessageQQShareFailed);
    }
}

void VDSocialShareQQ::reportFailure(const char* message) {
    auto error = VDSocialError::errorWithErrorCode(VDSocialError::kCodeQQShareFailed, std::string(message));
    // The slot is emptied before the block runs, so a share started from inside the block can
    // store its own callback without losing it here.
    auto block = std::move(callback);
    callback = nullptr;
    if (block) {
        block(VDSocialStatusFailure, std::string(kVDSPlatformQQFriend), nullptr, error);
    } else {
        VDSocialUtility::showErrorAlertWithError(error);
    }
}

bool VDSocialShareQQ::handleOpenURL(const std::string& url) {
    // Cleared before the library handles the URL: a block run during handling may start another
    // share, and its new mark must survive.
    VDSocialConfig::currentConfig()->handleApp = VDSocialHandleAppNone;
    auto api = qqClass<VDSocialQQApiInterfaceClass>();
    return api && api->handleOpenURL(url, std::static_pointer_cast<QQApiInterfaceDelegate>(shared_from_this()));
}

void VDSocialShareQQ::onResp(const std::shared_ptr<VDSocialQQBaseResp>& resp) {
    auto block = std::move(callback);
    callback = nullptr;
    if (!resp || resp->type() != VDSocialQQBaseResp::kSendMessageType) {
        return;
    }
    auto text = resp->result();
    // The result text is read as a decimal number. "0" and a missing text both give 0, a success;
    // "-4" gives a cancel; another number, such as "5", gives a failure.
    long value = text ? std::strtol(text->c_str(), nullptr, 10) : 0;
    // The statistics are sent even when no block waits for the answer.
    if (value == 0) {
        VDSocialAPIRequest::shareAPIRequest()->statisticsShareUrlWithStatisticsType(std::string(kStatisticsType),
                                                                                    mShareUrl, nullptr);
        if (block) {
            block(VDSocialStatusSuccess, std::string(kVDSPlatformQQFriend), nullptr, nullptr);
        }
    } else if (value == -4) {
        if (block) {
            block(VDSocialStatusCancel, std::string(kVDSPlatformQQFriend), nullptr, nullptr);
        }
    } else {
        // reportFailure takes its block from the slot, so it is put back first; otherwise the user
        // would see an alert and the caller would get no answer.
        callback = std::move(block);
        reportFailure(VDSocialError::kMessageQQShareFailed);
    }
}
