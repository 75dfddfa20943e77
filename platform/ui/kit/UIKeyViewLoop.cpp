#include "platform/ui/kit/UIKeyViewLoop.h"

#include <algorithm>

#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UITextField.h"
#include "platform/ui/kit/UITextView.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {
namespace {

bool takesTyping(const UIView& view) {
    if (auto* field = dynamic_cast<const UITextField*>(&view)) {
        return field->isEnabled();
    }
    if (auto* text = dynamic_cast<const UITextView*>(&view)) {
        return text->isEditable();
    }
    return false;
}

void collect(UIView& view, const UIWindow& window, std::vector<std::pair<CGRect, UIView*>>& out) {
    if (!view.receivesTouches()) {
        return; // neither it nor anything inside it can be reached
    }
    if (takesTyping(view)) {
        CGRect rect = view.convertRectToView(view.bounds(), nullptr);
        CGRect visible = CGRectIntersection(rect, window.bounds());
        if (!CGRectIsNull(visible) && !CGRectIsEmpty(visible)) {
            out.emplace_back(rect, &view);
        }
    }
    // A copy: a subview's own code does not run here, but the list stays valid whatever the views hold.
    auto subviews = view.subviews();
    for (const auto& sub : subviews) {
        collect(*sub, window, out);
    }
}

} // namespace

std::vector<UIView*> keyViewLoop(const UIWindow& window) {
    std::vector<std::pair<CGRect, UIView*>> fields;
    auto subviews = window.subviews();
    if (window.receivesTouches()) {
        for (const auto& sub : subviews) {
            collect(*sub, window, fields);
        }
    }
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        return CGRectGetMinY(a.first) < CGRectGetMinY(b.first);
    });
    // Rows: a field whose top lies above the middle of the row's first field reads on that row.
    std::vector<UIView*> loop;
    std::size_t start = 0;
    while (start < fields.size()) {
        CGFloat middle = CGRectGetMidY(fields[start].first);
        std::size_t end = start + 1;
        while (end < fields.size() && CGRectGetMinY(fields[end].first) < middle) {
            ++end;
        }
        std::stable_sort(fields.begin() + long(start), fields.begin() + long(end), [](const auto& a, const auto& b) {
            return CGRectGetMinX(a.first) < CGRectGetMinX(b.first);
        });
        for (std::size_t i = start; i < end; ++i) {
            loop.push_back(fields[i].second);
        }
        start = end;
    }
    return loop;
}

bool moveFocusToNextKeyView(bool backwards) {
    auto responder = UIResponder::currentFirstResponderRef();
    auto* current = dynamic_cast<UIView*>(responder.get());
    std::shared_ptr<UIWindow> keepWindow;
    const UIWindow* window = current ? current->window() : nullptr;
    if (!window) {
        keepWindow = UIApplication::sharedApplication().keyWindow();
        window = keepWindow.get();
    }
    if (!window) {
        return false;
    }
    auto loop = keyViewLoop(*window);
    if (loop.empty()) {
        return false;
    }
    // Held while the focus moves: a delegate may take views out of the window.
    std::vector<std::shared_ptr<UIView>> keep;
    for (auto* view : loop) {
        keep.push_back(std::static_pointer_cast<UIView>(view->self()));
    }
    long count = long(loop.size());
    long at = -1;
    for (long i = 0; i < count; ++i) {
        if (loop[std::size_t(i)] == current) {
            at = i;
        }
    }
    long step = backwards ? -1 : 1;
    long index = at >= 0 ? at : (backwards ? count : -1);
    for (long tried = 0; tried < count; ++tried) {
        index = ((index + step) % count + count) % count;
        UIView* next = loop[std::size_t(index)];
        if (next == current) {
            return false; // round to where it started: no other field takes it
        }
        if (!next->window() || !next->becomeFirstResponder()) {
            continue; // it refused, or the field being left would not end editing
        }
        if (auto* field = dynamic_cast<UITextField*>(next); field && field->isFirstResponder()) {
            field->selectAll();
        }
        return next->isFirstResponder();
    }
    return false;
}

} // namespace pf
