/*
 * Makes the two bar buttons the recording screens share and the step back through their navigation
 * stack. Both makers return a new custom-style button with a normal and a pressed look and one
 * action on touch-up inside, and leave adding it to a bar to the caller. popToScreenBefore works
 * on the stack alone and touches no button.
 */
#include "app/recording/ZRRecordingButtons.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"

namespace ZRRecordingButtons {

namespace {
constexpr pf::CGFloat kNextWidth = 80;
constexpr pf::CGFloat kNextFontSize = 19;
} // namespace

std::shared_ptr<pf::UIButton> back(pf::CGRect frame, const std::weak_ptr<const void>& target,
                                   pf::UIControl::Action action) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(frame);
    button->setImage(pf::UIImage::imageNamed("buttons/back.png"), pf::UIControlStateNormal);
    button->setImage(pf::UIImage::imageNamed("buttons/back_h.png"), pf::UIControlStateHighlighted);
    button->addTarget(target, std::move(action), pf::UIControlEventTouchUpInside);
    return button;
}

std::shared_ptr<pf::UIButton> next(pf::CGFloat barWidth, pf::CGFloat barHeight, const std::string& title,
                                   const std::weak_ptr<const void>& target, pf::UIControl::Action action) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    // Flush with the bar's right end: in a bar 320 wide the button starts at x = 240 and takes the
    // full height.
    button->setFrame(pf::CGRectMake(barWidth - kNextWidth, 0, kNextWidth, barHeight));
    button->titleLabel()->setFont(pf::UIFont::systemFontOfSize(kNextFontSize));
    button->setTitle(title, pf::UIControlStateNormal);
    button->setTitleColor(gColorAccent, pf::UIControlStateNormal);
    button->setTitleColor(gColorAccentDark, pf::UIControlStateHighlighted);
    button->addTarget(target, std::move(action), pf::UIControlEventTouchUpInside);
    return button;
}

void popToScreenBefore(pf::UIViewController& screen) {
    auto* navigation = screen.navigationController();
    if (!navigation) {
        return;
    }
    const auto& stack = navigation->viewControllers();
    // Found by identity, since the screen need not be on top: with a stack A, B, C and B given,
    // the pop goes to A and takes C off too.
    auto here = std::find_if(stack.begin(), stack.end(), [&screen](const auto& c) { return c.get() == &screen; });
    if (here == stack.end() || here == stack.begin()) {
        return;
    }
    navigation->popToViewController((here - 1)->get(), true);
}

} // namespace ZRRecordingButtons
