/*
 * Hands out video transfer items behind the factory interface, passing the path or the stored
 * dictionary on unchanged; a null result passes through as well.
 */
#include "media/transfer/ZRVideoTransferItemMaker.h"

#include "media/transfer/ZRVideoTransferItem.h"

std::shared_ptr<ZRVideoTransferItemInterface> ZRVideoTransferItemMaker::initPublicWithPath(const std::string& path) {
    return ZRVideoTransferItem::initPublicWithPath(path);
}

std::shared_ptr<ZRVideoTransferItemInterface>
ZRVideoTransferItemMaker::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) {
    return ZRVideoTransferItem::initWithDictionary(dictionary);
}
