#include "app/recording/ZRActivityInputViewController.h"

std::shared_ptr<ZRActivityInputViewController> ZRActivityInputViewController::createWithMovieInfo(
    const std::shared_ptr<pf::Dictionary>& info) {
    auto screen = std::make_shared<ZRActivityInputViewController>();
    if (!screen->initWithMovieInfo(info)) {
        return nullptr;
    }
    return screen;
}

bool ZRActivityInputViewController::initWithMovieInfo(const std::shared_ptr<pf::Dictionary>&) { return init(); }
