#include "app/shell/UITabBar+ZR.h"

#include "platform/ui/kit/UITabBar.h"

namespace UITabBar_ZR {

void install() {
    pf::UITabBar::setDidAddSubviewHook([](pf::UITabBar& bar, pf::UIView*) {
        pf::UIView* front = nullptr;
        for (const auto& subview : bar.subviews()) {
            if (subview->tag() == kFrontViewTag) {
                front = subview.get();
                break;
            }
        }
        if (front) {
            bar.bringSubviewToFront(front);
        }
    });
}

} // namespace UITabBar_ZR
