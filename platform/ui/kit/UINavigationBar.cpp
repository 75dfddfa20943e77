/*
 * Lays out and draws a bar from a stack of navigation items whose last entry is the top. An item
 * holds a plain pointer to its bar, through which its setters request a new layout; removing the
 * item from the stack or destroying the bar clears that pointer. layoutSubviews places views for
 * the top item, takes the back title from the item below, and drops views no longer wanted. The
 * list of placed views it leaves behind also serves hitTest, which steers near misses to slim
 * items. Drawing goes to a class-wide hook when one is set, else to drawBackground.
 */
#include "platform/ui/kit/UINavigationBar.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/base/UIFont.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UILabel.h"

namespace pf {
namespace {

constexpr CGFloat kMargin = 8;
constexpr CGFloat kGap = 8;

// Built on first use and shared by all bars, so it does not depend on the order in which static
// objects are initialised.
UINavigationBarAppearance& appearanceState() {
    static UINavigationBarAppearance a;
    return a;
}

UINavigationBar::DrawHook& drawHook() {
    static UINavigationBar::DrawHook hook;
    return hook;
}

} // namespace

// ---- UINavigationItem

std::shared_ptr<UINavigationItem> UINavigationItem::create(const std::string& title) {
    auto item = std::make_shared<UINavigationItem>();
    item->mTitle = title;
    return item;
}

void UINavigationItem::changed() {
    // An item outside a bar has nothing to notify; its values are read when a bar next lays it
    // out.
    if (mBar) {
        mBar->itemChanged();
    }
}

void UINavigationItem::setTitle(const std::string& title) {
    mTitle = title;
    changed();
}

void UINavigationItem::setTitleView(std::shared_ptr<UIView> view) {
    // The old view is taken out at once, but only if it still sits in this bar, because it may
    // have been moved to another parent meanwhile. Setting the same view again leaves it in place.
    if (mTitleView && mTitleView != view && mBar && mTitleView->superview() == mBar) {
        mTitleView->removeFromSuperview();
    }
    mTitleView = std::move(view);
    changed();
}

void UINavigationItem::setPrompt(const std::string& prompt) {
    mPrompt = prompt;
    changed();
}

void UINavigationItem::setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    mBackItem = std::move(item);
    changed();
}

void UINavigationItem::setHidesBackButton(bool hides, bool) {
    mHidesBackButton = hides;
    changed();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    // A null item becomes an empty list, so passing null clears this side.
    setLeftBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<UIBarButtonItem>>{}, animated);
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    setRightBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<UIBarButtonItem>>{}, animated);
}

void UINavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    // Nulls are dropped here because layoutSubviews dereferences the entries without a check.
    std::erase(items, nullptr);
    mLeft = std::move(items);
    changed();
}

void UINavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    std::erase(items, nullptr);
    mRight = std::move(items);
    changed();
}

// ---- UINavigationBar

UINavigationBarAppearance& UINavigationBar::appearance() {
    return appearanceState();
}

void UINavigationBar::resetAppearance() {
    // Existing bars keep the looks they copied when they were initialised, whereas clearing the
    // hook affects them at their next drawing.
    appearanceState() = UINavigationBarAppearance{};
    drawHook() = nullptr;
}

void UINavigationBar::setDrawHook(DrawHook hook) {
    drawHook() = std::move(hook);
}

UINavigationBar::~UINavigationBar() {
    for (auto& item : mItems) {
        // Another bar may have taken the item over since, and its pointer must then be left alone.
        if (item->mBar == this) {
            item->mBar = nullptr;
        }
    }
}

bool UINavigationBar::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    // The appearance is copied once, so later changes to it do not reach this bar. An unset bar
    // style leaves the member's default standing.
    auto& a = appearanceState();
    mTintColor = a.tintColor;
    mBarTintColor = a.barTintColor;
    mBackgroundImages = a.backgroundImages;
    mTitleTextAttributes = a.titleTextAttributes;
    if (a.barStyle) {
        mBarStyle = *a.barStyle;
    }
    setContentMode(UIViewContentModeRedraw);
    setNeedsDisplay();
    return true;
}

std::shared_ptr<const UIImage> UINavigationBar::backgroundImageForBarMetrics(UIBarMetrics metrics) const {
    auto it = mBackgroundImages.find(metrics);
    return it == mBackgroundImages.end() ? nullptr : it->second;
}

void UINavigationBar::setBackgroundImage(std::shared_ptr<const UIImage> image, UIBarMetrics metrics) {
    mBackgroundImages[metrics] = std::move(image);
    setNeedsDisplay();
}

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool) {
    std::erase(items, nullptr);
    // The old items are detached before the new ones are attached. An item can be in both lists,
    // and the other order would leave it in the bar with a null pointer, so that its changes went
    // unnoticed.
    for (auto& old : mItems) {
        if (old->mBar == this) {
            old->mBar = nullptr;
        }
    }
    mItems = std::move(items);
    for (auto& item : mItems) {
        item->mBar = this;
    }
    itemChanged();
}

void UINavigationBar::pushNavigationItem(const std::shared_ptr<UINavigationItem>& item, bool) {
    // A null item, or one already in the stack, is ignored without asking the delegate.
    if (!item || std::find(mItems.begin(), mItems.end(), item) != mItems.end()) {
        return;
    }
    // A delegate may release the last outside reference to the bar during its calls; this one
    // keeps the bar alive until the method ends. The locked delegate is held in the same way. The
    // did call comes after the stack has changed, so the delegate sees the new top item.
    auto keep = self();
    auto delegate = mDelegate.lock();
    if (delegate && !delegate->navigationBarShouldPushItem(*this, *item)) {
        return;
    }
    mItems.push_back(item);
    item->mBar = this;
    itemChanged();
    if (delegate) {
        delegate->navigationBarDidPushItem(*this, *item);
    }
}

std::shared_ptr<UINavigationItem> UINavigationBar::popNavigationItemAnimated(bool) {
    if (mItems.empty()) {
        return nullptr;
    }
    auto keep = self();
    // A shared copy keeps the item alive after it leaves the stack, for the delegate and the
    // caller. The last remaining item can be popped too, leaving the bar empty.
    auto item = mItems.back();
    auto delegate = mDelegate.lock();
    if (delegate && !delegate->navigationBarShouldPopItem(*this, *item)) {
        return nullptr;
    }
    mItems.pop_back();
    if (item->mBar == this) {
        item->mBar = nullptr;
    }
    itemChanged();
    if (delegate) {
        delegate->navigationBarDidPopItem(*this, *item);
    }
    return item;
}

void UINavigationBar::itemChanged() {
    setNeedsLayout();
    if (superview()) {
        superview()->setNeedsLayout(); // the height may change with the prompt
    }
}

void UINavigationBar::backTapped() {
    if (mBackAction) {
        // The action runs from a copy, so it may replace mBackAction or release the bar without
        // destroying the function being run.
        auto action = mBackAction;
        action();
        return;
    }
    popNavigationItemAnimated(true);
}

CGSize UINavigationBar::sizeThatFits(CGSize size) const {
    auto* top = topItem();
    // The height is 44, or 44 + 30 = 74 with a prompt. A width of zero or less falls back to the
    // bar's current width.
    bool prompt = top && !top->prompt().empty();
    return CGSizeMake(size.width > 0 ? size.width : bounds().size.width,
                      kUINavigationBarHeight + (prompt ? kUINavigationBarPromptHeight : 0));
}

namespace {

// A finger's width: the narrowest band a bar's item answers across.
constexpr CGFloat kItemTouchWidth = 44;

// Climbs from the view towards the bar, which is itself excluded, so a plain view nested inside a
// control counts as part of that control.
bool withinControl(UIView* view, const UIView* bar) {
    for (UIView* v = view; v && v != bar; v = v->superview()) {
        if (dynamic_cast<UIControl*>(v)) {
            return true;
        }
    }
    return false;
}

} // namespace

UIView* UINavigationBar::hitTest(CGPoint point, const UIEvent* event) {
    UIView* hit = UIView::hitTest(point, event);
    // A miss, or a touch that already meets a control, keeps its usual result; only touches on the
    // bar's empty parts or on plain views are redirected.
    if (!hit || withinControl(hit, this)) {
        return hit;
    }
    UIView* nearest = nullptr;
    CGFloat nearestDistance = 0;
    for (const auto& v : mShown) {
        CGRect f = v->frame();
        // Views that were moved elsewhere or hidden since the last layout are passed over. The
        // minimum size of 1 also keeps the clamp limits below in order, as their upper end is half
        // a point short of the far edge.
        if (v->superview() != this || v->isHidden() || f.size.width < 1 || f.size.height < 1) {
            continue;
        }
        // An item 20 wide reaches (44 - 20) / 2 = 12 points beyond either side. One 44 wide or
        // more has no reach and is skipped below.
        CGFloat reach = std::max<CGFloat>(0, (kItemTouchWidth - f.size.width) / 2);
        CGFloat dx = point.x < CGRectGetMinX(f) ? CGRectGetMinX(f) - point.x
                     : point.x > CGRectGetMaxX(f) ? point.x - CGRectGetMaxX(f)
                                                  : 0;
        // Only the horizontal distance counts, so a touch straight above or below an item has
        // distance 0. At equal distances the item placed earlier wins.
        if (reach <= 0 || dx > reach || (nearest && dx >= nearestDistance)) {
            continue;
        }
        // The point brought onto the item's edge, in the item's own coordinates.
        CGPoint onto = CGPointMake(std::clamp(point.x, CGRectGetMinX(f), CGRectGetMaxX(f) - CGFloat(0.5)),
                                   std::clamp(point.y, CGRectGetMinY(f), CGRectGetMaxY(f) - CGFloat(0.5)));
        // The item's own hit test picks the target, and one that yields no control is not a
        // candidate. The half point taken off above keeps the moved point inside the right and
        // bottom edges, which do not belong to a rectangle.
        UIView* target = v->hitTest(convertPointToView(onto, v.get()), event);
        if (target && withinControl(target, this)) {
            nearest = target;
            nearestDistance = dx;
        }
    }
    return nearest ? nearest : hit;
}

void UINavigationBar::layoutSubviews() {
    auto keep = self();
    CGFloat W = bounds().size.width;
    auto* top = topItem();
    auto* back = backItem();
    std::vector<std::shared_ptr<UIView>> shown;
    // Views already in the bar are moved, not added again. The record in shown is what saves a
    // view from removal at the end.
    auto place = [&](const std::shared_ptr<UIView>& v, CGRect frame) {
        v->setFrame(frame);
        if (v->superview() != this) {
            addSubview(v);
        }
        shown.push_back(v);
    };
    CGFloat y0 = 0;
    if (top && !top->prompt().empty()) {
        // The label is created on first need and kept for reuse; without a prompt it merely leaves
        // the bar.
        if (!mPromptLabel) {
            mPromptLabel = UIView::create<UILabel>();
            mPromptLabel->setFont(UIFont{13, false});
            mPromptLabel->setTextAlignment(UITextAlignmentCenter);
        }
        mPromptLabel->setText(top->prompt());
        place(mPromptLabel, CGRectMake(0, 0, W, kUINavigationBarPromptHeight));
        y0 = kUINavigationBarPromptHeight;
    }
    auto itemFrame = [&](UIBarButtonItem& item, UIView& v, CGFloat x, bool fromRight) {
        // The item's own width wins over its view's. The height is the view's, capped at 44, or 30
        // if it has none: a 30-high view sits (44 - 30) / 2 = 7 below y0. From the right, x is the
        // view's right edge.
        CGFloat w = item.width() > 0 ? item.width() : v.frame().size.width;
        CGFloat h = std::min<CGFloat>(v.frame().size.height > 0 ? v.frame().size.height : 30, kUINavigationBarHeight);
        CGFloat left = fromRight ? x - w : x;
        return CGRectMake(left, y0 + (kUINavigationBarHeight - h) / 2, w, h);
    };
    CGFloat left = kMargin;
    // Where the items placed actually reach (a view may adjust the frame it is given).
    CGFloat roomLeft = 0;
    CGFloat roomRight = W;
    if (top && !top->leftBarButtonItems().empty()) {
        for (auto& item : top->leftBarButtonItems()) {
            auto v = item->viewForBar();
            if (!v) {
                // An item without a view acts as a spacer: it moves the next position by its
                // width, with no gap added.
                left += item->width();
                continue;
            }
            CGRect f = itemFrame(*item, *v, left, false);
            place(v, f);
            roomLeft = std::max(roomLeft, CGRectGetMaxX(v->frame()));
            left = CGRectGetMaxX(f) + kGap;
        }
    } else if (top && back && !top->hidesBackButton()) {
        // A back item takes precedence even when its title is empty, in which case the button
        // reads "Back" and the level's own title is not used.
        std::string title = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        if (title.empty()) {
            title = "Back";
        }
        if (!mBackButton) {
            mBackButton = UIButton::buttonWithType(UIButtonTypeSystem);
            // The bar owns the button and the button owns this closure, so a shared pointer here
            // would form a cycle and neither would be freed.
            std::weak_ptr<UINavigationBar> weak = std::static_pointer_cast<UINavigationBar>(self());
            mBackButton->addAction(
                [weak](UIControl&, UIEvent*) {
                    if (auto bar = weak.lock()) {
                        bar->backTapped();
                    }
                },
                UIControlEventTouchUpInside);
        }
        mBackButton->setTitle(title, UIControlStateNormal);
        // The title is measured against a third of the bar's width, and the button is made at
        // least 30 wide however short the title is.
        CGSize s = mBackButton->sizeThatFits(CGSizeMake(W / 3, kUINavigationBarHeight));
        CGRect f = CGRectMake(left, y0 + 7, std::max<CGFloat>(s.width, 30), 30);
        place(mBackButton, f);
        roomLeft = std::max(roomLeft, CGRectGetMaxX(mBackButton->frame()));
        left = CGRectGetMaxX(f) + kGap;
    }
    CGFloat right = W - kMargin;
    if (top) {
        // Placing runs inwards from the right margin, so the first item ends up outermost.
        for (auto& item : top->rightBarButtonItems()) {
            auto v = item->viewForBar();
            if (!v) {
                right -= item->width();
                continue;
            }
            CGRect f = itemFrame(*item, *v, right, true);
            place(v, f);
            roomRight = std::min(roomRight, v->frame().origin.x);
            right = f.origin.x - kGap;
        }
    }
    if (top && top->titleView()) {
        auto v = top->titleView();
        CGSize s = v->bounds().size;
        s.height = std::min<CGFloat>(s.height, kUINavigationBarHeight);
        // Centred on the bar; a view that would cover an item is narrowed to the room between the items and moved
        // into it, so the items stay visible and take their touches.
        CGFloat x = std::round((W - s.width) / 2);
        // In a 320-wide bar with free room from 100 to 280, a view 200 wide would start at 60. It
        // is narrowed to 180 and its x, now 70, is clamped to 100. With no room left its width
        // becomes 0.
        if (x < roomLeft || x + s.width > roomRight) {
            s.width = std::min(s.width, std::max<CGFloat>(0, roomRight - roomLeft));
            x = std::clamp(std::round((W - s.width) / 2), roomLeft, std::max(roomLeft, roomRight - s.width));
        }
        place(v, CGRectMake(x, y0 + std::round((kUINavigationBarHeight - s.height) / 2), s.width, s.height));
    } else if (top && !top->title().empty()) {
        if (!mTitleLabel) {
            mTitleLabel = UIView::create<UILabel>();
            mTitleLabel->setFont(UIFont{17, true});
            mTitleLabel->setTextAlignment(UITextAlignmentCenter);
        }
        mTitleLabel->setText(top->title());
        CGSize s = mTitleLabel->sizeThatFits(CGSizeMake(W, kUINavigationBarHeight));
        // The room is twice the smaller half, which keeps the title centred on the bar: with W
        // 320, left 100 and right 312 it is 2 * min(60, 152) = 120. A longer title is cut to that
        // width instead of being shifted.
        CGFloat room = std::max<CGFloat>(0, 2 * std::min(W / 2 - left, right - W / 2));
        CGFloat w = std::min(s.width, room);
        place(mTitleLabel, CGRectMake(std::round((W - w) / 2), y0 + std::round((kUINavigationBarHeight - s.height) / 2),
                                      w, s.height));
    }
    // Views from the last layout that were not placed this time are removed, unless they already
    // have another parent. This comes last, so a view that stays is never taken out and put back.
    for (auto& old : mShown) {
        if (old->superview() == this && std::find(shown.begin(), shown.end(), old) == shown.end()) {
            old->removeFromSuperview();
        }
    }
    mShown = std::move(shown);
}

void UINavigationBar::drawBackground(CGRect rect) {
    (void)rect;
    auto context = UIGraphicsGetCurrentContext();
    if (!context) {
        return;
    }
    // The prompt is inferred from the bar's height, not from the top item, so the image follows
    // the size the bar really has. Without a prompt image the default one is stretched over the
    // full bounds.
    bool prompt = bounds().size.height > kUINavigationBarHeight;
    auto image = backgroundImageForBarMetrics(prompt ? UIBarMetricsDefaultPrompt : UIBarMetricsDefault);
    if (!image && prompt) {
        image = backgroundImageForBarMetrics(UIBarMetricsDefault);
    }
    if (image) {
        image->drawInRect(bounds());
        return;
    }
    // Without a bar tint, both black styles get the same dark grey; only the default style is
    // light.
    UIColor fill = mBarTintColor ? *mBarTintColor
                                 : (mBarStyle == UIBarStyleDefault ? UIColor::colorWithWhite(0.97f, 1)
                                                                   : UIColor::colorWithWhite(0.1f, 1));
    CGContextSetFillColorWithColor(context, fill);
    CGContextFillRect(context, bounds());
}

void UINavigationBar::drawRect(CGRect rect) {
    if (auto& hook = drawHook()) {
        // The copy lets a hook replace or clear the class-wide hook while it runs. A hook that
        // still wants the usual background can call drawBackground, which does not come back
        // through here.
        auto h = hook;
        h(*this, rect);
        return;
    }
    drawBackground(rect);
}

} // namespace pf
