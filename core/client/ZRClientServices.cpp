/*
 * Keeps one process-wide slot per service and hands out what was registered there. A setter moves
 * its argument into the slot, the matching getter reads it back, and reset() empties all slots.
 * For five services an empty slot is simply passed on, so the caller has to check for null.
 * network() and makeClientUser() instead fall back to a built-in form, which is chosen anew at
 * each call.
 */
#include "core/client/ZRClientServices.h"

#include "core/client/ZRClientUserRecord.h"
#include "core/client/ZRNetworkCenterLink.h"
#include "core/services/ZRServiceSlot.h"


namespace {

struct Registry {
    ZRServiceSlot<std::shared_ptr<ZRCloudSDKInterface>> cloud;
    ZRServiceSlot<std::shared_ptr<ZRDeviceTokenBindingInterface>> deviceToken;
    ZRServiceSlot<std::shared_ptr<ZRVideoTransferManagerInterface>> transfers;
    ZRServiceSlot<std::shared_ptr<ZRMessageDatabaseInterface>> messages;
    ZRServiceSlot<std::shared_ptr<ZRListModelFactoryInterface>> listModels;
    ZRServiceSlot<std::shared_ptr<ZRClientNetworkInterface>> network;
    ZRServiceSlot<ZRClientServices::UserFactory> userFactory;
};

Registry& registry() {
    // Allocated once and not deleted, so the slots stay usable by code that still runs while
    // static objects are being destroyed at exit.
    static Registry* r = new Registry;
    return *r;
}

} // namespace

std::shared_ptr<ZRCloudSDKInterface> ZRClientServices::cloudSDK() {
    return registry().cloud.get();
}
void ZRClientServices::setCloudSDK(std::shared_ptr<ZRCloudSDKInterface> sdk) {
    registry().cloud.set(std::move(sdk));
}

std::shared_ptr<ZRDeviceTokenBindingInterface> ZRClientServices::deviceTokenBinding() {
    return registry().deviceToken.get();
}
void ZRClientServices::setDeviceTokenBinding(std::shared_ptr<ZRDeviceTokenBindingInterface> binding) {
    registry().deviceToken.set(std::move(binding));
}

std::shared_ptr<ZRVideoTransferManagerInterface> ZRClientServices::videoTransferManager() {
    return registry().transfers.get();
}
void ZRClientServices::setVideoTransferManager(std::shared_ptr<ZRVideoTransferManagerInterface> manager) {
    registry().transfers.set(std::move(manager));
}

std::shared_ptr<ZRMessageDatabaseInterface> ZRClientServices::messageDatabase() {
    return registry().messages.get();
}
void ZRClientServices::setMessageDatabase(std::shared_ptr<ZRMessageDatabaseInterface> database) {
    registry().messages.set(std::move(database));
}

std::shared_ptr<ZRListModelFactoryInterface> ZRClientServices::listModelFactory() {
    return registry().listModels.get();
}
void ZRClientServices::setListModelFactory(std::shared_ptr<ZRListModelFactoryInterface> factory) {
    registry().listModels.set(std::move(factory));
}

std::shared_ptr<ZRClientNetworkInterface> ZRClientServices::network() {
    if (auto network = registry().network.get()) return network;
    // Made at the first call that finds the slot empty, then shared by later ones. It lives
    // outside the registry, so reset() leaves it alone and callers get the same link again
    // afterwards.
    static const std::shared_ptr<ZRClientNetworkInterface> centre = std::make_shared<ZRNetworkCenterLink>();
    return centre;
}
void ZRClientServices::setNetwork(std::shared_ptr<ZRClientNetworkInterface> network) {
    registry().network.set(std::move(network));
}

std::shared_ptr<ZRClientUserInterface> ZRClientServices::makeClientUser(const std::shared_ptr<pf::Dictionary>& dict) {
    // The local copy of the factory stays valid for the whole call, even if another one is
    // registered meanwhile.
    if (auto factory = registry().userFactory.get()) return factory(dict);
    return ZRClientUserRecord::create(dict);
}
void ZRClientServices::setUserFactory(UserFactory factory) {
    registry().userFactory.set(std::move(factory));
}

void ZRClientServices::reset() {
    // The slots are emptied one after another, not as a single step.
    Registry& r = registry();
    r.cloud.reset();
    r.deviceToken.reset();
    r.transfers.reset();
    r.messages.reset();
    r.listModels.reset();
    r.network.reset();
    r.userFactory.reset();
}
