#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIView.h"

class ZRSegmentedControl;

class ZRSegmentedControlDelegate {
public:
    virtual ~ZRSegmentedControlDelegate() = default;
    virtual void segmentedControlDidSelectIndex(ZRSegmentedControl& control, unsigned index) = 0;
};

// A row of two or more equal-width segments, each a picture view (with its own background colour) under a title,
// framed by 1-point lines above and below, with an accent bar as wide as a segment under the selected one. The
// delegate hears of every change of selection, by touch or by the program, and of nothing else. The number of
// segments is fixed at creation. Main thread only.
class ZRSegmentedControl : public pf::UIView {
public:
    // Null for fewer than two segments.
    static std::shared_ptr<ZRSegmentedControl> create(pf::CGRect frame, unsigned numberOfSegments);

    bool initWithFrame(pf::CGRect frame, unsigned numberOfSegments);
    // Only the initializer above makes a control: this one fails.
    bool initWithFrame(pf::CGRect frame) override;

    // Out of range segments are ignored by the three setters.
    void setTitle(const std::string& title, unsigned segment);
    // The named picture, centred without scaling.
    void setImageNamed(const std::string& name, unsigned segment);
    void setHighlightedImageNamed(const std::string& name, unsigned segment);

    unsigned selectedIndex() const { return mSelectedIndex; }
    // The current index or one of the count or more changes nothing; otherwise the change runs in a 0.18 s animation
    // and the delegate is told the new index.
    void setSelectedIndex(unsigned index);

    const pf::UIColor& normalBackgroundColor() const { return mNormalBackgroundColor; }
    void setNormalBackgroundColor(const pf::UIColor& color);
    const pf::UIColor& highlightedBackgroundColor() const { return mHighlightedBackgroundColor; }
    void setHighlightedBackgroundColor(const pf::UIColor& color);

    std::shared_ptr<ZRSegmentedControlDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRSegmentedControlDelegate>& delegate) { mDelegate = delegate; }

    unsigned numberOfSegments() const { return mNumberOfSegments; }
    pf::UIImageView* imageView(unsigned segment) const;
    pf::UILabel* titleLabel(unsigned segment) const;
    pf::UIView* topLineView() const { return mTopLineView.get(); }
    pf::UIView* bottomLineView() const { return mBottomLineView.get(); }
    pf::UIView* selectionView() const { return mSelectionView.get(); }

    void layoutSubviews() override;
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    const char* className() const override { return "ZRSegmentedControl"; }

private:
    pf::CGRect selectionFrame() const;

    unsigned mNumberOfSegments = 0;
    std::vector<std::shared_ptr<pf::UIImageView>> mImageViews;
    std::vector<std::shared_ptr<pf::UILabel>> mTitleLabels;
    pf::UIColor mNormalBackgroundColor;
    pf::UIColor mHighlightedBackgroundColor;
    std::shared_ptr<pf::UIView> mTopLineView;
    std::shared_ptr<pf::UIView> mBottomLineView;
    std::shared_ptr<pf::UIView> mSelectionView;
    unsigned mSelectedIndex = 0;
    std::weak_ptr<ZRSegmentedControlDelegate> mDelegate;
};
