#pragma once

#include <array>
#include <memory>

#include "platform/ui/kit/UIView.h"

class KMTabBar;

namespace pf {
class UIImageView;
}

// Told of taps on the main tab bar.
class KMTabBarDelegate {
public:
    virtual ~KMTabBarDelegate() = default;
    // A tap on a part other than the selected one: 0 home, 1 me.
    virtual void tabBarDidSelectItemAtIndex(KMTabBar& bar, unsigned index) = 0;
    // A tap on the shoot part in the middle.
    virtual void tabBarDidSelectShootItem(KMTabBar& bar) = 0;
};

// The app's own tab bar, drawn over the system one: home at the left, the 70-point shoot part in the middle, me at
// the right, each side part (screen width - 70) / 2 wide (cut to whole points), and a 60 x 2 line in the accent
// colour under the selected side. Tapping a side selects it (telling the delegate); the shoot part never changes
// the selection. It carries the tag the system tab bars keep in front. Main thread only.
class KMTabBar : public pf::UIView {
public:
    static constexpr unsigned kHomeIndex = 0;
    static constexpr unsigned kMeIndex = 1;
    static constexpr unsigned kShootIndex = 2;
    static constexpr pf::CGFloat kShootWidth = 70;

    // The bar's colour, the three pictures (home highlighted), the selection line under home.
    bool initWithFrame(pf::CGRect frame) override;

    unsigned selectedIndex() const { return mSelectedIndex; }
    // Only 0 or 1, and only a change: the pictures and the line follow; the delegate hears nothing.
    void setSelectedIndex(unsigned index);
    // The old side's picture goes back to normal, the new one's lights; the line moves under home or me.
    void updateStateWithNewIndex(unsigned index);

    // Left of the shoot part: home; on it (both edges included): shoot; right of it: me.
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;

    std::shared_ptr<KMTabBarDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<KMTabBarDelegate> delegate) { mDelegate = std::move(delegate); }

    unsigned long otherItemWidth() const { return mOtherItemWidth; }
    // 0 home, 1 me, 2 shoot.
    pf::UIImageView* itemView(unsigned index) const { return index < 3 ? mItemViews[index].get() : nullptr; }
    pf::UIView* selectionLineView() const { return mSelectionLineView.get(); }

    const char* className() const override { return "KMTabBar"; }

private:
    std::array<std::shared_ptr<pf::UIImageView>, 3> mItemViews;
    unsigned long mOtherItemWidth = 0;
    std::shared_ptr<pf::UIView> mSelectionLineView;
    unsigned mSelectedIndex = kHomeIndex;
    std::weak_ptr<KMTabBarDelegate> mDelegate;
};
