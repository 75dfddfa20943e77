/*
 * Shows a row of items as buttons of equal share and keeps track of which one is selected. Setting
 * the items rebuilds the buttons, and each item gets a raw pointer back to its bar so that a
 * changed title can reach its button. A tap travels from the button's own action to its superview,
 * the bar, which hands it to the delegate or, without one, selects the item itself. Buttons and
 * selection hold items weakly; the bar's item list is what owns them here.
 */
#include "platform/ui/kit/UITabBar.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/base/UIFont.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

namespace pf {
namespace {

// One hook serves the bars of the whole program. Being a local static it is built on first use, so
// setting it does not depend on the order in which globals are initialised.
UITabBar::DidAddSubviewHook& addHook() {
    static UITabBar::DidAddSubviewHook hook;
    return hook;
}

const char* systemTitle(UITabBarSystemItem item) {
    static const char* titles[] = {"More",    "Favorites", "Featured", "Top Rated", "Recents",     "Contacts",
                                   "History", "Bookmarks", "Search",   "Downloads", "Most Recent", "Most Viewed"};
    // The table follows the order of the enum, so a new system item needs a title at the same
    // position; a value out of range gives an empty title.
    return item >= 0 && item <= UITabBarSystemItemMostViewed ? titles[item] : "";
}

} // namespace

// ---- UITabBarItem

std::shared_ptr<UITabBarItem> UITabBarItem::create(const std::string& title, std::shared_ptr<const UIImage> image,
                                                   long tag) {
    auto item = std::make_shared<UITabBarItem>();
    item->mTitle = title;
    item->mImage = std::move(image);
    item->mTag = tag;
    return item;
}

std::shared_ptr<UITabBarItem> UITabBarItem::createWithSystemItem(UITabBarSystemItem systemItem, long tag) {
    return create(systemTitle(systemItem), nullptr, tag);
}

void UITabBarItem::setBadgeValue(const std::string& value) {
    mBadgeValue = value;
}

void UITabBarItem::setTitle(const std::string& title) {
    UIBarItem::setTitle(title);
    // The pointer is set while a bar lists the item and cleared when the bar drops it or dies, so
    // an item outside a bar just stores the title.
    if (mBar) {
        if (auto* button = mBar->buttonForItem(this)) {
            button->refresh();
        }
    }
}

// ---- UITabBarButton

bool UITabBarButton::initWithFrame(CGRect frame) {
    if (!UIControl::initWithFrame(frame)) {
        return false;
    }
    mImageView = UIView::create<UIImageView>();
    mLabel = UIView::create<UILabel>();
    mLabel->setFont(UIFont{10, false});
    mLabel->setTextAlignment(UITextAlignmentCenter);
    addSubview(mImageView);
    addSubview(mLabel);
    addAction(
        [](UIControl& sender, UIEvent*) {
            auto& button = static_cast<UITabBarButton&>(sender);
            // The bar is looked up at the time of the tap, so the button stores no pointer to it,
            // and a tap does nothing when the direct superview is not a tab bar.
            if (auto* bar = dynamic_cast<UITabBar*>(button.superview())) {
                bar->buttonTapped(button);
            }
        },
        UIControlEventTouchUpInside);
    return true;
}

void UITabBarButton::setItem(const std::shared_ptr<UITabBarItem>& item) {
    mItem = item;
    refresh();
}

void UITabBarButton::refresh() {
    auto item = mItem.lock();
    mLabel->setText(item ? item->title() : "");
    // A selected item without a selected image falls back to its normal one, and a button whose
    // item is gone shows none.
    auto image = item ? (isSelected() && item->selectedImage() ? item->selectedImage() : item->image()) : nullptr;
    mImageView->setImage(image);
    setNeedsLayout();
}

void UITabBarButton::layoutSubviews() {
    CGRect b = bounds();
    CGSize imageSize = mImageView->image() ? mImageView->image()->size() : CGSizeZero;
    // The image is centred in a band 32 high that starts 2 down: an image 20 high gets y = 6 + 2 =
    // 8 and ends at 28, clear of the title at 34.
    mImageView->setFrame(CGRectMake(std::round((b.size.width - imageSize.width) / 2),
                                    std::round((32 - imageSize.height) / 2) + 2, imageSize.width, imageSize.height));
    mLabel->setFrame(CGRectMake(0, 34, b.size.width, 13));
}

// ---- UITabBar

void UITabBar::setDidAddSubviewHook(DidAddSubviewHook hook) {
    addHook() = std::move(hook);
}

UITabBar::~UITabBar() {
    for (auto& item : mItems) {
        // An item may have been given to another bar since, and that bar's pointer must stay.
        if (item->mBar == this) {
            item->mBar = nullptr;
        }
    }
}

bool UITabBar::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    setContentMode(UIViewContentModeRedraw);
    setNeedsDisplay();
    return true;
}

void UITabBar::didAddSubview(UIView* subview) {
    if (auto& hook = addHook()) {
        // The hook runs from a copy, so it can replace or remove itself without destroying the
        // function being executed.
        auto h = hook;
        h(*this, subview);
    }
}

void UITabBar::setItems(std::vector<std::shared_ptr<UITabBarItem>> items, bool) {
    auto keep = self();
    std::erase(items, nullptr);
    // Old items are detached before the new ones are attached; the other way round, an item in
    // both lists would end up without its bar.
    for (auto& old : mItems) {
        if (old->mBar == this) {
            old->mBar = nullptr;
        }
    }
    for (auto& button : mButtons) {
        button->removeFromSuperview();
    }
    mButtons.clear();
    mItems = std::move(items);
    for (size_t i = 0; i < mItems.size(); ++i) {
        mItems[i]->mBar = this;
        auto button = UIView::create<UITabBarButton>();
        button->setItem(mItems[i]);
        // Item buttons go below views added by others (a custom bar drawn over them stays on top).
        insertSubviewAtIndex(button, long(i));
        mButtons.push_back(button);
    }
    // The selection survives when its item is in the new list too. The buttons are new in either
    // case, so it is applied again below to mark the right one.
    auto selected = mSelected.lock();
    if (selected && std::find(mItems.begin(), mItems.end(), selected) == mItems.end()) {
        mSelected.reset();
    }
    setSelectedItem(mSelected.lock().get());
    setNeedsLayout();
}

UITabBarButton* UITabBar::buttonForItem(const UITabBarItem* item) const {
    for (auto& button : mButtons) {
        if (button->item() == item) {
            return button.get();
        }
    }
    return nullptr;
}

void UITabBar::setSelectedItem(const UITabBarItem* item) {
    mSelected.reset();
    for (auto& i : mItems) {
        if (i.get() == item) {
            mSelected = i;
        }
    }
    for (auto& button : mButtons) {
        // The second test matters for null: a button whose item has died also answers null and
        // would otherwise count as selected.
        button->setSelected(button->item() == item && item);
        button->refresh();
    }
}

void UITabBar::buttonTapped(UITabBarButton& button) {
    auto keep = self();
    auto* item = button.item();
    if (!item) {
        return;
    }
    // With a delegate the bar leaves the choice to it, so a refused tap does not move the
    // highlight.
    auto delegate = mDelegate.lock();
    if (delegate) {
        delegate->tabBarDidSelectItem(*this, *item);
    } else {
        setSelectedItem(item);
    }
}

CGSize UITabBar::sizeThatFits(CGSize size) const {
    return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kUITabBarHeight);
}

void UITabBar::layoutSubviews() {
    if (mButtons.empty()) {
        return;
    }
    CGRect b = bounds();
    CGFloat w = b.size.width / CGFloat(mButtons.size());
    for (size_t i = 0; i < mButtons.size(); ++i) {
        // Neighbours share the same rounded edge, so no gap or overlap appears: 320 over three
        // buttons gives edges 0, 107, 213, 320 and widths 107, 106, 107.
        CGFloat x0 = std::round(w * CGFloat(i));
        CGFloat x1 = std::round(w * CGFloat(i + 1));
        mButtons[i]->setFrame(CGRectMake(x0, 0, x1 - x0, b.size.height));
    }
}

void UITabBar::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) {
        return;
    }
    if (mBackgroundImage) {
        mBackgroundImage->drawInRect(bounds());
        return;
    }
    CGContextSetFillColorWithColor(context, mBarTintColor ? *mBarTintColor : UIColor::colorWithWhite(0.97f, 1));
    CGContextFillRect(context, bounds());
}

} // namespace pf
