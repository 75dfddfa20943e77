#include "app/recording/ZRVideoCuttingViewController.h"

std::shared_ptr<ZRVideoCuttingViewController> ZRVideoCuttingViewController::createWithPath(const std::string& moviePath) {
    auto screen = std::make_shared<ZRVideoCuttingViewController>();
    if (!screen->initWithPath(moviePath)) {
        return nullptr;
    }
    return screen;
}

bool ZRVideoCuttingViewController::initWithPath(const std::string&) { return initForFullScreenLayout(); }
