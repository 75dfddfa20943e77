#pragma once

#include "platform/foundation/Object.h"

namespace pf {

// An object on the responder chain: view, window, application. Each answers the next responder; the chain runs
// view -> superview -> window -> application -> application delegate.
class UIResponder : public Object {
public:
    virtual UIResponder* nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }
    const char* className() const override { return "UIResponder"; }
};

} // namespace pf
