#pragma once

#include <functional>
#include <memory>

class ZRClient;
class ZRClientUser;

// How records reach the client hub: its signed-in user and its save. The shared hub unless a test sets another.
// Main thread only.
class ZRModelServices {
public:
    using ClientProvider = std::function<std::shared_ptr<ZRClient>()>;
    static std::shared_ptr<ZRClient> client();
    static void setClientProvider(ClientProvider provider);
    // The hub's current user as a full user record; null when nobody is signed in.
    static std::shared_ptr<ZRClientUser> currentUser();
    // Forgets the provider (tests).
    static void reset();
};
