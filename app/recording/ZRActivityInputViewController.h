#pragma once

#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"

namespace pf {
class Dictionary;
}

// The publish step of the recording road over the road's result.
class ZRActivityInputViewController : public ZRViewController {
public:
    static std::shared_ptr<ZRActivityInputViewController> createWithMovieInfo(const std::shared_ptr<pf::Dictionary>& info);
    bool initWithMovieInfo(const std::shared_ptr<pf::Dictionary>& info);

    const char* className() const override { return "ZRActivityInputViewController"; }
};
