/*
 * Holds the one registered screen factory in a function-local static built on first use, so
 * registration works even during another file's static initialisation.
 */
#include "app/shell/ZRShellServices.h"

#include "app/shell/ZRScreenFactory.h"

namespace {

std::shared_ptr<ZRScreenFactory>& factorySlot() {
    static std::shared_ptr<ZRScreenFactory> factory;
    return factory;
}

} // namespace

std::shared_ptr<ZRScreenFactory> ZRShellServices::screenFactory() {
    return factorySlot();
}

void ZRShellServices::setScreenFactory(std::shared_ptr<ZRScreenFactory> factory) {
    factorySlot() = std::move(factory);
}

void ZRShellServices::reset() {
    factorySlot().reset();
}
