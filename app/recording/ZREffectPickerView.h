#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIView.h"

class ZREffectPickerView;

class ZREffectPickerViewDelegate {
public:
    virtual ~ZREffectPickerViewDelegate() = default;
    // The user tapped another effect, now the selected one.
    virtual void effectPickerViewDidSelectEffectAtIndex(ZREffectPickerView& picker, unsigned index) = 0;
};

// The effects screen's strip of up to ten effects: round thumbnails with their titles below, side by side in a
// horizontally scrolling view, the selected one ringed in the accent colour. A tap on another effect selects it and
// tells the delegate. The strip starts disabled: neither scrolling nor taking taps until enabled. Main thread only.
class ZREffectPickerView : public pf::UIView {
public:
    static constexpr unsigned kMaxItems = 10;
    // Item pitch, first item's left edge and thumbnail size.
    static constexpr pf::CGFloat kItemPitch = 67;
    static constexpr pf::CGFloat kLeadingMargin = 12;
    static constexpr pf::CGFloat kThumbnailSize = 55;

    bool initWithFrame(pf::CGRect frame) override;

    // The first min(count, 10) titles and named thumbnails become the items (no more than both lists hold); the rest
    // have no frame and cannot be hit.
    void setTitlesImageNames(const std::vector<std::string>& titles, const std::vector<std::string>& imageNames,
                             unsigned count);
    unsigned numberOfItems() const { return mNumberOfFilters; }

    // Selects the item without telling the delegate; an index of 10 or more changes nothing.
    void setSelectedIndex(unsigned index);
    unsigned selectedIndex() const { return mSelectedIndex; }

    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled);

    pf::CGPoint contentOffset() const;
    void setContentOffset(pf::CGPoint offset);

    std::shared_ptr<ZREffectPickerViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZREffectPickerViewDelegate>& delegate) { mDelegate = delegate; }

    pf::UIScrollView* scrollView() const { return mScrollView.get(); }
    pf::UIView* contentView() const { return mContentView.get(); }
    pf::UIImageView* thumbnailView(unsigned index) const;
    pf::UILabel* titleLabel(unsigned index) const;
    // The hit rectangle of an item in the content view (zero past the items in use).
    pf::CGRect selectionRect(unsigned index) const;
    pf::UIView* selectedView() const { return mSelectedView.get(); }

    void layoutSubviews() override;
    const char* className() const override { return "ZREffectPickerView"; }

private:
    void updateSelectedIndex(unsigned index);
    void handleTap(pf::UIGestureRecognizer& recognizer);

    std::shared_ptr<pf::UIScrollView> mScrollView;
    std::shared_ptr<pf::UIView> mContentView;
    std::array<std::shared_ptr<pf::UIImageView>, kMaxItems> mFilterEffectViews;
    std::array<std::shared_ptr<pf::UILabel>, kMaxItems> mTitleLabels;
    std::array<pf::CGRect, kMaxItems> mFilterSelectionRects{};
    std::shared_ptr<pf::UIView> mSelectedView;
    unsigned mNumberOfFilters = 0;
    unsigned mSelectedIndex = 0;
    bool mEnabled = false;
    std::weak_ptr<ZREffectPickerViewDelegate> mDelegate;
};
