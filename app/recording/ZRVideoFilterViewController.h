#pragma once

#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"

namespace pf {
class Dictionary;
}

// The effects step of the recording road over the movie at the path.
class ZRVideoFilterViewController : public ZRViewController {
public:
    static std::shared_ptr<ZRVideoFilterViewController> createWithPath(const std::string& moviePath);
    bool initWithPath(const std::string& moviePath);

    const char* className() const override { return "ZRVideoFilterViewController"; }
};
