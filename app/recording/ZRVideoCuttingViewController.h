#pragma once

#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"

namespace pf {
class Dictionary;
}

// The cutting step of the library import over the converted movie at the path.
class ZRVideoCuttingViewController : public ZRViewController {
public:
    static std::shared_ptr<ZRVideoCuttingViewController> createWithPath(const std::string& moviePath);
    bool initWithPath(const std::string& moviePath);

    const char* className() const override { return "ZRVideoCuttingViewController"; }
};
