/*
 * Builds bar items from a view, a title, an image or a system item, and turns an item into the
 * view that a bar places. The item's fields are the source of truth: viewForBar() makes a button
 * from them on first use, and later changes of title, enabled state or tint are stored first and
 * then passed on to that button. A tap runs from the button's closure through sendAction() to the
 * stored action, provided the item is enabled and its target, if one was given, is still alive.
 */
#include "platform/ui/kit/UIBarButtonItem.h"

#include "platform/ui/base/UIFont.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"

namespace pf {
namespace {

// Items not listed here, the two spaces among them, get an empty title.
const char* systemTitle(UIBarButtonSystemItem item) {
    switch (item) {
    case UIBarButtonSystemItemDone:
        return "Done";
    case UIBarButtonSystemItemCancel:
        return "Cancel";
    case UIBarButtonSystemItemEdit:
        return "Edit";
    case UIBarButtonSystemItemSave:
        return "Save";
    case UIBarButtonSystemItemAdd:
        return "+";
    default:
        return "";
    }
}

} // namespace

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::createWithCustomView(std::shared_ptr<UIView> view) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->mCustomView = std::move(view);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::createWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                                  std::weak_ptr<const void> target, Action action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->mTitle = title;
    item->mStyle = style;
    item->setTarget(std::move(target), std::move(action));
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::createWithImage(std::shared_ptr<const UIImage> image,
                                                                  UIBarButtonItemStyle style,
                                                                  std::weak_ptr<const void> target, Action action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->mImage = std::move(image);
    item->mStyle = style;
    item->setTarget(std::move(target), std::move(action));
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItem systemItem,
                                                                       std::weak_ptr<const void> target,
                                                                       Action action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->mSystemItem = systemItem;
    item->mTitle = systemTitle(systemItem);
    // The Done style matters later: viewForBar() derives the flag in the button's font from it.
    item->mStyle = systemItem == UIBarButtonSystemItemDone ? UIBarButtonItemStyleDone : UIBarButtonItemStyleBordered;
    item->setTarget(std::move(target), std::move(action));
    return item;
}

void UIBarButtonItem::setTintColor(std::optional<UIColor> color) {
    mTintColor = color;
    // Before viewForBar() has run, mButton is null and the cast gives null, so the colour is just
    // stored and the button picks it up when it is made.
    if (auto* button = dynamic_cast<UIButton*>(mButton.get()); button && color) {
        button->setTitleColor(*color, UIControlStateNormal);
    }
}

void UIBarButtonItem::setCustomView(std::shared_ptr<UIView> view) {
    mCustomView = std::move(view);
}

void UIBarButtonItem::setTitle(const std::string& title) {
    UIBarItem::setTitle(title);
    if (auto* button = dynamic_cast<UIButton*>(mButton.get())) {
        button->setTitle(title, UIControlStateNormal);
    }
}

void UIBarButtonItem::setEnabled(bool enabled) {
    UIBarItem::setEnabled(enabled);
    if (auto* button = dynamic_cast<UIButton*>(mButton.get())) {
        button->setEnabled(enabled);
    }
}

void UIBarButtonItem::setTarget(std::weak_ptr<const void> target, Action action) {
    // An empty weak pointer (no target given) shares ownership with nothing; an expired one still does.
    std::weak_ptr<const void> none;
    // Two weak pointers are equivalent when neither is ordered before the other, so this is false
    // for `{}` and true for a target that has already expired. Thus `{}` lets the action run
    // without a target, while an expired target stops it. It has to be worked out before the move
    // below, which leaves `target` empty.
    mHasTarget = target.owner_before(none) || none.owner_before(target);
    mTarget = std::move(target);
    mAction = std::move(action);
}

void UIBarButtonItem::sendAction() {
    if (!mEnabled || !mAction) {
        return;
    }
    // Locked into a local that lives until the return, so the target can't be destroyed while its
    // action runs.
    std::shared_ptr<const void> target;
    if (mHasTarget) {
        target = mTarget.lock();
        if (!target) {
            return; // the target has gone
        }
    }
    // The action may drop the last other reference to this item, for instance by replacing a bar's
    // items; this one keeps `*this` valid until the call returns.
    auto keep = std::static_pointer_cast<UIBarButtonItem>(self());
    // The copy is what runs, so an action that calls setTarget() doesn't destroy the function it
    // is executing in.
    auto action = mAction;
    action(*this);
}

std::shared_ptr<UIView> UIBarButtonItem::view() const {
    return mCustomView ? mCustomView : mButton;
}

std::shared_ptr<UIView> UIBarButtonItem::viewForBar() {
    if (mCustomView) {
        return mCustomView;
    }
    // Callers must expect null for a space, which has no view of its own.
    if (isSpace()) {
        return nullptr;
    }
    if (!mButton) {
        auto button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setTitle(mTitle, UIControlStateNormal);
        if (mImage) {
            button->setImage(mImage, UIControlStateNormal);
        }
        if (mTintColor) {
            button->setTitleColor(*mTintColor, UIControlStateNormal);
        }
        if (auto* label = button->titleLabel()) {
            label->setFont(UIFont{17, mStyle == UIBarButtonItemStyleDone});
        }
        button->setEnabled(mEnabled);
        // The item owns the button and the button owns this closure, so a strong capture would
        // form a cycle and neither would be freed.
        std::weak_ptr<UIBarButtonItem> weak = std::static_pointer_cast<UIBarButtonItem>(self());
        button->addAction(
            [weak](UIControl&, UIEvent*) {
                if (auto item = weak.lock()) {
                    item->sendAction();
                }
            },
            UIControlEventTouchUpInside);
        // The title, image and font must be set by now, as the size comes from them. The width is
        // at least 30 and the height is fixed: a natural width of 22 gives 30 x 30, one of 58
        // gives 58 x 30.
        CGSize size = button->sizeThatFits(CGSizeMake(1000, 44));
        button->setFrame(CGRectMake(0, 0, std::max<CGFloat>(size.width, 30), 30));
        mButton = button;
    }
    return mButton;
}

} // namespace pf
