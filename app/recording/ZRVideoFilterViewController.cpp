#include "app/recording/ZRVideoFilterViewController.h"

std::shared_ptr<ZRVideoFilterViewController> ZRVideoFilterViewController::createWithPath(const std::string& moviePath) {
    auto screen = std::make_shared<ZRVideoFilterViewController>();
    if (!screen->initWithPath(moviePath)) {
        return nullptr;
    }
    return screen;
}

bool ZRVideoFilterViewController::initWithPath(const std::string&) { return initForFullScreenLayout(); }
