#pragma once

// What the client hub needs of the video transfer manager. Called on the main thread.
class ZRVideoTransferManagerInterface {
public:
    virtual ~ZRVideoTransferManagerInterface() = default;

    // Saves the signed-in user's upload queue and releases the shared manager, so the next user gets a fresh one.
    virtual void cleanup() = 0;
};
