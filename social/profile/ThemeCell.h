#pragma once

#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"

namespace pf {
class UIGestureRecognizer;
class UIImageView;
} // namespace pf

class ThemeCellDelegate {
public:
    virtual ~ThemeCellDelegate() = default;
    // The one view marking the selected theme, moved into whichever cell shows that theme.
    virtual std::shared_ptr<pf::UIView> selectionIndicatorView() = 0;
    virtual void didSelectThemeIndex(unsigned index) = 0;
};

// A black row of up to two theme pictures ("themes/<index>.jpg", 128 x 50) to choose a background theme from; the
// chosen one carries the delegate's selection indicator. Nothing in the app shows it.
class ThemeCell : public ZRTableViewCell {
public:
    static std::shared_ptr<ThemeCell> create(const std::string& reuseIdentifier) {
        return ZRTableViewCell::create<ThemeCell>(pf::UITableViewCellStyleDefault, reuseIdentifier,
                                                  ZRTableViewCell::plainStyleByDefault());
    }
    bool initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                bool plain) override;

    std::shared_ptr<ThemeCellDelegate> delegate() const { return mDelegate.lock(); }
    // Not retained.
    void setDelegate(const std::shared_ptr<ThemeCellDelegate>& delegate) { mDelegate = delegate; }

    // Shows `count` (0 to 2; more reads as 2) themes from `startIndex`; the one whose index is `selectedIndex` gets
    // the selection indicator, centred on it.
    void setNumberOfThemes(unsigned count, unsigned startIndex, unsigned selectedIndex);
    // Each theme picture under the tap tells the delegate its index.
    void onTap(pf::UIGestureRecognizer& recognizer);

    pf::UIImageView* themeView(unsigned index) const { return index < 2 ? mThemeViews[index].get() : nullptr; }
    void layoutSubviews() override;
    const char* className() const override { return "ThemeCell"; }

private:
    std::shared_ptr<pf::UIImageView> mThemeViews[2];
    std::weak_ptr<ThemeCellDelegate> mDelegate;
};
