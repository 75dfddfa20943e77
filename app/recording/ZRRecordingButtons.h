#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIControl.h"

namespace pf {
class UIButton;
class UIViewController;
} // namespace pf

// The bar buttons the recording and import screens share: the back arrow at the bar's left and the accent-coloured
// step title ("NEXT_STEP", or the screen's own) at its right. Each action is kept while `target` lives.
namespace ZRRecordingButtons {

// The back arrow ("buttons/back.png", pressed "buttons/back_h.png") filling `frame`.
std::shared_ptr<pf::UIButton> back(pf::CGRect frame, const std::weak_ptr<const void>& target,
                                   pf::UIControl::Action action);

// The step title at the right end of a bar `barWidth` wide and `barHeight` high: 80 points wide, 19-point system font,
// the accent colour, darker while pressed.
std::shared_ptr<pf::UIButton> next(pf::CGFloat barWidth, pf::CGFloat barHeight, const std::string& title,
                                   const std::weak_ptr<const void>& target, pf::UIControl::Action action);

// What the back arrow does on the import steps: pops, animated, to the screen just below `screen` in its navigation
// stack; nothing when it has no navigation controller or is the stack's first.
void popToScreenBefore(pf::UIViewController& screen);

// An action calling `method` on the screen while it lives.
template <class Screen> pf::UIControl::Action call(std::weak_ptr<Screen> weak, void (Screen::*method)()) {
    return [weak = std::move(weak), method](pf::UIControl&, pf::UIEvent*) {
        if (auto screen = weak.lock()) {
            ((*screen).*method)();
        }
    };
}

} // namespace ZRRecordingButtons
