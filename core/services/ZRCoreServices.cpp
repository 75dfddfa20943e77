#include "core/services/ZRCoreServices.h"

#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRClientHubInterface.h"
#include "core/services/ZRMusicManagerInterface.h"
#include "platform/foundation/Paths.h"

#include <mutex>

namespace {

struct Registry {
    std::mutex lock;
    std::shared_ptr<ZRClientHubInterface> hub;
    std::shared_ptr<ZRMusicManagerInterface> music;
    std::shared_ptr<ZRAlertInterface> alert;
    std::string libraryPath;
    std::string cachesPath;
    std::optional<std::string> vendorIdentifier;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

template <class T> T read(T Registry::*field) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.*field;
}

template <class T> void write(T Registry::*field, T value) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.*field = std::move(value);
}

} // namespace

std::shared_ptr<ZRClientHubInterface> ZRCoreServices::clientHub() {
    return read(&Registry::hub);
}
void ZRCoreServices::setClientHub(std::shared_ptr<ZRClientHubInterface> hub) {
    write(&Registry::hub, std::move(hub));
}

std::shared_ptr<ZRMusicManagerInterface> ZRCoreServices::musicManager() {
    return read(&Registry::music);
}
void ZRCoreServices::setMusicManager(std::shared_ptr<ZRMusicManagerInterface> manager) {
    write(&Registry::music, std::move(manager));
}

std::shared_ptr<ZRAlertInterface> ZRCoreServices::alertPresenter() {
    return read(&Registry::alert);
}
void ZRCoreServices::setAlertPresenter(std::shared_ptr<ZRAlertInterface> presenter) {
    write(&Registry::alert, std::move(presenter));
}

std::string ZRCoreServices::libraryPath() {
    std::string path = read(&Registry::libraryPath);
    return path.empty() ? pf::Paths::libraryDirectory() : path;
}
void ZRCoreServices::setLibraryPath(std::string path) {
    write(&Registry::libraryPath, std::move(path));
}

std::string ZRCoreServices::cachesPath() {
    std::string path = read(&Registry::cachesPath);
    return path.empty() ? pf::Paths::cachesDirectory() : path;
}
void ZRCoreServices::setCachesPath(std::string path) {
    write(&Registry::cachesPath, std::move(path));
}

std::optional<std::string> ZRCoreServices::vendorIdentifier() {
    return read(&Registry::vendorIdentifier);
}
void ZRCoreServices::setVendorIdentifier(std::optional<std::string> identifier) {
    write(&Registry::vendorIdentifier, std::move(identifier));
}

void ZRCoreServices::reset() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.hub.reset();
    r.music.reset();
    r.alert.reset();
    r.libraryPath.clear();
    r.cachesPath.clear();
    r.vendorIdentifier.reset();
}
