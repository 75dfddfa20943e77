// ZRCoreServices: the connection to the app server and the client hub's services.
#include "core/services/ZRCoreServices.h"

#include "core/client/ZRClientUserRecord.h"
#include "core/client/ZRNetworkCenterLink.h"
#include "core/network/NFNetworkEnvironment.h"
#include "core/services/ZRCoreServicesSlots.h"

// Registrations for the server connection and the client hub are read and replaced here, each in
// its own slot of the shared registry. The network environment, the network and the making of the
// signed-in user fall back to a built-in form when their slot is empty; the other getters hand
// back null. Getters copy the value out under the slot's lock and release it before the caller
// uses the service.
std::shared_ptr<NFNetworkEnvironment> ZRCoreServices::networkEnvironment() {
    if (auto environment = ZRCoreServicesSlots::shared().networkEnvironment.get()) return environment;
    // Built once, on the first call that finds no registration, and then shared by later calls;
    // the language makes this initialisation safe when several threads arrive together.
    static const std::shared_ptr<NFNetworkEnvironment> real = std::make_shared<NFNetworkEnvironment>();
    return real;
}
void ZRCoreServices::setNetworkEnvironment(std::shared_ptr<NFNetworkEnvironment> environment) {
    ZRCoreServicesSlots::shared().networkEnvironment.set(std::move(environment));
}

std::shared_ptr<ZRCloudSDKInterface> ZRCoreServices::cloudSDK() {
    return ZRCoreServicesSlots::shared().cloud.get();
}
void ZRCoreServices::setCloudSDK(std::shared_ptr<ZRCloudSDKInterface> sdk) {
    ZRCoreServicesSlots::shared().cloud.set(std::move(sdk));
}

std::shared_ptr<ZRDeviceTokenBindingInterface> ZRCoreServices::deviceTokenBinding() {
    return ZRCoreServicesSlots::shared().deviceToken.get();
}
void ZRCoreServices::setDeviceTokenBinding(std::shared_ptr<ZRDeviceTokenBindingInterface> binding) {
    ZRCoreServicesSlots::shared().deviceToken.set(std::move(binding));
}

std::shared_ptr<ZRVideoTransferManagerInterface> ZRCoreServices::videoTransferManager() {
    return ZRCoreServicesSlots::shared().transfers.get();
}
void ZRCoreServices::setVideoTransferManager(std::shared_ptr<ZRVideoTransferManagerInterface> manager) {
    ZRCoreServicesSlots::shared().transfers.set(std::move(manager));
}

std::shared_ptr<ZRMessageDatabaseInterface> ZRCoreServices::messageDatabase() {
    return ZRCoreServicesSlots::shared().messages.get();
}
void ZRCoreServices::setMessageDatabase(std::shared_ptr<ZRMessageDatabaseInterface> database) {
    ZRCoreServicesSlots::shared().messages.set(std::move(database));
}

std::shared_ptr<ZRListModelFactoryInterface> ZRCoreServices::listModelFactory() {
    return ZRCoreServicesSlots::shared().listModels.get();
}
void ZRCoreServices::setListModelFactory(std::shared_ptr<ZRListModelFactoryInterface> factory) {
    ZRCoreServicesSlots::shared().listModels.set(std::move(factory));
}

std::shared_ptr<ZRClientNetworkInterface> ZRCoreServices::network() {
    // The slot is read once and that same copy is both tested and returned, since a second read
    // could see a registration that another thread had just cleared.
    if (auto network = ZRCoreServicesSlots::shared().network.get()) return network;
    // The link outlives any replacement: after setNetwork(other) and then setNetwork(nullptr),
    // callers get this same object again, not a new one.
    static const std::shared_ptr<ZRClientNetworkInterface> centre = std::make_shared<ZRNetworkCenterLink>();
    return centre;
}
void ZRCoreServices::setNetwork(std::shared_ptr<ZRClientNetworkInterface> network) {
    ZRCoreServicesSlots::shared().network.set(std::move(network));
}

std::shared_ptr<ZRClientUserInterface> ZRCoreServices::makeClientUser(const std::shared_ptr<pf::Dictionary>& dict) {
    // The factory runs on a copy, after the slot's lock is released. It may therefore call back
    // into this slot, which would deadlock on the non-recursive mutex if the lock were still held.
    if (auto factory = ZRCoreServicesSlots::shared().userFactory.get()) return factory(dict);
    return ZRClientUserRecord::create(dict);
}
void ZRCoreServices::setUserFactory(UserFactory factory) {
    ZRCoreServicesSlots::shared().userFactory.set(std::move(factory));
}
