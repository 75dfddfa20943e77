/*
 * Finds the client hub through a replaceable provider and narrows its current user to the full
 * record class. The provider is looked up at each call, so setting or resetting it takes effect at
 * once.
 */
#include "core/model/ZRModelServices.h"

#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRServiceSlot.h"

namespace {
ZRServiceSlot<ZRModelServices::ClientProvider>& slot() {
    // Made on first use and not destroyed at exit, so it stays usable during static destruction.
    static auto* s = new ZRServiceSlot<ZRModelServices::ClientProvider>;
    return *s;
}
} // namespace

std::shared_ptr<ZRClient> ZRModelServices::client() {
    // A null hub from the provider is returned as it is, without falling back to the shared one.
    if (auto provider = slot().get()) return provider();
    return ZRClient::sharedClient();
}

void ZRModelServices::setClientProvider(ClientProvider provider) {
    slot().set(std::move(provider));
}

std::shared_ptr<ZRClientUser> ZRModelServices::currentUser() {
    auto hub = client();
    return hub ? std::dynamic_pointer_cast<ZRClientUser>(hub->currentUser()) : nullptr;
}

void ZRModelServices::reset() {
    slot().reset();
}
