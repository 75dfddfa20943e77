/*
 * Keeps the shared recording-screen factory in one function-local slot, which setShared replaces
 * and shared reads; it is null until something is registered.
 */
#include "app/recording/ZRRecordingScreenFactory.h"

namespace {

std::shared_ptr<ZRRecordingScreenFactory>& factorySlot() {
    static std::shared_ptr<ZRRecordingScreenFactory> factory;
    return factory;
}

} // namespace

std::shared_ptr<ZRRecordingScreenFactory> ZRRecordingScreenFactory::shared() {
    return factorySlot();
}

void ZRRecordingScreenFactory::setShared(std::shared_ptr<ZRRecordingScreenFactory> factory) {
    factorySlot() = std::move(factory);
}
