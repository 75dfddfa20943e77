/*
 * Places the views of bar items in a row and fills the background behind them. Setting items only
 * marks the layout as needed; the next layout pass attaches the new views and detaches the ones no
 * longer used, with mShown remembering what the last pass placed.
 */
#include "platform/ui/kit/UIToolbar.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"

namespace pf {

bool UIToolbar::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    setContentMode(UIViewContentModeRedraw);
    setNeedsDisplay();
    return true;
}

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    // Layout dereferences every item, so nulls are dropped here.
    std::erase(items, nullptr);
    mItems = std::move(items);
    setNeedsLayout();
}

CGSize UIToolbar::sizeThatFits(CGSize size) const {
    return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kUIToolbarHeight);
}

// Sums the fixed widths first, then places. With a width of 320 and items of 50, flexible and 60,
// used is 110 + 16 = 126 and the room 320 - 24 - 126 = 170, so they start at 12, 70 and 248 and
// end at 308.
void UIToolbar::layoutSubviews() {
    auto keep = self();
    CGFloat W = bounds().size.width;
    CGFloat H = bounds().size.height;
    struct Slot {
        UIBarButtonItem* item;
        std::shared_ptr<UIView> view;
        CGFloat width;
        bool flexible;
    };
    std::vector<Slot> slots;
    CGFloat used = 0;
    int flexible = 0;
    for (auto& item : mItems) {
        Slot slot{item.get(), item->viewForBar(), 0, item->isFlexibleSpace()};
        if (slot.flexible) {
            ++flexible;
        } else if (item->width() > 0 || !slot.view) {
            slot.width = item->width();
        } else {
            slot.width = slot.view->frame().size.width;
        }
        used += slot.width;
        slots.push_back(std::move(slot));
    }
    // With no slots, the unsigned size() - 1 would wrap to a huge number.
    if (!slots.empty()) {
        used += kItemGap * CGFloat(slots.size() - 1);
    }
    CGFloat room = std::max<CGFloat>(0, W - 2 * kEdgeMargin - used);
    CGFloat share = flexible ? room / CGFloat(flexible) : 0;
    CGFloat x = kEdgeMargin;
    std::vector<std::shared_ptr<UIView>> shown;
    for (auto& slot : slots) {
        CGFloat w = slot.flexible ? share : slot.width;
        if (slot.view) {
            CGFloat h = std::min<CGFloat>(slot.view->frame().size.height > 0 ? slot.view->frame().size.height : 30, H);
            slot.view->setFrame(CGRectMake(x, std::round((H - h) / 2), w, h));
            if (slot.view->superview() != this) {
                addSubview(slot.view);
            }
            shown.push_back(slot.view);
        }
        x += w + kItemGap;
    }
    for (auto& old : mShown) {
        // A view that has since moved to another parent is left there.
        if (old->superview() == this && std::find(shown.begin(), shown.end(), old) == shown.end()) {
            old->removeFromSuperview();
        }
    }
    mShown = std::move(shown);
}

void UIToolbar::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) {
        return;
    }
    // An explicit tint wins over the style; translucency counts only for a style other than the
    // default.
    UIColor fill = mBarTintColor
                       ? *mBarTintColor
                       : (mBarStyle == UIBarStyleDefault ? UIColor::colorWithWhite(0.97f, 1)
                                                         : UIColor::colorWithWhite(0.1f, mTranslucent ? 0.8f : 1));
    CGContextSetFillColorWithColor(context, fill);
    CGContextFillRect(context, bounds());
}

} // namespace pf
