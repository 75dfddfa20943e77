#pragma once

#include <cstdint>
#include <string>

// What the client hub and the signed-in user need of the video transfer manager. Called on the main thread.
class ZRVideoTransferManagerInterface {
public:
    virtual ~ZRVideoTransferManagerInterface() = default;

    // Saves the signed-in user's upload queue and releases the shared manager, so the next user gets a fresh one.
    virtual void cleanup() = 0;
    // Creates the user's upload queue, kept in the user's client directory, unless one exists already.
    virtual void createSharedManagerWithDirectory(const std::string& /*directory*/, std::uint32_t /*userId*/) {}
};
