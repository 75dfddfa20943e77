#include "core/client/ZRClientServices.h"

#include "core/client/ZRClientUserRecord.h"
#include "core/client/ZRNetworkCenterLink.h"

#include <mutex>

namespace {

struct Registry {
    std::mutex lock;
    std::shared_ptr<ZRCloudSDKInterface> cloud;
    std::shared_ptr<ZRDeviceTokenBindingInterface> deviceToken;
    std::shared_ptr<ZRVideoTransferManagerInterface> transfers;
    std::shared_ptr<ZRMessageDatabaseInterface> messages;
    std::shared_ptr<ZRListModelFactoryInterface> listModels;
    std::shared_ptr<ZRClientNetworkInterface> network;
    ZRClientServices::UserFactory userFactory;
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

std::shared_ptr<ZRCloudSDKInterface> ZRClientServices::cloudSDK() {
    return read(&Registry::cloud);
}
void ZRClientServices::setCloudSDK(std::shared_ptr<ZRCloudSDKInterface> sdk) {
    write(&Registry::cloud, std::move(sdk));
}

std::shared_ptr<ZRDeviceTokenBindingInterface> ZRClientServices::deviceTokenBinding() {
    return read(&Registry::deviceToken);
}
void ZRClientServices::setDeviceTokenBinding(std::shared_ptr<ZRDeviceTokenBindingInterface> binding) {
    write(&Registry::deviceToken, std::move(binding));
}

std::shared_ptr<ZRVideoTransferManagerInterface> ZRClientServices::videoTransferManager() {
    return read(&Registry::transfers);
}
void ZRClientServices::setVideoTransferManager(std::shared_ptr<ZRVideoTransferManagerInterface> manager) {
    write(&Registry::transfers, std::move(manager));
}

std::shared_ptr<ZRMessageDatabaseInterface> ZRClientServices::messageDatabase() {
    return read(&Registry::messages);
}
void ZRClientServices::setMessageDatabase(std::shared_ptr<ZRMessageDatabaseInterface> database) {
    write(&Registry::messages, std::move(database));
}

std::shared_ptr<ZRListModelFactoryInterface> ZRClientServices::listModelFactory() {
    return read(&Registry::listModels);
}
void ZRClientServices::setListModelFactory(std::shared_ptr<ZRListModelFactoryInterface> factory) {
    write(&Registry::listModels, std::move(factory));
}

std::shared_ptr<ZRClientNetworkInterface> ZRClientServices::network() {
    if (auto network = read(&Registry::network)) return network;
    static const std::shared_ptr<ZRClientNetworkInterface> centre = std::make_shared<ZRNetworkCenterLink>();
    return centre;
}
void ZRClientServices::setNetwork(std::shared_ptr<ZRClientNetworkInterface> network) {
    write(&Registry::network, std::move(network));
}

std::shared_ptr<ZRClientUserInterface> ZRClientServices::makeClientUser(const std::shared_ptr<pf::Dictionary>& dict) {
    if (auto factory = read(&Registry::userFactory)) return factory(dict);
    return ZRClientUserRecord::create(dict);
}
void ZRClientServices::setUserFactory(UserFactory factory) {
    write(&Registry::userFactory, std::move(factory));
}

void ZRClientServices::reset() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.cloud.reset();
    r.deviceToken.reset();
    r.transfers.reset();
    r.messages.reset();
    r.listModels.reset();
    r.network.reset();
    r.userFactory = nullptr;
}
