/*
 * Covers the screen with a two-picture guide until the user touches it, then records that in the
 * user defaults so that later calls show nothing. A single panel is held through ZRHeldPanel;
 * displayIfNeeded makes it on demand and dismiss hands it back there to fade out.
 */
#include "app/signin/KMHomePageGuidePanel.h"

#include "app/globals/ZRGlobals.h"
#include "app/signin/ZRHeldPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"

namespace {

std::shared_ptr<KMHomePageGuidePanel>& heldPanel() {
    return ZRHeldPanel<KMHomePageGuidePanel>::held();
}

} // namespace

void KMHomePageGuidePanel::displayIfNeeded() {
    // The key is set by a touch, not by showing, so an untouched guide can appear again.
    if (pf::UserDefaults::standard()->boolForKey(kDisplayedKey)) {
        return;
    }
    auto& panel = heldPanel();
    if (!panel) {
        // Held only after init succeeds, so a failed panel is never reused.
        auto made = std::make_shared<KMHomePageGuidePanel>();
        if (!made->init()) {
            return;
        }
        panel = std::move(made);
    }
    panel->show();
}

void KMHomePageGuidePanel::purge() {
    ZRHeldPanel<KMHomePageGuidePanel>::purge();
}

std::shared_ptr<KMHomePageGuidePanel> KMHomePageGuidePanel::sharedPanel() {
    return heldPanel();
}

bool KMHomePageGuidePanel::init() {
    if (!initWithFrame(gScreenBounds)) {
        return false;
    }
    setBackgroundColor(pf::UIColor::colorWithWhite(0, 0.8));
    setWindowLevel(pf::UIWindowLevelStatusBar);
    // Starts transparent for show to fade in.
    setAlpha(0);

    mTopView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("guide/jiaocheng_02.png"));
    mBottomView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("guide/jiaocheng_06.png"));
    pf::CGRect bottom = mBottomView->frame();
    // Sits on the lower edge: a 200-point picture on a 480-point screen starts at 280.
    bottom.origin.y = gScreenBounds.size.height - bottom.size.height;
    mBottomView->setFrame(bottom);
    addSubview(mTopView);
    addSubview(mBottomView);
    return true;
}

KMHomePageGuidePanel::~KMHomePageGuidePanel() {
    mTopView.reset();
    mBottomView.reset();
}

void KMHomePageGuidePanel::show() {
    setHidden(false);
    // The closure's strong reference keeps the panel alive while the animation holds it.
    auto self = std::static_pointer_cast<KMHomePageGuidePanel>(shared_from_this());
    pf::UIView::animateWithDuration(0.25, [self] { self->setAlpha(1); });
}

void KMHomePageGuidePanel::dismiss() {
    ZRHeldPanel<KMHomePageGuidePanel>::fadeOut(std::static_pointer_cast<KMHomePageGuidePanel>(shared_from_this()));
}

void KMHomePageGuidePanel::touchesBegan(pf::UITouch&, pf::UIEvent*) {
    auto defaults = pf::UserDefaults::standard();
    defaults->setBool(true, kDisplayedKey);
    defaults->synchronize();
    dismiss();
}
