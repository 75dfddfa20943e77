#include "app/recording/ZRAssetsGroupsViewController.h"

std::shared_ptr<ZRAssetsGroupsViewController> ZRAssetsGroupsViewController::create() {
    auto screen = std::make_shared<ZRAssetsGroupsViewController>();
    if (!screen->initForFullScreenLayout()) {
        return nullptr;
    }
    return screen;
}

bool ZRAssetsGroupsViewController::initForFullScreenLayout() { return ZRViewController::initForFullScreenLayout(); }
