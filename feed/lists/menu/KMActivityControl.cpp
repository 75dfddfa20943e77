/*
 * Runs the style and gender buttons of a navigation bar and passes each real change on to a weakly
 * held delegate. The taps end in changeStyle or changeGender, which ignore a repeat of the current
 * value, store the new one and only then call the delegate, so the delegate can already read it
 * from the control. The style button is swapped on the way, while the gender choice comes back
 * later from the popup menu through a block.
 */
#include "feed/lists/menu/KMActivityControl.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "feed/lists/menu/ZRGenderMenu.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"

namespace {

constexpr pf::CGFloat kButtonSide = 44;

// A 44 x 44 button showing the named pictures (normal, highlighted) that runs the control's operation.
std::shared_ptr<pf::UIButton> makeButton(pf::CGFloat x, const std::string& normal, const std::string& highlighted,
                                         const std::weak_ptr<KMActivityControl>& control,
                                         void (KMActivityControl::*operation)()) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(pf::CGRectMake(x, 0, kButtonSide, kButtonSide));
    button->setImage(pf::UIImage::imageNamed(normal), pf::UIControlStateNormal);
    button->setImage(pf::UIImage::imageNamed(highlighted), pf::UIControlStateHighlighted);
    button->addTarget(
        control,
        [control, operation](pf::UIControl&, pf::UIEvent*) {
            // The control owns the button and the button keeps this block, so the control is held
            // weakly and looked up at each tap.
            if (auto me = control.lock()) {
                ((*me).*operation)();
            }
        },
        pf::UIControlEventTouchUpInside);
    return button;
}

} // namespace

std::shared_ptr<KMActivityControl> KMActivityControl::create() {
    auto control = std::make_shared<KMActivityControl>();
    if (!control->init()) {
        return nullptr;
    }
    return control;
}

bool KMActivityControl::init() {
    if (!initWithFrame(pf::CGRectMake(0, 0, 2 * kButtonSide, kButtonSide))) {
        return false;
    }
    setBackgroundColor(gColorClear);
    setClipsToBounds(true);

    // This works because create puts the control in a shared pointer before init runs; a
    // constructor would have no owner to refer to yet.
    std::weak_ptr<KMActivityControl> weak = std::dynamic_pointer_cast<KMActivityControl>(self());
    mGridButton = makeButton(0, "buttons/nav_btn_grid_1.png", "buttons/nav_btn_grid_2.png", weak,
                             &KMActivityControl::onGridStyle);
    addSubview(mGridButton);
    // Shown in place of the grid button while the grid style is on.
    mListButton = makeButton(0, "buttons/nav_btn_list_1.png", "buttons/nav_btn_list_2.png", weak,
                             &KMActivityControl::onListStyle);
    mOtherButton = makeButton(kButtonSide, "buttons/nav_btn_more_1.png", "buttons/nav_btn_more_2.png", weak,
                              &KMActivityControl::onOther);
    addSubview(mOtherButton);

    // Ten points clear above and below (10 + 24 + 10 = 44), on the border between the two buttons.
    auto line = pf::UIView::create(pf::CGRectMake(kButtonSide, 10, 1, 24));
    line->setBackgroundColor(gColorWhite);
    line->setAlpha(0.3f);
    addSubview(line);
    return true;
}

// Reads the stored style, so the new value has to be set first: with 1 the grid button leaves and
// the list button comes. Code that sets the style from outside calls this as well to bring the
// button into step.
void KMActivityControl::updateStyleButton() {
    auto fade = pf::CATransition::animation();
    fade->setType(pf::kCATransitionFade);
    fade->setDuration(kStyleFadeDuration);
    layer()->addAnimation(fade, std::string());
    const auto& leaving = mSelectedStyle == 1 ? mGridButton : mListButton;
    const auto& coming = mSelectedStyle == 1 ? mListButton : mGridButton;
    leaving->removeFromSuperview();
    // A repeated call finds the button in place and does not add it again.
    if (coming->superview() != this) {
        addSubview(coming);
    }
}

void KMActivityControl::onGridStyle() {
    changeStyle(1);
}

void KMActivityControl::onListStyle() {
    changeStyle(0);
}

void KMActivityControl::changeStyle(std::int32_t style) {
    if (mSelectedStyle == style) {
        return;
    }
    mSelectedStyle = style;
    // The button is swapped before the delegate hears of the change, so the control already shows
    // the new state while the screen reacts.
    updateStyleButton();
    if (auto listener = delegate()) {
        listener->activityControlDidChangeStyle(*this, style);
    }
}

void KMActivityControl::onOther() {
    std::weak_ptr<KMActivityControl> weak = std::dynamic_pointer_cast<KMActivityControl>(self());
    // The weak reference serves twice, as the owner the menu checks and inside the block. Choosing
    // the row already marked ends in changeGender without a call to the delegate.
    ZRPresentGenderMenu(*mOtherButton, static_cast<unsigned>(mSelectedGender), weak, [weak](unsigned gender) {
        if (auto me = weak.lock()) {
            me->changeGender(static_cast<std::int32_t>(gender));
        }
    });
}

void KMActivityControl::onAllGenders() {
    changeGender(0);
}

void KMActivityControl::onMale() {
    changeGender(1);
}

void KMActivityControl::onFemale() {
    changeGender(2);
}

void KMActivityControl::changeGender(std::int32_t gender) {
    if (mSelectedGender == gender) {
        return;
    }
    mSelectedGender = gender;
    if (auto listener = delegate()) {
        listener->activityControlDidChangeGender(*this, gender);
    }
}
