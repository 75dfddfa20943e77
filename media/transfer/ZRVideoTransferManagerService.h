#pragma once

#include "core/client/ZRVideoTransferManagerInterface.h"

// The transfer manager's class methods as the client hub calls them at user set-up and sign-out.
class ZRVideoTransferManagerService : public ZRVideoTransferManagerInterface {
public:
    void cleanup() override;
    void createSharedManagerWithDirectory(const std::string& directory, std::uint32_t userId) override;
};
