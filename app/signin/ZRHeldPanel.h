#pragma once

#include <memory>
#include <utility>

#include "platform/ui/kit/UIView.h"

// The one panel of a kind a class holds while it shows (the welcome pages, the home guide): the holder, its release
// and the fade-out that ends a panel. Main thread.
template <class Panel>
struct ZRHeldPanel {
    // The panel held; null when none.
    static std::shared_ptr<Panel>& held() {
        static std::shared_ptr<Panel> panel;
        return panel;
    }

    // Releases the panel held, hiding it.
    static void purge() {
        auto panel = std::move(held());
        held().reset();
        if (panel) {
            panel->setHidden(true);
        }
    }

    // Fades the panel out over 0.25 s, then hides it and releases it. Only the panel held goes: a newer one made
    // meanwhile stays.
    static void fadeOut(const std::shared_ptr<Panel>& panel) {
        pf::UIView::animateWithDuration(
            0.25, [panel] { panel->setAlpha(0); },
            [panel](bool) {
                panel->setHidden(true);
                if (held() == panel) {
                    purge();
                }
            });
    }
};
