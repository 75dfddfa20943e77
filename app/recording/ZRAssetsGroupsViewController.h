#pragma once

#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"

namespace pf {
class Dictionary;
}

// The photo library's albums holding videos, first step of the library import.
class ZRAssetsGroupsViewController : public ZRViewController {
public:
    static std::shared_ptr<ZRAssetsGroupsViewController> create();
    bool initForFullScreenLayout() override;

    const char* className() const override { return "ZRAssetsGroupsViewController"; }
};
