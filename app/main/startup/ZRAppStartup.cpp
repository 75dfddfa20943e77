/*
 * Wires the app together in one pass: run() puts adapters and presenters into the static slots of
 * the core, transfer, SDK and shell layers, then registers classes and screens. Those layers later
 * reach the app through the interfaces in the slots. Several adapters hold no state and look up
 * the object they forward to only when they are called.
 */
#include "app/main/startup/ZRAppStartup.h"

#include "app/main/startup/ZRAppScreenFactory.h"
#include "app/main/startup/ZRAlertViewPresenter.h"
#include "app/main/startup/ZRApplicationPushRegistrar.h"
#include "app/main/startup/ZRLazyMusicManager.h"
#include "app/main/startup/ZRNimbraCloudSDK.h"
#include "app/main/startup/ZRNimbraShareAdapter.h"
#include "app/main/startup/ZRShareComponents.h"
#include "app/main/startup/ZRUpdateAlertViewPresenter.h"
#include "app/recording/ZRRecordingScreens.h"
#include "app/shell/UINavigationBar+BackgroundImage.h"
#include "app/shell/UITabBar+ZR.h"
#include "app/shell/ZRShellServices.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRWebImageCacheInterface.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "feed/pages/home/KMFeedPageScreens.h"
#include "http/HTAuthenticationDialog.h"
#include "media/cache/ZRWebImageCacheAdapter.h"
#include "media/transfer/ZRShareInterface.h"
#include "media/transfer/ZRTransferServices.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/analytics/telvan/TVStatUpdateAlert.h"
#include "sdk/qq/Login/ZCAlertViewPresenter.h"
#include "sdk/social/core/VDSocialScreens.h"
#include "sdk/social/module/NimbraAuthorization.h"
#include "sdk/social/module/NimbraShare.h"
#include "sdk/social/qq/VDSocialQQAdapter.h"
#include "sdk/social/share/VDSocialShareSDK_mbaas.h"
#include "widgets/controls/HTAuthenticationDialogViewPresenter.h"
#include "widgets/text/UIRichText.h"

void ZRAppStartup::run() {
    pf::TextMeasurer::setShared(pf::PangoTextMeasurer::create());

    // The client core's slots the client hub leaves to the app.
    ZRCoreServices::setCloudSDK(std::make_shared<ZRNimbraCloudSDK>());
    ZRCoreServices::setAlertPresenter(std::make_shared<ZRAlertViewPresenter>());
    // The lambda runs at each lookup, not here. The size is read only from an image that was
    // found; an unknown name gives an empty ZRPicture.
    ZRCoreServices::setNamedImageProvider([](const std::string& name) {
        auto image = pf::UIImage::imageNamed(name);
        return image ? ZRPicture{image, image->size()} : ZRPicture{};
    });
    ZRWebImageCacheAdapter::registerService();
    // Only the thin wrapper is made here; the shared music manager is first asked for when a music
    // list is handed over.
    ZRCoreServices::setMusicManager(std::make_shared<ZRLazyMusicManager>());
    ZRTransferServices::registerServices();
    registerRichTextLayout();
    // The registrar asks for the shared application only when a registration is made, so
    // installing it here does not touch the application.
    ZRUserDefaultsManager::setRemoteNotificationRegistrar(std::make_shared<ZRApplicationPushRegistrar>());

    // The HTTP client's login form and the SDKs' alerts.
    HTAuthenticationDialogViewPresenter::install();
    TVStatUpdateAlertPresenter::setShared(std::make_shared<ZRUpdateAlertViewPresenter>());
    ZCAlertPresenter::setShared(std::make_shared<ZCAlertViewPresenter>());

    // The social kit: its modules, its share back end, the QQ kit's classes, its screens; the media pipeline shares
    // through it.
    NimbraAuthorization::registerModuleClass();
    NimbraShare::registerModuleClass();
    VDSocialShareSDK_mbaas::registerClass();
    VDSocialQQAdapter::registerClasses();
    ZRShareComponents::registerClasses();
    VDSocialScreens::registerClasses();
    // Making the adapter does not ask the SDK for its share module; each share request does that,
    // and reports a failure if it gets none of the NimbraShare type.
    ZRShareInterface::setShared(std::make_shared<ZRNimbraShareAdapter>());

    // The screens of the subsystems above the shell, and the bar categories.
    ZRShellServices::setScreenFactory(std::make_shared<ZRAppScreenFactory>());
    KMFeedScreens::setShared(std::make_shared<KMFeedPageScreens>());
    ZRRecordingScreens::registerShared();
    UINavigationBar_BackgroundImage::install();
    UITabBar_ZR::install();
}
