#include "app/shell/UINavigationBar+BackgroundImage.h"

#include "platform/ui/kit/UINavigationBar.h"

namespace UINavigationBar_BackgroundImage {

void install() {
    pf::UINavigationBar::setDrawHook([](pf::UINavigationBar&, pf::CGRect) {});
}

} // namespace UINavigationBar_BackgroundImage
