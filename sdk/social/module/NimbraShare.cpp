/*
 * Runs the app's shares through one process-wide module that owns a NimbraShareImpl and acts as
 * its delegate. Each share call passes the same gate, stores its listeners, unpacks the content
 * and hands it to the adapter. The adapter later calls one of the four delegate methods, which
 * empties all the listener slots and then calls the one listener that fits. The slots are shared
 * by all share calls, so a new call overwrites the listeners of one still waiting. initWithApiKey
 * has to run before anything that uses the adapter, and newInstanceWithApiKey sees to that.
 */
#include "sdk/social/module/NimbraShare.h"

#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/cloud/core/CommonUtilitits.h"
#include "sdk/social/share/VDSocialShareContent.h"

#include <mutex>

namespace {
// Guards the making, handing out and resetting of gShared only; calls on the module itself take no
// lock.
std::mutex gMutex;
std::shared_ptr<NimbraShare> gShared;

// Lets the class registry hold a factory object in place of a class. It keeps no state, and each
// request for an instance returns the same shared module.
class NimbraShareClass : public IModule {
public:
    std::shared_ptr<NimbraModule> newInstanceWithApiKey(const std::optional<std::string>& apiKey) override {
        return NimbraShare::newInstanceWithApiKey(apiKey);
    }
};

// Turns null content into an object with empty fields, so a share without content still goes to
// the adapter. The result is a reference into the caller's object or the static one, so it must
// not outlive the content pointer.
const NimbraShareContent& orEmpty(const std::shared_ptr<NimbraShareContent>& content) {
    static const NimbraShareContent empty;
    return content ? *content : empty;
}
} // namespace

std::shared_ptr<NimbraShare> NimbraShare::newInstanceWithApiKey(const std::optional<std::string>& apiKey) {
    // The check and the creation sit under one lock, so two simultaneous first calls cannot make
    // two modules.
    std::lock_guard lock(gMutex);
    if (!gShared) {
        gShared = std::make_shared<NimbraShare>();
        // Initialisation is a separate step after make_shared because it calls shared_from_this,
        // which throws until a shared_ptr owns the object.
        gShared->initWithApiKey(apiKey);
    }
    return gShared;
}

void NimbraShare::registerModuleClass() {
    pf::ClassRegistry::registerClass(kClassName, std::make_shared<NimbraShareClass>());
}

void NimbraShare::resetSharedInstance() {
    std::lock_guard lock(gMutex);
    // Drops only this reference. Holders of the old module keep it alive, and the next
    // newInstanceWithApiKey makes a new one with its own key.
    gShared.reset();
}

void NimbraShare::initWithApiKey(const std::optional<std::string>& apiKey) {
    // Each call replaces the adapter. The reply handlers of the old one hold it weakly, so a share
    // still pending there goes unanswered unless something else keeps that adapter alive.
    mShare = NimbraShareImpl::initWithApiKey(apiKey);
    // The adapter locks its delegate before use, so it points back weakly and the module and its
    // adapter do not keep each other alive. Without this step the adapter's share methods would
    // return at once.
    mShare->setDelegate(std::static_pointer_cast<NimbraShareDelegate>(shared_from_this()));
}

void NimbraShare::setApiKey(const std::optional<std::string>& apiKey) {
    initWithApiKey(apiKey);
}

void NimbraShare::setSupportPlatforms(const std::optional<std::vector<std::string>>& platforms) {
    mShare->setSupportPlatforms(platforms);
}

void NimbraShare::registerQQAppId(const std::optional<std::string>& appId, bool enableSSO) {
    mShare->registerQQAppId(appId, enableSSO);
}

void NimbraShare::registerSinaweiboAppId(const std::optional<std::string>& appKey) {
    mShare->registerSinaweiboAppId(appKey);
}

void NimbraShare::registerWeixinAppId(const std::optional<std::string>& appId) {
    mShare->registerWeixinAppId(appId);
}

bool NimbraShare::admits(const CancelListener& onCancel, const FailureListener& onFailure, bool hasResult) {
    if (CommonUtilitits::isNetworkConnectionAvailable() && onCancel && onFailure && hasResult) {
        return true;
    }
    // One code and message cover every reason for refusal: offline with all listeners set gives -1
    // and "share failed", and so does a missing cancel listener when online. With no failure
    // listener the refusal is silent.
    if (onFailure) {
        onFailure(-1, kRefusedMessage);
    }
    return false;
}

std::shared_ptr<const pf::Dictionary> NimbraShare::imageSourceOf(const NimbraShareContent& content) {
    // A thumbnail without an image is dropped, since the null result tells the adapter that there
    // is no image at all.
    if (!content.imageObj) {
        return nullptr;
    }
    auto source = pf::mutableDict({{kVDSShareSourceImage, content.imageObj}});
    if (content.thumbImage) {
        // The cast removes const so that the thumbnail can be stored as a dictionary value;
        // nothing here modifies the image.
        source->setObject(std::const_pointer_cast<pf::UIImage>(content.thumbImage), kVDSShareThumbImage);
    }
    return source;
}

void NimbraShare::shareWithPlatform(const std::optional<std::string>& platform,
                                    const std::shared_ptr<NimbraShareContent>& content,
                                    int supportedInterfaceOrientations, bool isStatusBarHidden, CancelListener onCancel,
                                    FailureListener onFailure, SingleResultListener onResult) {
    // A refused call returns before the slots are touched, so it leaves the listeners of a share
    // in progress in place.
    if (!admits(onCancel, onFailure, static_cast<bool>(onResult))) {
        return;
    }
    // Listeners are stored before the adapter is called, so that an answer arriving during the
    // call would find them.
    onSingleShareResultCallback = std::move(onResult);
    onFailureCallback = std::move(onFailure);
    onCancelCallback = std::move(onCancel);
    const auto& c = orEmpty(content);
    mShare->shareWithPlatform(platform, c.url, c.description, c.title, c.isShareImageToApp, imageSourceOf(c),
                              c.locationInfo, supportedInterfaceOrientations, isStatusBarHidden);
}

void NimbraShare::shareToCommunitiesWithPlatforms(const std::optional<std::vector<std::string>>& platforms,
                                                  const std::shared_ptr<NimbraShareContent>& content,
                                                  CancelListener onCancel, FailureListener onFailure,
                                                  MultiResultListener onResult) {
    if (!admits(onCancel, onFailure, static_cast<bool>(onResult))) {
        return;
    }
    // This call, the menu and the edit view share the multi-result slot, because the adapter
    // answers all three through onMultiShareCompleteWithRespones.
    onMultiShareResultCallback = std::move(onResult);
    onFailureCallback = std::move(onFailure);
    onCancelCallback = std::move(onCancel);
    const auto& c = orEmpty(content);
    mShare->shareToCommunitiesWithPlatforms(platforms, c.url, c.description, c.title, c.isShareImageToApp,
                                            imageSourceOf(c), c.locationInfo);
}

void NimbraShare::showShareMenuWithShareContent(const std::shared_ptr<NimbraShareContent>& content,
                                                const std::optional<std::vector<std::string>>& displayPlatforms,
                                                int supportedInterfaceOrientations, bool isStatusBarHidden,
                                                const std::shared_ptr<pf::UIView>& targetViewForPad,
                                                CancelListener onCancel, FailureListener onFailure,
                                                MultiResultListener onResult) {
    // A refused call shows no menu; the failure listener runs before this method returns.
    if (!admits(onCancel, onFailure, static_cast<bool>(onResult))) {
        return;
    }
    onMultiShareResultCallback = std::move(onResult);
    onFailureCallback = std::move(onFailure);
    onCancelCallback = std::move(onCancel);
    const auto& c = orEmpty(content);
    mShare->showShareMenuWithUrl(c.url, c.description, c.title, c.isShareImageToApp, imageSourceOf(c), c.locationInfo,
                                 targetViewForPad, displayPlatforms, supportedInterfaceOrientations, isStatusBarHidden);
}

void NimbraShare::showEditViewWithPlatform(const std::optional<std::string>& platform,
                                           const std::shared_ptr<NimbraShareContent>& content,
                                           int supportedInterfaceOrientations, bool isStatusBarHidden,
                                           CancelListener onCancel, FailureListener onFailure,
                                           MultiResultListener onResult) {
    if (!admits(onCancel, onFailure, static_cast<bool>(onResult))) {
        return;
    }
    // The edit view takes a single platform yet fills the multi-result slot, because its answer
    // carries a response object.
    onMultiShareResultCallback = std::move(onResult);
    onFailureCallback = std::move(onFailure);
    onCancelCallback = std::move(onCancel);
    const auto& c = orEmpty(content);
    mShare->showEditViewWithPlatform(platform, c.url, c.description, c.title, c.isShareImageToApp, imageSourceOf(c),
                                     c.locationInfo, supportedInterfaceOrientations, isStatusBarHidden);
}

bool NimbraShare::handleOpenURL(const std::string& url) {
    return mShare->handleOpenURL(url);
}

void NimbraShare::setShareMenuStyle(int style) {
    mShare->setShareMenuStyle(style);
}

void NimbraShare::setLayerForPadRoundCorner(bool roundCorner) {
    mShare->setLayerForPadRoundCorner(roundCorner);
}

void NimbraShare::setStatusBarStyle(long long style) {
    mShare->setStatusBarStyle(style);
}

void NimbraShare::setHeaderThemeWithBackgroundColor(const std::optional<pf::UIColor>& backgroundColor,
                                                    const std::optional<pf::UIColor>& headerTitleColor,
                                                    const std::shared_ptr<const pf::UIImage>& buttonImage,
                                                    const std::optional<pf::UIColor>& buttonTitleColor,
                                                    const std::shared_ptr<const pf::UIImage>& authPageGoBackImage) {
    mShare->setHeaderThemeWithBackgroundColor(backgroundColor, headerTitleColor, buttonImage, buttonTitleColor,
                                              authPageGoBackImage);
}

void NimbraShare::setDefaultTheme() {
    mShare->setDefaultTheme();
}

void NimbraShare::onSingleShareComplete() {
    // The listener is moved out and the slots are cleared before it runs. A listener may start the
    // next share, and clearing afterwards would wipe the listeners that share had just stored.
    auto listener = std::move(onSingleShareResultCallback);
    cleanCallBacks();
    if (listener) {
        listener();
    }
}

void NimbraShare::onMultiShareCompleteWithRespones(const pf::Id& response) {
    auto listener = std::move(onMultiShareResultCallback);
    cleanCallBacks();
    if (listener) {
        // The response is passed on as it came and may be null or of any kind, so the listener has
        // to check it.
        listener(response);
    }
}

void NimbraShare::onCancel() {
    auto listener = std::move(onCancelCallback);
    // Cancelling also drops the result and failure listeners, so a late second answer finds
    // nothing to call.
    cleanCallBacks();
    if (listener) {
        listener();
    }
}

void NimbraShare::onErrorCode(int code, const std::string& errorMessage) {
    auto listener = std::move(onFailureCallback);
    cleanCallBacks();
    if (listener) {
        listener(code, errorMessage);
    }
}

void NimbraShare::cleanCallBacks() {
    // Every slot is assigned null explicitly, including the one just moved from, because a
    // moved-from std::function is left in an unspecified state.
    onCancelCallback = nullptr;
    onFailureCallback = nullptr;
    onSingleShareResultCallback = nullptr;
    onMultiShareResultCallback = nullptr;
}
