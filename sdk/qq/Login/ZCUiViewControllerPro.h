#pragma once

#include <memory>

namespace pf {
class Dictionary;
}

class APIResponse;

// What the QQ kit's screens take from the login session: view data (the nickname) and the reply of their request.
// Both optional: a screen that does not take them answers NO.
class ZCUiViewControllerPro {
public:
    virtual ~ZCUiViewControllerPro() = default;
    virtual bool setViewControllerData(const std::shared_ptr<pf::Dictionary>&) { return false; }
    virtual bool setViewControllerResponse(const std::shared_ptr<APIResponse>&) { return false; }
};
