/*
 * Adapts share calls to the share facade and reports each one to the call statistics. The four
 * share methods follow one pattern: check the delegate and, where there is one, the platform
 * argument, build the facade's content, open a record in mAction, then call the facade with a
 * handler from replyBlock. That handler completes the record on success and turns the facade's
 * status into a delegate call. The remaining methods forward settings straight to the facade or
 * its theme. mAction links request and reply, so the record has to be opened before the facade is
 * called.
 */
#include "sdk/social/module/NimbraShareImpl.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/social/share/VDSocialShareContent.h"
#include "sdk/social/share/VDSocialShareSDK_mbaas.h"
#include "sdk/social/share/VDSocialShareTheme.h"

namespace {
// Keeps the record texts readable when a key, link or platform is absent; the facade still gets
// the empty optional.
std::string orNull(const std::optional<std::string>& value) {
    return value ? *value : "(null)";
}

std::string joined(const std::vector<std::string>& keys, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The separator goes before every key but the first: "a" and "b" joined with a space give
        // "a b", a single key stays as it is, and no keys give an empty string.
        text += (i ? separator : "") + keys[i];
    }
    return text;
}
} // namespace

std::shared_ptr<NimbraShareImpl> NimbraShareImpl::initWithApiKey(const std::optional<std::string>& apiKey) {
    // The new adapter has no delegate yet, and the share methods return at once until setDelegate
    // has been called.
    auto impl = std::make_shared<NimbraShareImpl>();
    impl->mApiKey = apiKey;
    // The key goes to the facade's static state, so making another adapter registers its key there
    // again.
    VDSocialShareSDK_mbaas::registerApiKey(apiKey);
    return impl;
}

void NimbraShareImpl::setSupportPlatforms(const std::optional<std::vector<std::string>>& platforms) {
    VDSocialShareSDK_mbaas::setSupportPlatforms(platforms);
}

void NimbraShareImpl::registerQQAppId(const std::optional<std::string>& appId, bool enableSSO) {
    VDSocialShareSDK_mbaas::registerQQApp(appId, enableSSO);
}

void NimbraShareImpl::registerSinaweiboAppId(const std::optional<std::string>& appKey) {
    VDSocialShareSDK_mbaas::registerSinaWeiboApp(appKey);
}

void NimbraShareImpl::registerWeixinAppId(const std::optional<std::string>& appId) {
    VDSocialShareSDK_mbaas::registerWXApp(appId);
}

bool NimbraShareImpl::handleOpenURL(const std::string& url) {
    return VDSocialShareSDK_mbaas::handleOpenURL(url);
}

void NimbraShareImpl::setShareMenuStyle(int style) {
    VDSocialShareTheme::setShareMenuStyle(style);
}

void NimbraShareImpl::setLayerForPadRoundCorner(bool roundCorner) {
    VDSocialShareTheme::setLayerRoundCorner(roundCorner);
}

void NimbraShareImpl::setStatusBarStyle(long long style) {
    VDSocialShareTheme::setStatusBarStyle(style);
}

void NimbraShareImpl::setHeaderThemeWithBackgroundColor(const std::optional<pf::UIColor>& backgroundColor,
                                                        const std::optional<pf::UIColor>& headerTitleColor,
                                                        const std::shared_ptr<const pf::UIImage>& buttonImage,
                                                        const std::optional<pf::UIColor>& buttonTitleColor,
                                                        const std::shared_ptr<const pf::UIImage>& authPageGoBackImage) {
    VDSocialShareTheme::setHeaderThemeWithBackgroundColor(backgroundColor, headerTitleColor, buttonImage,
                                                          buttonTitleColor);
    // The go-back image belongs to the authorization page, which has its own theme setter, so one
    // call here updates two parts of the theme.
    VDSocialShareTheme::setAuthorizeViewThemeWithGoBackImage(authPageGoBackImage);
}

void NimbraShareImpl::setDefaultTheme() {
    VDSocialShareTheme::buildDefaultTheme();
}

// Translates the loose arguments into the facade's content object. The image arrives as an untyped
// dictionary value, and its run-time type decides which of the three setters gets it.
std::shared_ptr<VDSocialShareContent>
NimbraShareImpl::makeContent(const std::optional<std::string>& url, const std::optional<std::string>& description,
                             const std::optional<std::string>& title, bool isShareImageToApp,
                             const std::shared_ptr<const pf::Dictionary>& imageSource,
                             const std::optional<VDSocialLocation>& locationInfo) {
    auto content = VDSocialShareContent::shareContentWithDescription(description, url, title);
    // A null source means no image, and the content then goes out with text, link and title only.
    if (imageSource) {
        pf::Id image = imageSource->objectForKey(kVDSShareSourceImage);
        // Null when the dictionary has no thumbnail, in which case the image is added with a null
        // one.
        auto thumb = pf::as<pf::UIImage>(imageSource->objectForKey(kVDSShareThumbImage));
        // At most one branch runs. An image object that is neither data, a string nor a UIImage
        // matches none of them, and its thumbnail is then left out too.
        if (auto data = pf::as<pf::Data>(image)) {
            content->addImageWithThumbImageImageData(thumb, data);
        } else if (auto text = pf::as<pf::String>(image)) {
            content->addImageWithThumbImageImageUrl(thumb, text->utf8());
        } else if (auto picture = pf::as<pf::UIImage>(image)) {
            content->addImageWithThumbImageImageSource(thumb, picture);
        }
    }
    // The type is set only when asked for; otherwise the content keeps the default it was created
    // with.
    if (isShareImageToApp) {
        content->setShareToAPPContentType(1);
    }
    content->addLocationInfo(locationInfo);
    return content;
}

// Opens the record for one share. The record is kept in mAction, where the reply handler finds it,
// and is not given to the statistics manager until a successful reply completes it. A second call
// replaces the record held before.
void NimbraShareImpl::startRecord(const char* actionName, std::string requestParam) {
    mAction = ApiBehavior::create();
    mAction->setActionName(std::string(actionName));
    mAction->setTimestamp(ApiBehavior::now());
    mAction->setRequestParam(std::move(requestParam));
}

// Builds the handler that all four share methods give the facade. The road selects the record's
// wording and the delegate method, while platformText and url are copies of the request's values,
// since the caller's references may be gone when the reply comes.
VDSocialResult NimbraShareImpl::replyBlock(Road road, std::optional<std::string> platformText,
                                           std::optional<std::string> url) {
    // Weak, so that a share left open does not keep the adapter alive. shared_from_this requires
    // that the adapter was made through a shared_ptr, as initWithApiKey does.
    std::weak_ptr<NimbraShareImpl> weak = shared_from_this();
    return [weak, road, platformText, url](int status, const std::optional<std::string>& platform,
                                           const pf::Id& response, const std::shared_ptr<pf::Error>& error) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // Looked up at reply time, so the delegate set by then gets the answer. The statistics
        // below do not depend on it.
        auto delegate = self->mDelegate.lock();
        if (status == 0) {
            // Only a successful share reaches the statistics; after a cancel or an error the
            // record stays in mAction until the next share replaces it.
            if (auto action = self->mAction) {
                std::string apiKey = orNull(self->mApiKey);
                std::string link = orNull(url);
                std::string text;
                switch (road) {
                case Road::Single:
                    // Single and multi name the platforms from the request. For a multi share of
                    // "a" and "b", platformText is "a b", the same text as in the request record.
                    text = "single share response with platform " + orNull(platformText) + ", client id " + apiKey +
                           ", url:" + link;
                    break;
                case Road::Multi:
                    text = "multi share response with platform " + orNull(platformText) + ", client id " + apiKey +
                           ", url:" + link;
                    break;
                case Road::Menu:
                    // The menu's request names no platform, because the user picks one later, so
                    // the text uses the platform that came with the reply.
                    text = "show share menu response with platform " + orNull(platform) + ", client id " + apiKey +
                           ", url:" + link;
                    break;
                case Road::EditView:
                    // The edit view also reports the reply's platform, although its request named
                    // one, so the two texts can differ.
                    text = "show edit view response with platform " + orNull(platform) + ", client id " + apiKey +
                           ", url:" + link;
                    break;
                }
                // The response text and time are filled in before the record is handed over, so
                // the manager receives a complete one.
                action->setResponseParam(text);
                action->setResTimestamp(ApiBehavior::now());
                VUzudStatisticsManager::addAction(action);
            }
            if (delegate) {
                // Only the single road drops the response; the menu and the edit view answer
                // through the multi method like a batch.
                if (road == Road::Single) {
                    delegate->onSingleShareComplete();
                } else {
                    delegate->onMultiShareCompleteWithRespones(response);
                }
            }
        } else if (status == 2) {
            // A status of 2 means the user cancelled, and it is kept apart from errors so that the
            // delegate does not get a failure code for it.
            if (delegate) {
                delegate->onCancel();
            }
        } else if (delegate) {
            // All other statuses are failures. Without an error object the delegate gets -1 and
            // "share failed", the same pair that NimbraShare uses for a refused call.
            delegate->onErrorCode(error ? static_cast<int>(error->code()) : -1,
                                  error ? error->localizedDescription() : "share failed");
        }
    };
}

void NimbraShareImpl::shareWithPlatform(const std::optional<std::string>& platform,
                                        const std::optional<std::string>& url,
                                        const std::optional<std::string>& description,
                                        const std::optional<std::string>& title, bool isShareImageToApp,
                                        const std::shared_ptr<const pf::Dictionary>& imageSource,
                                        const std::optional<VDSocialLocation>& locationInfo,
                                        int supportedInterfaceOrientations, bool isStatusBarHidden) {
    // Returns without a callback or a record. Passing this check is what makes the dereference of
    // the platform below valid.
    if (!mDelegate.lock() || !platform || platform->empty()) {
        return;
    }
    auto content = makeContent(url, description, title, isShareImageToApp, imageSource, locationInfo);
    // The request text is built from the arguments as given, so a share without a link is recorded
    // with "url:(null)".
    startRecord(kSingleShareAction, "single share request with platform " + *platform + ", client id " +
                                        orNull(mApiKey) + ", url:" + orNull(url));
    VDSocialShareSDK_mbaas::shareWithShareType(platform, content, supportedInterfaceOrientations, isStatusBarHidden,
                                               replyBlock(Road::Single, platform, url));
}

void NimbraShareImpl::shareToCommunitiesWithPlatforms(const std::optional<std::vector<std::string>>& platforms,
                                                      const std::optional<std::string>& url,
                                                      const std::optional<std::string>& description,
                                                      const std::optional<std::string>& title, bool isShareImageToApp,
                                                      const std::shared_ptr<const pf::Dictionary>& imageSource,
                                                      const std::optional<VDSocialLocation>& locationInfo) {
    // An absent list and an empty one are treated alike, so the facade is never called with no
    // platforms.
    if (!mDelegate.lock() || !platforms || platforms->empty()) {
        return;
    }
    auto content = makeContent(url, description, title, isShareImageToApp, imageSource, locationInfo);
    // Joined once and used twice, in the request text here and through replyBlock in the response
    // text, so both name the platforms identically.
    std::string keys = joined(*platforms, " ");
    startRecord(kMultiShareAction, "multi share request with platform " + keys + ", client id " + orNull(mApiKey) +
                                       ", url:" + orNull(url));
    std::vector<pf::Id> objects;
    for (const auto& key : *platforms) {
        // The facade takes an array of platform objects, so each key is wrapped as a string
        // object, keeping the caller's order and any duplicates.
        objects.push_back(pf::str(key));
    }
    VDSocialShareSDK_mbaas::shareToCommunitiesWithShareTypes(pf::Array::create(std::move(objects)), content,
                                                             replyBlock(Road::Multi, keys, url));
}

void NimbraShareImpl::showShareMenuWithUrl(const std::optional<std::string>& url,
                                           const std::optional<std::string>& description,
                                           const std::optional<std::string>& title, bool isShareImageToApp,
                                           const std::shared_ptr<const pf::Dictionary>& imageSource,
                                           const std::optional<VDSocialLocation>& locationInfo,
                                           const std::shared_ptr<pf::UIView>& targetViewForPad,
                                           const std::optional<std::vector<std::string>>& displayPlatforms,
                                           int supportedInterfaceOrientations, bool isStatusBarHidden) {
    // Only the delegate is required. An absent displayPlatforms list is not refused but passed on
    // to the facade.
    if (!mDelegate.lock()) {
        return;
    }
    auto content = makeContent(url, description, title, isShareImageToApp, imageSource, locationInfo);
    startRecord(kShareMenuAction, "show share menu request with client id " + orNull(mApiKey) + ", url:" + orNull(url));
    // No platform text is given to the handler, since the menu road does not read it.
    VDSocialShareSDK_mbaas::showShareMenuWithShareContent(content, displayPlatforms, supportedInterfaceOrientations,
                                                          isStatusBarHidden, targetViewForPad,
                                                          replyBlock(Road::Menu, std::nullopt, url));
}

void NimbraShareImpl::showEditViewWithPlatform(const std::optional<std::string>& platform,
                                               const std::optional<std::string>& url,
                                               const std::optional<std::string>& description,
                                               const std::optional<std::string>& title, bool isShareImageToApp,
                                               const std::shared_ptr<const pf::Dictionary>& imageSource,
                                               const std::optional<VDSocialLocation>& locationInfo,
                                               int supportedInterfaceOrientations, bool isStatusBarHidden) {
    // The same conditions as for a single share: no delegate or no platform means that no view is
    // shown and no record is opened.
    if (!mDelegate.lock() || !platform || platform->empty()) {
        return;
    }
    auto content = makeContent(url, description, title, isShareImageToApp, imageSource, locationInfo);
    startRecord(kEditViewAction, "show edit view request with platform " + *platform + ", client id " +
                                     orNull(mApiKey) + ", url:" + orNull(url));
    // The platform is passed to replyBlock as well, but the edit view road takes the name in its
    // response text from the reply.
    VDSocialShareSDK_mbaas::showEditViewWithShareType(platform, content, supportedInterfaceOrientations,
                                                      isStatusBarHidden, replyBlock(Road::EditView, platform, url));
}
