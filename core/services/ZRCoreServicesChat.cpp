// ZRCoreServices: what the chat needs of the subsystems above the core.
#include "core/services/ZRCoreServices.h"

#include "core/chat/ZRChatServices.h"
#include "core/services/ZRCoreServicesSlots.h"
#include "core/services/ZRMessageSoundInterface.h"

// Chat services are kept in the shared registry slots and copied out under each slot's lock. A
// getter gives null until something is registered, and these three have no built-in form, so a
// caller tests the pointer before use. The copy keeps the service alive for that caller even if
// another thread replaces the registration meanwhile.
std::shared_ptr<ZRMessageSoundInterface> ZRCoreServices::messageSound() {
    return ZRCoreServicesSlots::shared().sound.get();
}
void ZRCoreServices::setMessageSound(std::shared_ptr<ZRMessageSoundInterface> sound) {
    ZRCoreServicesSlots::shared().sound.set(std::move(sound));
}

std::shared_ptr<ZRVideoTransferItemFactory> ZRCoreServices::transferItemFactory() {
    return ZRCoreServicesSlots::shared().transferItems.get();
}
void ZRCoreServices::setTransferItemFactory(std::shared_ptr<ZRVideoTransferItemFactory> factory) {
    ZRCoreServicesSlots::shared().transferItems.set(std::move(factory));
}

std::shared_ptr<ZRPictureCodec> ZRCoreServices::pictureCodec() {
    return ZRCoreServicesSlots::shared().pictureCodec.get();
}
void ZRCoreServices::setPictureCodec(std::shared_ptr<ZRPictureCodec> codec) {
    ZRCoreServicesSlots::shared().pictureCodec.set(std::move(codec));
}
