#pragma once

// The media pipeline's transfers as the client core reaches them: the app's start-up registers the transfer
// manager, the chat's item factory and the picture codec with ZRCoreServices.
class ZRTransferServices {
public:
    static void registerServices();
};
