#include "core/services/ZRCoreServices.h"

#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRClientHubInterface.h"
#include "core/services/ZRMusicManagerInterface.h"
#include "core/services/ZRPlainRichText.h"
#include "core/services/ZRRichTextInterface.h"
#include "core/services/ZRServiceSlot.h"
#include "core/services/ZRWebImageCacheInterface.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/base/UIStringDrawing.h"

namespace {

struct Registry {
    ZRServiceSlot<std::shared_ptr<ZRClientHubInterface>> hub;
    ZRServiceSlot<std::shared_ptr<ZRMusicManagerInterface>> music;
    ZRServiceSlot<std::shared_ptr<ZRAlertInterface>> alert;
    ZRServiceSlot<std::string> libraryPath;
    ZRServiceSlot<std::string> cachesPath;
    ZRServiceSlot<std::optional<std::string>> vendorIdentifier;
    ZRServiceSlot<std::optional<float>> screenScale;
    ZRServiceSlot<std::optional<pf::CGRect>> screenBounds;
    ZRServiceSlot<std::optional<float>> threeLineHeight;
    ZRServiceSlot<ZRCoreServices::RichTextFactory> richText;
    ZRServiceSlot<std::shared_ptr<ZRWebImageCacheInterface>> webImageCache;
    ZRServiceSlot<ZRCoreServices::NamedImageProvider> namedImages;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

} // namespace

std::shared_ptr<ZRClientHubInterface> ZRCoreServices::clientHub() {
    return registry().hub.get();
}
void ZRCoreServices::setClientHub(std::shared_ptr<ZRClientHubInterface> hub) {
    registry().hub.set(std::move(hub));
}

std::shared_ptr<ZRMusicManagerInterface> ZRCoreServices::musicManager() {
    return registry().music.get();
}
void ZRCoreServices::setMusicManager(std::shared_ptr<ZRMusicManagerInterface> manager) {
    registry().music.set(std::move(manager));
}

std::shared_ptr<ZRAlertInterface> ZRCoreServices::alertPresenter() {
    return registry().alert.get();
}
void ZRCoreServices::setAlertPresenter(std::shared_ptr<ZRAlertInterface> presenter) {
    registry().alert.set(std::move(presenter));
}

std::string ZRCoreServices::libraryPath() {
    std::string path = registry().libraryPath.get();
    return path.empty() ? pf::Paths::libraryDirectory() : path;
}
void ZRCoreServices::setLibraryPath(std::string path) {
    registry().libraryPath.set(std::move(path));
}

std::string ZRCoreServices::cachesPath() {
    std::string path = registry().cachesPath.get();
    return path.empty() ? pf::Paths::cachesDirectory() : path;
}
void ZRCoreServices::setCachesPath(std::string path) {
    registry().cachesPath.set(std::move(path));
}

std::optional<std::string> ZRCoreServices::vendorIdentifier() {
    return registry().vendorIdentifier.get();
}
void ZRCoreServices::setVendorIdentifier(std::optional<std::string> identifier) {
    registry().vendorIdentifier.set(std::move(identifier));
}

float ZRCoreServices::screenScale() {
    return registry().screenScale.get().value_or(2.0f);
}
void ZRCoreServices::setScreenScale(float scale) {
    registry().screenScale.set(scale);
}

pf::CGRect ZRCoreServices::screenBounds() {
    return registry().screenBounds.get().value_or(pf::CGRect{{0, 0}, {320, 568}});
}
void ZRCoreServices::setScreenBounds(pf::CGRect bounds) {
    registry().screenBounds.set(bounds);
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
    if (auto height = registry().threeLineHeight.get()) return *height;
    return 3.0f * (pf::UIStringDrawing::sizeWithFont("i", systemFont13()).height + 1.0f);
}
void ZRCoreServices::setThreeLineHeight(std::optional<float> height) {
    registry().threeLineHeight.set(height);
}

std::shared_ptr<ZRRichTextInterface> ZRCoreServices::makeRichText(const std::string& text) {
    if (auto factory = registry().richText.get())
        if (auto richText = factory(text)) return richText;
    return ZRPlainRichText::initWithText(text);
}
void ZRCoreServices::setRichTextFactory(RichTextFactory factory) {
    registry().richText.set(std::move(factory));
}

std::shared_ptr<ZRWebImageCacheInterface> ZRCoreServices::webImageCache() {
    return registry().webImageCache.get();
}
void ZRCoreServices::setWebImageCache(std::shared_ptr<ZRWebImageCacheInterface> cache) {
    registry().webImageCache.set(std::move(cache));
}

ZRPicture ZRCoreServices::imageNamed(const std::string& name) {
    if (auto provider = registry().namedImages.get()) return provider(name);
    return ZRPicture{};
}
void ZRCoreServices::setNamedImageProvider(NamedImageProvider provider) {
    registry().namedImages.set(std::move(provider));
}

void ZRCoreServices::reset() {
    Registry& r = registry();
    r.screenScale.reset();
    r.screenBounds.reset();
    r.threeLineHeight.reset();
    r.richText.reset();
    r.webImageCache.reset();
    r.namedImages.reset();
    r.hub.reset();
    r.music.reset();
    r.alert.reset();
    r.libraryPath.reset();
    r.cachesPath.reset();
    r.vendorIdentifier.reset();
}
