#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIControl.h"

namespace pf {

class UILabel;
class UIImageView;
class UITabBar;

inline constexpr CGFloat kUITabBarHeight = 49;

enum UITabBarSystemItem : int {
    UITabBarSystemItemMore = 0,
    UITabBarSystemItemFavorites,
    UITabBarSystemItemFeatured,
    UITabBarSystemItemTopRated,
    UITabBarSystemItemRecents,
    UITabBarSystemItemContacts,
    UITabBarSystemItemHistory,
    UITabBarSystemItemBookmarks,
    UITabBarSystemItemSearch,
    UITabBarSystemItemDownloads,
    UITabBarSystemItemMostRecent,
    UITabBarSystemItemMostViewed,
};

// An item of a tab bar: title, image, selected image, tag, badge.
class UITabBarItem : public UIBarItem {
public:
    static std::shared_ptr<UITabBarItem> create(const std::string& title, std::shared_ptr<const UIImage> image,
                                                long tag);
    static std::shared_ptr<UITabBarItem> createWithSystemItem(UITabBarSystemItem item, long tag);

    std::shared_ptr<const UIImage> selectedImage() const { return mSelectedImage; }
    void setSelectedImage(std::shared_ptr<const UIImage> image) { mSelectedImage = std::move(image); }
    // Empty: no badge.
    std::string badgeValue() const { return mBadgeValue; }
    void setBadgeValue(const std::string& value);
    void setTitle(const std::string& title) override;
    const char* className() const override { return "UITabBarItem"; }

private:
    friend class UITabBar;
    std::shared_ptr<const UIImage> mSelectedImage;
    std::string mBadgeValue;
    UITabBar* mBar = nullptr;
};

class UITabBarDelegate {
public:
    virtual ~UITabBarDelegate() = default;
    virtual void tabBarDidSelectItem(UITabBar& bar, UITabBarItem& item) = 0;
};

// The button a tab bar shows for each item (a real subview: image above title).
class UITabBarButton : public UIControl {
public:
    bool initWithFrame(CGRect frame) override;
    UITabBarItem* item() const { return mItem.lock().get(); }
    void setItem(const std::shared_ptr<UITabBarItem>& item);
    void refresh();
    UILabel* titleLabel() const { return mLabel.get(); }
    void layoutSubviews() override;
    const char* className() const override { return "UITabBarButton"; }

private:
    std::weak_ptr<UITabBarItem> mItem;
    std::shared_ptr<UIImageView> mImageView;
    std::shared_ptr<UILabel> mLabel;
};

// A bar of items, one UITabBarButton subview per item, sharing the width equally. A tap on a button selects its
// item and tells the delegate. A class-wide hook can watch (and reorder) every subview added to any tab bar.
class UITabBar : public UIView {
public:
    using DidAddSubviewHook = std::function<void(UITabBar& bar, UIView* subview)>;

    ~UITabBar() override;
    bool initWithFrame(CGRect frame) override;

    const std::vector<std::shared_ptr<UITabBarItem>>& items() const { return mItems; }
    void setItems(std::vector<std::shared_ptr<UITabBarItem>> items, bool animated = false);
    UITabBarItem* selectedItem() const { return mSelected.lock().get(); }
    void setSelectedItem(const UITabBarItem* item);
    std::weak_ptr<UITabBarDelegate> delegate() const { return mDelegate; }
    void setDelegate(std::weak_ptr<UITabBarDelegate> delegate) { mDelegate = std::move(delegate); }
    std::optional<UIColor> tintColor() const { return mTintColor; }
    void setTintColor(std::optional<UIColor> color) { mTintColor = color; }
    std::optional<UIColor> barTintColor() const { return mBarTintColor; }
    void setBarTintColor(std::optional<UIColor> color) {
        mBarTintColor = color;
        setNeedsDisplay();
    }
    std::shared_ptr<const UIImage> backgroundImage() const { return mBackgroundImage; }
    void setBackgroundImage(std::shared_ptr<const UIImage> image) {
        mBackgroundImage = std::move(image);
        setNeedsDisplay();
    }

    // The button showing the item (null when not on this bar).
    UITabBarButton* buttonForItem(const UITabBarItem* item) const;
    // Runs for every subview added to any tab bar (an empty hook removes it).
    static void setDidAddSubviewHook(DidAddSubviewHook hook);

    void didAddSubview(UIView* subview) override;
    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    const char* className() const override { return "UITabBar"; }

private:
    friend class UITabBarButton;
    void buttonTapped(UITabBarButton& button);

    std::vector<std::shared_ptr<UITabBarItem>> mItems;
    std::vector<std::shared_ptr<UITabBarButton>> mButtons;
    std::weak_ptr<UITabBarItem> mSelected;
    std::weak_ptr<UITabBarDelegate> mDelegate;
    std::optional<UIColor> mTintColor;
    std::optional<UIColor> mBarTintColor;
    std::shared_ptr<const UIImage> mBackgroundImage;
};

} // namespace pf
