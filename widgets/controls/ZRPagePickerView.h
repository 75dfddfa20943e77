#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIView.h"

class ZRPagePickerView;

class ZRPagePickerViewDelegate {
public:
    virtual ~ZRPagePickerViewDelegate() = default;
    virtual void pagePickerViewDidSelectIndex(ZRPagePickerView& picker, unsigned index) = 0;
};

// A strip of two or more equal-width titles over an optional background picture, with a 50 x 2 accent bar centred
// under the selected title. A touch selects the title under it and tells the delegate, even when that title was
// already selected. The number of titles is fixed at creation. Main thread only.
//
// With a horizontal inset the titles keep that far from the strip's ends: the sections lie between the insets,
// each as wide as its title plus an equal share of the room left (equal sections when the titles do not fit).
class ZRPagePickerView : public pf::UIView {
public:
    // Null for fewer than two sections.
    static std::shared_ptr<ZRPagePickerView> create(pf::CGRect frame, unsigned numberOfSections);

    bool initWithFrame(pf::CGRect frame, unsigned numberOfSections);
    // Only the initializer above makes a picker: this one fails.
    bool initWithFrame(pf::CGRect frame) override;

    void setBackgroundImage(std::shared_ptr<const pf::UIImage> image);
    pf::CGFloat horizontalInset() const { return mInset; }
    // Negative values count as 0; lays the strip out again.
    void setHorizontalInset(pf::CGFloat inset);
    // Section i's rectangle in the strip: its title lies in it inset by 1, the bar centred under it, touches in it
    // select it.
    pf::CGRect sectionFrame(unsigned section) const;
    // A section of the count or more is ignored.
    void setTitle(const std::string& title, unsigned section);

    unsigned selectedIndex() const { return mSelectedIndex; }
    // The current index or one of the count or more changes nothing. Animated: 0.18 s, ease in and out.
    void setSelectedIndex(unsigned index, bool animated);
    void setSelectedIndex(unsigned index) { setSelectedIndex(index, false); }

    std::shared_ptr<ZRPagePickerViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRPagePickerViewDelegate>& delegate) { mDelegate = delegate; }

    unsigned numberOfSections() const { return mNumberOfSections; }
    pf::UILabel* titleLabel(unsigned section) const;
    pf::UIImageView* backgroundView() const { return mBackgroundView.get(); }
    pf::UIView* selectionView() const { return mSelectionView.get(); }

    void layoutSubviews() override;
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    const char* className() const override { return "ZRPagePickerView"; }

private:
    pf::CGRect selectionFrame() const;

    unsigned mNumberOfSections = 0;
    pf::CGFloat mInset = 0;
    std::vector<std::shared_ptr<pf::UILabel>> mTitleLabels;
    std::shared_ptr<pf::UIImageView> mBackgroundView;
    std::shared_ptr<pf::UIView> mSelectionView;
    unsigned mSelectedIndex = 0;
    std::weak_ptr<ZRPagePickerViewDelegate> mDelegate;
};
