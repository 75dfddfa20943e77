#include "core/services/ZRCoreServices.h"

#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRClientHubInterface.h"
#include "core/services/ZRMusicManagerInterface.h"
#include "core/services/ZRServiceSlot.h"
#include "platform/foundation/Paths.h"


namespace {

struct Registry {
    ZRServiceSlot<std::shared_ptr<ZRClientHubInterface>> hub;
    ZRServiceSlot<std::shared_ptr<ZRMusicManagerInterface>> music;
    ZRServiceSlot<std::shared_ptr<ZRAlertInterface>> alert;
    ZRServiceSlot<std::string> libraryPath;
    ZRServiceSlot<std::string> cachesPath;
    ZRServiceSlot<std::optional<std::string>> vendorIdentifier;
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

void ZRCoreServices::reset() {
    Registry& r = registry();
    r.hub.reset();
    r.music.reset();
    r.alert.reset();
    r.libraryPath.reset();
    r.cachesPath.reset();
    r.vendorIdentifier.reset();
}
