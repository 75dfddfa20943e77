/*
 * Gives the core one place to find services and device values that other parts of the program
 * supply. Setters and getters work on one shared set of slots, so a value set anywhere is seen by
 * later getters. Where a slot is unset, some getters fall back to a default or a platform value,
 * while the service getters return what the slot holds, so callers must test for null. reset()
 * clears the slots again.
 */
#include "core/services/ZRCoreServices.h"

#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRClientHubInterface.h"
#include "core/services/ZRCoreServicesSlots.h"
#include "core/services/ZRMusicManagerInterface.h"
#include "core/services/ZRPlainRichText.h"
#include "core/services/ZRRichTextInterface.h"
#include "core/services/ZRWebImageCacheInterface.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/base/UIStringDrawing.h"

ZRCoreServicesSlots& ZRCoreServicesSlots::shared() {
    // Created on first use and never deleted, so the slots can still be read while other statics
    // are being destroyed.
    static auto* slots = new ZRCoreServicesSlots;
    return *slots;
}

std::shared_ptr<ZRClientHubInterface> ZRCoreServices::clientHub() {
    // Returning a shared pointer lets the caller go on using the hub after another one has been
    // set or the slots have been reset.
    return ZRCoreServicesSlots::shared().hub.get();
}
void ZRCoreServices::setClientHub(std::shared_ptr<ZRClientHubInterface> hub) {
    ZRCoreServicesSlots::shared().hub.set(std::move(hub));
}

std::shared_ptr<ZRMusicManagerInterface> ZRCoreServices::musicManager() {
    return ZRCoreServicesSlots::shared().music.get();
}
void ZRCoreServices::setMusicManager(std::shared_ptr<ZRMusicManagerInterface> manager) {
    ZRCoreServicesSlots::shared().music.set(std::move(manager));
}

std::shared_ptr<ZRAlertInterface> ZRCoreServices::alertPresenter() {
    return ZRCoreServicesSlots::shared().alert.get();
}
void ZRCoreServices::setAlertPresenter(std::shared_ptr<ZRAlertInterface> presenter) {
    ZRCoreServicesSlots::shared().alert.set(std::move(presenter));
}

std::string ZRCoreServices::libraryPath() {
    std::string path = ZRCoreServicesSlots::shared().libraryPath.get();
    // An empty path means that nothing was set, so setting an empty string brings the platform
    // directory back.
    return path.empty() ? pf::Paths::libraryDirectory() : path;
}
void ZRCoreServices::setLibraryPath(std::string path) {
    ZRCoreServicesSlots::shared().libraryPath.set(std::move(path));
}

std::string ZRCoreServices::cachesPath() {
    std::string path = ZRCoreServicesSlots::shared().cachesPath.get();
    // Same rule as for the library path: only a non-empty setting overrides the platform
    // directory.
    return path.empty() ? pf::Paths::cachesDirectory() : path;
}
void ZRCoreServices::setCachesPath(std::string path) {
    ZRCoreServicesSlots::shared().cachesPath.set(std::move(path));
}

std::optional<std::string> ZRCoreServices::vendorIdentifier() {
    return ZRCoreServicesSlots::shared().vendorIdentifier.get();
}
void ZRCoreServices::setVendorIdentifier(std::optional<std::string> identifier) {
    ZRCoreServicesSlots::shared().vendorIdentifier.set(std::move(identifier));
}

float ZRCoreServices::screenScale() {
    // The fallback tests only whether a scale was set, so a scale of 0 would be returned as it is.
    return ZRCoreServicesSlots::shared().screenScale.get().value_or(2.0f);
}
void ZRCoreServices::setScreenScale(float scale) {
    ZRCoreServicesSlots::shared().screenScale.set(scale);
}

pf::CGRect ZRCoreServices::screenBounds() {
    // Until bounds are set, layout code gets a screen of 320 by 568 points at the origin.
    return ZRCoreServicesSlots::shared().screenBounds.get().value_or(pf::CGRect{{0, 0}, {320, 568}});
}
void ZRCoreServices::setScreenBounds(pf::CGRect bounds) {
    ZRCoreServicesSlots::shared().screenBounds.set(bounds);
}

pf::UIFont ZRCoreServices::systemFont13() {
    return pf::UIFont::systemFontOfSize(13);
}
pf::UIFont ZRCoreServices::systemFont14() {
    return pf::UIFont::systemFontOfSize(14);
}
pf::UIFont ZRCoreServices::systemFont16() {
    return pf::UIFont::systemFontOfSize(16);
}

float ZRCoreServices::threeLineHeight() {
    if (auto height = ZRCoreServicesSlots::shared().threeLineHeight.get()) return *height;
    // Three lines, each the measured height of one "i" in the 13-point font plus 1. A measured
    // height of 15 would give 3 * (15 + 1) = 48. This fallback is not stored, so it is measured
    // again on each call until a height is set.
    return 3.0f * (pf::UIStringDrawing::sizeWithFont("i", systemFont13()).height + 1.0f);
}
void ZRCoreServices::setThreeLineHeight(std::optional<float> height) {
    // Passing no value returns to the measured height.
    ZRCoreServicesSlots::shared().threeLineHeight.set(height);
}

std::shared_ptr<ZRRichTextInterface> ZRCoreServices::makeRichText(const std::string& text) {
    // Plain text is used in two cases: when no factory is set, and when the factory returns null
    // for this text. A factory may therefore decline a text without the caller having to handle
    // it.
    if (auto factory = ZRCoreServicesSlots::shared().richText.get())
        if (auto richText = factory(text)) return richText;
    return ZRPlainRichText::initWithText(text);
}
void ZRCoreServices::setRichTextFactory(RichTextFactory factory) {
    ZRCoreServicesSlots::shared().richText.set(std::move(factory));
}

std::shared_ptr<ZRWebImageCacheInterface> ZRCoreServices::webImageCache() {
    return ZRCoreServicesSlots::shared().webImageCache.get();
}
void ZRCoreServices::setWebImageCache(std::shared_ptr<ZRWebImageCacheInterface> cache) {
    ZRCoreServicesSlots::shared().webImageCache.set(std::move(cache));
}

ZRPicture ZRCoreServices::imageNamed(const std::string& name) {
    // The provider's answer is final, even when the picture is empty; the default picture below is
    // only for having no provider.
    if (auto provider = ZRCoreServicesSlots::shared().namedImages.get()) return provider(name);
    return ZRPicture{};
}
void ZRCoreServices::setNamedImageProvider(NamedImageProvider provider) {
    ZRCoreServicesSlots::shared().namedImages.set(std::move(provider));
}

// Puts the slots back to their unset state, so the getters above return null or their fallbacks
// again. It also clears slots that the functions above do not use, such as networkEnvironment and
// transfers. Objects still held by a caller live on, since only the slot's reference is dropped.
// The slots are cleared one after another, so a thread reading meanwhile can see some set and
// others not. A newly added slot needs its own line here, or its value would outlast the reset.
void ZRCoreServices::reset() {
    ZRCoreServicesSlots& r = ZRCoreServicesSlots::shared();
    r.libraryPath.reset();
    r.cachesPath.reset();
    r.vendorIdentifier.reset();
    r.screenScale.reset();
    r.screenBounds.reset();
    r.threeLineHeight.reset();
    r.hub.reset();
    r.music.reset();
    r.alert.reset();
    r.richText.reset();
    r.webImageCache.reset();
    r.namedImages.reset();
    r.networkEnvironment.reset();
    r.cloud.reset();
    r.deviceToken.reset();
    r.transfers.reset();
    r.messages.reset();
    r.listModels.reset();
    r.network.reset();
    r.userFactory.reset();
    r.position.reset();
    r.records.reset();
    r.user.reset();
    r.client.reset();
    r.sound.reset();
    r.transferItems.reset();
    r.pictureCodec.reset();
}
