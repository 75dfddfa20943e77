/*
 * Gives the client core a new transfer manager, item factory and picture codec; a repeated call
 * creates new objects and passes them on in the same way.
 */
#include "media/transfer/ZRTransferServices.h"

#include "core/services/ZRCoreServices.h"
#include "media/transfer/ZRPNGPictureCodec.h"
#include "media/transfer/ZRVideoTransferItemMaker.h"
#include "media/transfer/ZRVideoTransferManagerService.h"

void ZRTransferServices::registerServices() {
    ZRCoreServices::setVideoTransferManager(std::make_shared<ZRVideoTransferManagerService>());
    ZRCoreServices::setTransferItemFactory(std::make_shared<ZRVideoTransferItemMaker>());
    ZRCoreServices::setPictureCodec(std::make_shared<ZRPNGPictureCodec>());
}
