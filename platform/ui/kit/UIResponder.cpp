/*
 * Passes unhandled touches up the responder chain and keeps the application's single first
 * responder. The focus lives in one shared state that becomeFirstResponder, resign and the
 * destructor update, each recording the change before hooks or the keyboard hear of it. Taking the
 * focus first makes the old holder resign through the same path, with a counter that keeps the
 * keyboard from hiding in between.
 */
#include "platform/ui/kit/UIResponder.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/kit/UIKeyboard.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/kit/UIView.h"

namespace pf {

// The default for all four touch calls: an override that does not call the base ends the climb,
// and a touch nobody takes is dropped at the end of the chain.
void UIResponder::touchesBegan(UITouch& touch, UIEvent* event) {
    if (UIResponder* next = nextResponder()) {
        next->touchesBegan(touch, event);
    }
}

void UIResponder::touchesMoved(UITouch& touch, UIEvent* event) {
    if (UIResponder* next = nextResponder()) {
        next->touchesMoved(touch, event);
    }
}

void UIResponder::touchesEnded(UITouch& touch, UIEvent* event) {
    if (UIResponder* next = nextResponder()) {
        next->touchesEnded(touch, event);
    }
}

void UIResponder::touchesCancelled(UITouch& touch, UIEvent* event) {
    if (UIResponder* next = nextResponder()) {
        next->touchesCancelled(touch, event);
    }
}

// ---- first responder

namespace {

struct FirstResponderState {
    std::weak_ptr<Object> responder;
    // Kept beside the weak reference because that has already expired when the destructor runs;
    // the address still tells whether the dying object held the focus.
    UIResponder* raw = nullptr;
    int moving = 0; // > 0 while the focus moves from one responder to the next
};

FirstResponderState& firstResponderState() {
    static FirstResponderState state;
    return state;
}

} // namespace

UIResponder::~UIResponder() {
    auto& s = firstResponderState();
    if (s.raw != this) {
        return;
    }
    s.raw = nullptr;
    s.responder.reset();
    if (UIKeyboard::isVisible()) {
        // Put off to the main run loop and checked again there, so a responder that takes the
        // focus meanwhile keeps the keyboard up.
        RunLoop::main()->perform([] {
            if (!currentFirstResponder()) {
                UIKeyboard::responderDidChange(false);
            }
        });
    }
}

UIResponder* UIResponder::currentFirstResponder() {
    auto& s = firstResponderState();
    return s.responder.expired() ? nullptr : s.raw;
}

std::shared_ptr<UIResponder> UIResponder::currentFirstResponderRef() {
    auto& s = firstResponderState();
    auto locked = s.responder.lock();
    return locked ? std::static_pointer_cast<UIResponder>(locked) : nullptr;
}

bool UIResponder::isFirstResponder() const {
    return currentFirstResponder() == this;
}

bool UIResponder::becomeFirstResponder() {
    if (isFirstResponder()) {
        return true;
    }
    if (!canBecomeFirstResponder()) {
        return false;
    }
    if (auto* view = dynamic_cast<UIView*>(this); view && !view->window()) {
        return false;
    }
    auto keep = self();
    auto& s = firstResponderState();
    if (auto old = currentFirstResponderRef()) {
        // While this is above 0, the old responder's resign leaves the keyboard and menu alone;
        // they are told once, after the new responder is in place.
        ++s.moving;
        bool resigned = old->resignFirstResponder();
        --s.moving;
        if (!resigned || currentFirstResponder()) {
            return false; // refused, or another responder took the focus meanwhile
        }
    }
    s.responder = keep;
    s.raw = this;
    didBecomeFirstResponder();
    // The hook may have resigned or focused another responder, whose own call has then already
    // updated the keyboard.
    if (!isFirstResponder()) {
        return false; // a callback moved the focus on
    }
    UIKeyboard::responderDidChange(showsKeyboard());
    UIMenuController::firstResponderChanged();
    return true;
}

bool UIResponder::resignFirstResponder() {
    return resign(false);
}

void UIResponder::forceResignFirstResponder() {
    resign(true);
}

bool UIResponder::resign(bool force) {
    if (!isFirstResponder()) {
        return true;
    }
    if (!force && !canResignFirstResponder()) {
        return false;
    }
    auto keep = self();
    auto& s = firstResponderState();
    // Cleared before the hook runs, so didResignFirstResponder sees no focus and may give it to
    // another responder. The test after it then finds that one and does not hide its keyboard.
    s.responder.reset();
    s.raw = nullptr;
    didResignFirstResponder();
    if (s.moving == 0 && !currentFirstResponder()) {
        UIKeyboard::responderDidChange(false);
        UIMenuController::firstResponderChanged();
    }
    return true;
}

void UIResponder::resetFirstResponder() {
    auto& s = firstResponderState();
    s.responder.reset();
    s.raw = nullptr;
    s.moving = 0;
}

bool UIResponder::canPerformAction(const std::string& action, const Id& sender) const {
    UIResponder* next = nextResponder();
    return next && next->canPerformAction(action, sender);
}

bool UIResponder::performAction(const std::string&, const Id&) {
    return false;
}

// ---- ending editing in a view tree

bool UIView::endEditing(bool force) {
    // Only a view inside this one is made to resign. With no focus, or focus elsewhere, there is
    // nothing to end and the answer is true; an unforced call can answer false when the view
    // refuses.
    auto responder = currentFirstResponderRef();
    auto* view = dynamic_cast<UIView*>(responder.get());
    if (!view || !view->isDescendantOfView(this)) {
        return true;
    }
    if (force) {
        view->forceResignFirstResponder();
        return true;
    }
    return view->resignFirstResponder();
}

} // namespace pf
