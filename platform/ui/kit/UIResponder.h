#pragma once

#include "platform/foundation/Object.h"

namespace pf {

class UITouch;
class UIEvent;

// An object on the responder chain: view, window, application. Each answers the next responder; the chain runs
// view -> superview -> window -> application -> application delegate. Touches not handled go up the chain.
class UIResponder : public Object {
public:
    virtual UIResponder* nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }

    virtual void touchesBegan(UITouch& touch, UIEvent* event);
    virtual void touchesMoved(UITouch& touch, UIEvent* event);
    virtual void touchesEnded(UITouch& touch, UIEvent* event);
    virtual void touchesCancelled(UITouch& touch, UIEvent* event);

    const char* className() const override { return "UIResponder"; }
};

} // namespace pf
