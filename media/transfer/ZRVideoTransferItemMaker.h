#pragma once

#include "core/chat/ZRChatServices.h"

// Makes the chat's transfer items: video transfer items of the public bucket.
class ZRVideoTransferItemMaker : public ZRVideoTransferItemFactory {
public:
    std::shared_ptr<ZRVideoTransferItemInterface> initPublicWithPath(const std::string& path) override;
    std::shared_ptr<ZRVideoTransferItemInterface>
    initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) override;
};
