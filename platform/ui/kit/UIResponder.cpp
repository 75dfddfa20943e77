#include "platform/ui/kit/UIResponder.h"

namespace pf {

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

} // namespace pf
