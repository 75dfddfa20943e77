/*
 * Builds WeChat messages from share content, sends them through a client library whose classes are
 * found by name at run time, and turns the client's answer into the kit's result. Content type 0
 * becomes a web page, after the link is converted and, where needed, a thumbnail is fetched; other
 * types become an image or emoticon. Both routes end in send, which stores the block and marks the
 * kit as waiting for WeChat. The answer comes back through handleOpenURL to onResp, which relies
 * on the platform, link and block kept in the shared instance since the share began.
 */
#include "sdk/social/share/VDSocialShareWX.h"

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

#include <mutex>

namespace {
// Guards the pointer gShared only, not the fields of the instance behind it.
std::mutex gMutex;
std::shared_ptr<VDSocialShareWX> gShared;

// The lookup is repeated on each use and gives null when the class isn't registered, so the
// callers test the result before using it.
template <class T> std::shared_ptr<T> wxClass() {
    return pf::ClassRegistry::classNamedAs<T>(T::kClassName);
}

std::shared_ptr<VDSocialWXMediaMessage> newMessage() {
    auto messageClass = wxClass<VDSocialWXMediaMessageClass>();
    return messageClass ? messageClass->message() : nullptr;
}

// Picks the link to share. The converted one is used only if the status is success and the reply
// is a dictionary with a string under "url"; a success reply without that string still gives
// ownLink.
std::string sharedLink(int status, const pf::Id& response, const std::string& ownLink) {
    auto reply = pf::as<pf::Dictionary>(response);
    auto converted = reply ? pf::as<pf::String>(reply->objectForKey("url")) : nullptr;
    return status == VDSocialStatusSuccess && converted ? converted->utf8() : ownLink;
}

// A success whose response isn't pf::Data counts as no data, just like a failed fetch.
std::shared_ptr<const pf::Data> fetchedData(int status, const pf::Id& response) {
    return status == VDSocialStatusSuccess ? pf::as<pf::Data>(response) : nullptr;
}

int sceneOf(const std::string& platform) {
    return platform == kVDSPlatformWeixinSession ? VDSocialSendMessageToWXReq::kSceneSession
                                                 : VDSocialSendMessageToWXReq::kSceneTimeline;
}

// Sets the thumbnail: JPEG bytes below the limit, the picture scaled down from it. Whether one was set.
bool setThumbnail(const std::shared_ptr<VDSocialWXMediaMessage>& message,
                  const std::shared_ptr<const pf::UIImage>& thumbImage) {
    // The return value tells whether the picture could be encoded. It is true even when message is
    // null and nothing was stored.
    auto jpeg = VDSocialShareImageTools::jpegData(thumbImage);
    if (!jpeg) {
        return false;
    }
    if (message) {
        // The limit itself is already too large: a JPEG of exactly kPreviewLimit bytes is scaled
        // down, one a single byte smaller goes out as encoded.
        if (jpeg->length() >= VDSocialShareImageTools::kPreviewLimit) {
            message->setThumbImage(VDSocialShareImageTools::scaledPreview(thumbImage));
        } else {
            message->setThumbData(jpeg);
        }
    }
    return true;
}
} // namespace

std::shared_ptr<VDSocialShareWX> VDSocialShareWX::shareWX() {
    std::lock_guard lock(gMutex);
    if (!gShared) {
        gShared = std::make_shared<VDSocialShareWX>();
    }
    return gShared;
}

// Drops only the global reference. A request still running holds its own pointer to the instance,
// and the next shareWX call makes a new one with no block, platform or link.
void VDSocialShareWX::destroyWX() {
    std::lock_guard lock(gMutex);
    gShared.reset();
}

std::shared_ptr<VDSocialWXApiClass> VDSocialShareWX::getWXClass() {
    return wxClass<VDSocialWXApiClass>();
}

void VDSocialShareWX::registerApp(const std::string& appId) {
    if (auto api = getWXClass()) {
        api->registerApp(appId);
    }
}

bool VDSocialShareWX::isWXAppInstalled() {
    auto api = getWXClass();
    return api && api->isWXAppInstalled();
}

bool VDSocialShareWX::isWXAppSupportApi() {
    auto api = getWXClass();
    return api && api->isWXAppSupportApi();
}

void VDSocialShareWX::shareToWXWithPlatformType(const std::string& platform,
                                                const std::shared_ptr<VDSocialShareContent>& content,
                                                VDSocialResult result) {
    if (!content) {
        return;
    }
    // Kept for onResp, which reports this link to the statistics. It is the content's own link,
    // not the converted one.
    mShareUrl = content->url();
    // The request callbacks capture this pointer, so the instance outlives destroyWX until they
    // have run.
    auto self = shared_from_this();
    auto entry = content->lastImageEntry();
    auto thumb = entry ? pf::as<pf::UIImage>(entry->objectForKey(kVDSShareThumbImage)) : nullptr;
    // The source may be a link (string), a picture or raw data; the branches below tell them apart
    // by type.
    pf::Id source = entry ? entry->objectForKey(kVDSShareSourceImage) : nullptr;
    auto message = newMessage();

    if (content->contentType() != 0) {
        if (message) {
            message->setTitle(content->title());
            // An image message has no link field of its own here, so the link is joined to the
            // text: description "News" and link L give "News,L".
            message->setDescription(content->description() + "," + content->url());
        }
        if (!entry) {
            return;
        }
        if (auto url = pf::as<pf::String>(source)) {
            auto overlay = VDSocialWaitOverlay::show();
            // The bytes must arrive before the message can be built, so the overlay stays up until
            // the callback removes it.
            VDSocialAPIRequest::shareAPIRequest()->getWebDataWithUrl(
                url->utf8(), [self, overlay, platform, message, thumb,
                              result](int status, const std::optional<std::string>&, const pf::Id& response,
                                      const std::shared_ptr<pf::Error>&) {
                    overlay->hideAndRemove(false);
                    auto data = fetchedData(status, response);
                    std::shared_ptr<const pf::UIImage> thumbnail = thumb;
                    // A thumbnail given with the content wins; the fetched picture is decoded for
                    // one only when none was given.
                    if (data && !thumbnail) {
                        thumbnail = VDSocialShareImageTools::imageWithData(data);
                    }
                    self->shareImageWithShareType(platform, message, thumbnail, data, result);
                });
        } else if (auto image = pf::as<pf::UIImage>(source)) {
            // A picture in memory is encoded as JPEG for sending and serves as its own thumbnail
            // when none was given.
            shareImageWithShareType(platform, message, thumb ? thumb : image, VDSocialShareImageTools::jpegData(image),
                                    std::move(result));
        } else if (auto data = pf::as<pf::Data>(source)) {
            shareImageWithShareType(platform, message, thumb ? thumb : VDSocialShareImageTools::imageWithData(data),
                                    data, std::move(result));
        }
        return;
    }

    if (message) {
        message->setTitle(content->title());
        message->setDescription(content->description());
    }
    auto overlay = VDSocialWaitOverlay::show();
    // Copied by value into the callback, which runs after this method may have returned and needs
    // it as the fallback link.
    const std::string ownLink = content->url();
    VDSocialAPIRequest::shareAPIRequest()->convertShareUrlWithStatisticsType(
        std::string(kStatisticsType), ownLink,
        [self, overlay, platform, message, ownLink, entry, thumb, source, result](
            int status, const std::optional<std::string>&, const pf::Id& response, const std::shared_ptr<pf::Error>&) {
            std::string link = sharedLink(status, response, ownLink);
            overlay->hideAndRemove(true);
            // Nothing more to fetch: either a thumbnail was given, or there is no image entry and
            // a null thumbnail makes the page use the application icon.
            if (!entry || thumb) {
                self->shareWebPageWithShareType(platform, message, link, thumb, result);
            } else if (auto url = pf::as<pf::String>(source)) {
                // A second overlay, since the first was removed once the link conversion ended.
                auto fetching = VDSocialWaitOverlay::show();
                VDSocialAPIRequest::shareAPIRequest()->getWebDataWithUrl(
                    url->utf8(), [self, fetching, platform, message, link,
                                  result](int status, const std::optional<std::string>&, const pf::Id& response,
                                          const std::shared_ptr<pf::Error>&) {
                        fetching->hideAndRemove(false);
                        // These bytes serve only as the thumbnail, as the link is already settled.
                        // When no picture comes of them, shareWebPageWithShareType turns to the
                        // application icon.
                        auto thumbnail = VDSocialShareImageTools::imageWithData(fetchedData(status, response));
                        self->shareWebPageWithShareType(platform, message, link, thumbnail, result);
                    });
            } else if (auto image = pf::as<pf::UIImage>(source)) {
                self->shareWebPageWithShareType(platform, message, link, image, result);
            } else if (auto data = pf::as<pf::Data>(source)) {
                self->shareWebPageWithShareType(platform, message, link, VDSocialShareImageTools::imageWithData(data),
                                                result);
            }
        });
}

void VDSocialShareWX::shareWebPageWithShareType(const std::string& platform,
                                                const std::shared_ptr<VDSocialWXMediaMessage>& message,
                                                const std::string& url,
                                                const std::shared_ptr<const pf::UIImage>& thumbImage,
                                                VDSocialResult result) {
    // Remembered because onResp isn't told the platform, yet passes it to the block.
    mShareType = platform;
    auto pageClass = wxClass<VDSocialWXWebpageObjectClass>();
    auto page = pageClass ? pageClass->object() : nullptr;
    if (page) {
        page->setWebpageUrl(url);
    }
    if (message) {
        message->setMediaObject(page);
    }
    bool hasThumbnail = setThumbnail(message, thumbImage);
    // The icon replaces a missing thumbnail only. A thumbnail that was given but couldn't be
    // encoded leaves hasThumbnail false, and the share goes out as text.
    if (!thumbImage) {
        if (auto icon = VDSocialShareImageTools::applicationIcon()) {
            if (message) {
                message->setThumbImage(icon);
            }
            hasThumbnail = true;
        }
    }
    auto reqClass = wxClass<VDSocialSendMessageToWXReqClass>();
    auto req = reqClass ? reqClass->newRequest() : nullptr;
    if (req) {
        if (hasThumbnail) {
            req->setBText(false);
            req->setMessage(message);
        } else {
            req->setBText(true);
            // The text form carries no media object, so the link has to be part of the text:
            // description "News" and link L give "News L".
            req->setText((message ? message->description() : std::string()) + " " + url);
        }
        req->setScene(sceneOf(platform));
    }
    send(req, std::move(result));
}

void VDSocialShareWX::shareImageWithShareType(const std::string& platform,
                                              const std::shared_ptr<VDSocialWXMediaMessage>& message,
                                              const std::shared_ptr<const pf::UIImage>& thumbImage,
                                              const std::shared_ptr<const pf::Data>& imageData, VDSocialResult result) {
    mShareType = platform;
    std::shared_ptr<VDSocialWXMediaObject> media;
    // The null test comes first because the GIF test reads the bytes. GIF data goes out as an
    // emoticon only in a chat; for the timeline the same bytes become an ordinary image object.
    if (imageData && platform == kVDSPlatformWeixinSession &&
        VDSocialUtility::isGifImage(std::string(imageData->view()))) {
        auto emoticonClass = wxClass<VDSocialWXEmoticonObjectClass>();
        if (auto emoticon = emoticonClass ? emoticonClass->object() : nullptr) {
            emoticon->setEmoticonData(imageData);
            media = emoticon;
        }
    } else {
        auto imageClass = wxClass<VDSocialWXImageObjectClass>();
        if (auto image = imageClass ? imageClass->object() : nullptr) {
            image->setImageData(imageData);
            media = image;
        }
    }
    if (message) {
        message->setMediaObject(media);
    }
    // The outcome is ignored, unlike for a web page: an image share has no text form to fall back
    // on, so bText is false either way.
    setThumbnail(message, thumbImage);
    auto reqClass = wxClass<VDSocialSendMessageToWXReqClass>();
    auto req = reqClass ? reqClass->newRequest() : nullptr;
    if (req) {
        req->setBText(false);
        req->setMessage(message);
        req->setScene(sceneOf(platform));
    }
    send(req, std::move(result));
}

void VDSocialShareWX::send(const std::shared_ptr<VDSocialSendMessageToWXReq>& req, VDSocialResult result) {
    // The block and the handleApp mark are set before sendReq, so an answer that arrives during
    // that call already finds them.
    callback = std::move(result);
    VDSocialConfig::currentConfig()->handleApp = VDSocialHandleAppWeixinShare;
    if (auto api = getWXClass()) {
        api->sendReq(req);
    }
}

bool VDSocialShareWX::handleOpenURL(const std::string& url) {
    // The mark is cleared before the library reads the URL. If the answer's block starts a new
    // share within this call, the mark set by send then stays in place.
    VDSocialConfig::currentConfig()->handleApp = VDSocialHandleAppNone;
    auto api = getWXClass();
    // The library gets this instance as its delegate and answers through onResp.
    return api && api->handleOpenURL(url, std::static_pointer_cast<WXApiDelegate>(shared_from_this()));
}

void VDSocialShareWX::onResp(const std::shared_ptr<VDSocialWXBaseResp>& resp) {
    // The member is emptied before the block runs, so the block is called at most once, and a
    // share started from inside it can store its own block without losing it.
    auto block = std::move(callback);
    callback = nullptr;
    auto respClass = wxClass<VDSocialSendMessageToWXRespClass>();
    auto send = std::dynamic_pointer_cast<VDSocialSendMessageToWXResp>(resp);
    // Both tests are needed: the cast gives access to errCode, and the registered class confirms
    // the kind of answer.
    if (!send || !respClass || !respClass->isKindOfClass(*send)) {
        return;
    }
    if (send->errCode() == VDSocialSendMessageToWXResp::kErrCodeSuccess) {
        // Only a successful share is counted. The link is cleared afterwards, so it isn't kept for
        // a later answer.
        VDSocialAPIRequest::shareAPIRequest()->statisticsShareUrlWithStatisticsType(std::string(kStatisticsType),
                                                                                    mShareUrl, nullptr);
        mShareUrl.reset();
        if (block) {
            block(VDSocialStatusSuccess, mShareType, nullptr, nullptr);
        }
    } else if (send->errCode() == VDSocialSendMessageToWXResp::kErrCodeUserCancel) {
        // Cancelling has its own status and carries no error; without a block it passes silently,
        // with no alert.
        if (block) {
            block(VDSocialStatusCancel, mShareType, nullptr, nullptr);
        }
    } else {
        auto error = VDSocialError::errorWithErrorCode(VDSocialError::kCodeWeixinShareFailed,
                                                       std::string(VDSocialError::kMessageWeixinShareFailed));
        // The error goes either to the block or to the alert, never to both.
        if (block) {
            block(VDSocialStatusFailure, mShareType, nullptr, error);
        } else {
            VDSocialUtility::showErrorAlertWithError(error);
        }
    }
}
