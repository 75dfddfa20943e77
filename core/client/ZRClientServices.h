#pragma once

#include <functional>
#include <memory>

namespace pf {
class Dictionary;
}
class ZRClientNetworkInterface;
class ZRClientUserInterface;
class ZRCloudSDKInterface;
class ZRDeviceTokenBindingInterface;
class ZRListModelFactoryInterface;
class ZRMessageDatabaseInterface;
class ZRVideoTransferManagerInterface;

// The services the client hub calls in the parts of the app above it. The app registers the implementations at
// start-up, before the hub is first used; tests register fakes. A service that nobody registered is skipped, except
// the two that have a built-in form: the network (the network centre) and the user record. Safe from any thread.
class ZRClientServices {
public:
    using UserFactory = std::function<std::shared_ptr<ZRClientUserInterface>(const std::shared_ptr<pf::Dictionary>&)>;

    static std::shared_ptr<ZRCloudSDKInterface> cloudSDK();
    static void setCloudSDK(std::shared_ptr<ZRCloudSDKInterface> sdk);

    static std::shared_ptr<ZRDeviceTokenBindingInterface> deviceTokenBinding();
    static void setDeviceTokenBinding(std::shared_ptr<ZRDeviceTokenBindingInterface> binding);

    static std::shared_ptr<ZRVideoTransferManagerInterface> videoTransferManager();
    static void setVideoTransferManager(std::shared_ptr<ZRVideoTransferManagerInterface> manager);

    static std::shared_ptr<ZRMessageDatabaseInterface> messageDatabase();
    static void setMessageDatabase(std::shared_ptr<ZRMessageDatabaseInterface> database);

    static std::shared_ptr<ZRListModelFactoryInterface> listModelFactory();
    static void setListModelFactory(std::shared_ptr<ZRListModelFactoryInterface> factory);

    // The network centre unless something else was set.
    static std::shared_ptr<ZRClientNetworkInterface> network();
    static void setNetwork(std::shared_ptr<ZRClientNetworkInterface> network);

    // Makes the signed-in user from a dictionary; a ZRClientUserRecord unless another factory was set.
    static std::shared_ptr<ZRClientUserInterface> makeClientUser(const std::shared_ptr<pf::Dictionary>& dict);
    static void setUserFactory(UserFactory factory);

    // Forgets every registration (tests).
    static void reset();
};
