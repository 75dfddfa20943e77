#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIView.h"

namespace pf {

class UIButton;
class UILabel;
class UINavigationBar;

enum UIBarStyle : int { UIBarStyleDefault = 0, UIBarStyleBlack = 1, UIBarStyleBlackTranslucent = 2 };

enum UIBarMetrics : int {
    UIBarMetricsDefault = 0,
    UIBarMetricsLandscapePhone = 1,
    UIBarMetricsDefaultPrompt = 101,
    UIBarMetricsLandscapePhonePrompt = 102,
};

inline constexpr CGFloat kUINavigationBarHeight = 44;
inline constexpr CGFloat kUINavigationBarPromptHeight = 30;

// What a navigation bar shows for one level: a title (or a title view), a prompt above it, left and right items
// and the back item the next level shows. A change relays out the bar showing the item.
class UINavigationItem : public Object {
public:
    static std::shared_ptr<UINavigationItem> create(const std::string& title = {});

    std::string title() const { return mTitle; }
    void setTitle(const std::string& title);
    std::shared_ptr<UIView> titleView() const { return mTitleView; }
    void setTitleView(std::shared_ptr<UIView> view);
    // Empty: none.
    std::string prompt() const { return mPrompt; }
    void setPrompt(const std::string& prompt);
    std::shared_ptr<UIBarButtonItem> backBarButtonItem() const { return mBackItem; }
    void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    bool hidesBackButton() const { return mHidesBackButton; }
    void setHidesBackButton(bool hides, bool animated = false);

    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return mLeft.empty() ? nullptr : mLeft.front(); }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return mRight.empty() ? nullptr : mRight.front(); }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    const std::vector<std::shared_ptr<UIBarButtonItem>>& leftBarButtonItems() const { return mLeft; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    // The first is outermost (at the right edge).
    const std::vector<std::shared_ptr<UIBarButtonItem>>& rightBarButtonItems() const { return mRight; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);

    const char* className() const override { return "UINavigationItem"; }

private:
    friend class UINavigationBar;
    void changed();

    std::string mTitle;
    std::shared_ptr<UIView> mTitleView;
    std::string mPrompt;
    std::shared_ptr<UIBarButtonItem> mBackItem;
    bool mHidesBackButton = false;
    std::vector<std::shared_ptr<UIBarButtonItem>> mLeft;
    std::vector<std::shared_ptr<UIBarButtonItem>> mRight;
    UINavigationBar* mBar = nullptr;
};

class UINavigationBarDelegate {
public:
    virtual ~UINavigationBarDelegate() = default;
    virtual bool navigationBarShouldPushItem(UINavigationBar&, UINavigationItem&) { return true; }
    virtual void navigationBarDidPushItem(UINavigationBar&, UINavigationItem&) {}
    virtual bool navigationBarShouldPopItem(UINavigationBar&, UINavigationItem&) { return true; }
    virtual void navigationBarDidPopItem(UINavigationBar&, UINavigationItem&) {}
};

// The looks every new bar starts with (the appearance proxy); values a bar sets itself win.
struct UINavigationBarAppearance {
    std::optional<UIColor> tintColor;
    std::optional<UIColor> barTintColor;
    std::map<int, std::shared_ptr<const UIImage>> backgroundImages; // by UIBarMetrics
    std::shared_ptr<Dictionary> titleTextAttributes;
    std::optional<UIBarStyle> barStyle;

    void setBackgroundImage(std::shared_ptr<const UIImage> image, UIBarMetrics metrics) {
        backgroundImages[metrics] = std::move(image);
    }
};

// A bar of navigation items, also usable on its own: 44 points high, 74 with a prompt on its top item. The top
// item's title (or title view) is centred, its left items (or, with a level below and no hidden back button, a back
// button titled by the level below's back item or title, else "Back") at the left, its right items at the right,
// the prompt in a 30-point strip above. The back button pops the top item (asking the delegate).
//
// The bar's own drawing (its background: the background image for the metrics, else the bar tint colour, else a
// translucent white) can be replaced for every bar at once by a class-wide drawing hook.
class UINavigationBar : public UIView {
public:
    using DrawHook = std::function<void(UINavigationBar& bar, CGRect rect)>;

    ~UINavigationBar() override;
    bool initWithFrame(CGRect frame) override;

    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return mItems; }
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool animated = false);
    UINavigationItem* topItem() const { return mItems.empty() ? nullptr : mItems.back().get(); }
    UINavigationItem* backItem() const { return mItems.size() < 2 ? nullptr : mItems[mItems.size() - 2].get(); }
    void pushNavigationItem(const std::shared_ptr<UINavigationItem>& item, bool animated);
    std::shared_ptr<UINavigationItem> popNavigationItemAnimated(bool animated);

    std::weak_ptr<UINavigationBarDelegate> delegate() const { return mDelegate; }
    void setDelegate(std::weak_ptr<UINavigationBarDelegate> delegate) { mDelegate = std::move(delegate); }

    UIBarStyle barStyle() const { return mBarStyle; }
    void setBarStyle(UIBarStyle style) {
        mBarStyle = style;
        setNeedsDisplay();
    }
    bool isTranslucent() const { return mTranslucent; }
    void setTranslucent(bool translucent) { mTranslucent = translucent; }
    std::optional<UIColor> tintColor() const { return mTintColor; }
    void setTintColor(std::optional<UIColor> color) {
        mTintColor = color;
        setNeedsDisplay();
    }
    std::optional<UIColor> barTintColor() const { return mBarTintColor; }
    void setBarTintColor(std::optional<UIColor> color) {
        mBarTintColor = color;
        setNeedsDisplay();
    }
    std::shared_ptr<const UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;
    void setBackgroundImage(std::shared_ptr<const UIImage> image, UIBarMetrics metrics);
    std::shared_ptr<Dictionary> titleTextAttributes() const { return mTitleTextAttributes; }
    void setTitleTextAttributes(std::shared_ptr<Dictionary> attributes) {
        mTitleTextAttributes = std::move(attributes);
    }

    // The looks new bars start with.
    static UINavigationBarAppearance& appearance();
    static void resetAppearance();
    // Replaces every bar's own drawing (an empty hook restores it).
    static void setDrawHook(DrawHook hook);

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    // A touch in the bar that meets no control goes to the nearest item narrower than a finger (44 points) when it
    // lies within the 44-point band centred on that item, as a phone's bar lets a thumb hit a slim arrow.
    UIView* hitTest(CGPoint point, const UIEvent* event) override;
    const char* className() const override { return "UINavigationBar"; }

    // The views of the top item as laid out (tests and the bar's owner).
    UILabel* titleLabel() const { return mTitleLabel.get(); }
    UILabel* promptLabel() const { return mPromptLabel.get(); }
    UIButton* backButton() const { return mBackButton.get(); }
    // Set by a navigation controller: the back button asks it to pop instead of popping the item itself.
    void setBackAction(std::function<void()> action) { mBackAction = std::move(action); }
    // Draws the bar's own background (what the hook replaces).
    void drawBackground(CGRect rect);

private:
    friend class UINavigationItem;
    void itemChanged();
    void backTapped();

    std::vector<std::shared_ptr<UINavigationItem>> mItems;
    std::weak_ptr<UINavigationBarDelegate> mDelegate;
    UIBarStyle mBarStyle = UIBarStyleDefault;
    bool mTranslucent = true;
    std::optional<UIColor> mTintColor;
    std::optional<UIColor> mBarTintColor;
    std::map<int, std::shared_ptr<const UIImage>> mBackgroundImages;
    std::shared_ptr<Dictionary> mTitleTextAttributes;
    std::shared_ptr<UILabel> mTitleLabel;
    std::shared_ptr<UILabel> mPromptLabel;
    std::shared_ptr<UIButton> mBackButton;
    std::vector<std::shared_ptr<UIView>> mShown;
    std::function<void()> mBackAction;
};

} // namespace pf
