#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace pf {

class UITouch;
class UIEvent;

// An object on the responder chain: view, window, application. Each answers the next responder; the chain runs
// view -> superview -> window -> application -> application delegate. Touches not handled go up the chain.
//
// First responder: one per application. becomeFirstResponder asks canBecomeFirstResponder (a view must also lie in
// a window), then the current first responder resigns (it may refuse: the focus then stays where it was), then
// didBecomeFirstResponder runs and the keyboard follows (UIKeyboard): shown for a responder that takes text,
// hidden otherwise. resignFirstResponder asks canResignFirstResponder, then didResignFirstResponder runs and the
// keyboard hides, unless the focus is only moving to another responder.
class UIResponder : public Object {
public:
    // A first responder that goes away unasked (its window dropped with it) leaves no focus; the keyboard hides on
    // the next pass unless another responder has taken the focus.
    ~UIResponder() override;
    virtual UIResponder* nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    virtual bool isFirstResponder() const;
    // The application's first responder (null when none).
    static UIResponder* currentFirstResponder();
    static std::shared_ptr<UIResponder> currentFirstResponderRef();
    // Whether this responder takes text from the keyboard while it is first responder.
    virtual bool showsKeyboard() const { return false; }
    // Forgets the first responder without calling anyone (tests start clean).
    static void resetFirstResponder();

    // Edit actions a menu offers; a responder answers which it can perform, and performs them. Actions are named by
    // their selectors ("copy:", "onCopy:"). The base asks the next responder (it implements no action itself).
    virtual bool canPerformAction(const std::string& action, const Id& sender) const;
    // Runs the action; answers false when the responder does not handle it.
    virtual bool performAction(const std::string& action, const Id& sender);

    virtual void touchesBegan(UITouch& touch, UIEvent* event);
    virtual void touchesMoved(UITouch& touch, UIEvent* event);
    virtual void touchesEnded(UITouch& touch, UIEvent* event);
    virtual void touchesCancelled(UITouch& touch, UIEvent* event);

    const char* className() const override { return "UIResponder"; }

protected:
    // Hooks around a change of the first responder, run after the change is recorded.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    // Gives up the first responder without asking (a view leaving its window). No-op when not first responder.
    void forceResignFirstResponder();

private:
    friend class UIView;
    friend class UIKeyboard;
    bool resign(bool force);
};

} // namespace pf
