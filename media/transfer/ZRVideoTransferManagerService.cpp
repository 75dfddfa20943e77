/*
 * Forwards creation and cleanup of the shared upload queue to the static functions of
 * ZRVideoTransferManager, which holds all the state itself.
 */
#include "media/transfer/ZRVideoTransferManagerService.h"

#include "media/transfer/ZRVideoTransferManager.h"

void ZRVideoTransferManagerService::cleanup() {
    ZRVideoTransferManager::cleanup();
}

void ZRVideoTransferManagerService::createSharedManagerWithDirectory(const std::string& directory,
                                                                     std::uint32_t userId) {
    ZRVideoTransferManager::createSharedManagerWithDirectory(directory, userId);
}
