#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIView.h"

// One half of the gender chooser: a picture and a title side by side, centred together, lit (lighter background,
// highlighted picture, white title) when chosen.
class ZRGenderChooserUnitView : public pf::UIView {
public:
    bool initWithFrame(pf::CGRect frame) override;

    // Each sizes its part and asks for a new layout.
    void setImage(std::shared_ptr<const pf::UIImage> image);
    void setHighlightedImage(std::shared_ptr<const pf::UIImage> image);
    void setTitle(const std::string& title);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return mHighlighted; }

    pf::UIImageView* imageView() const { return mImageView.get(); }
    pf::UILabel* titleLabel() const { return mTitleLabel.get(); }

    // With d = (W - picture width - title width) / 2, less 5 when at least 10, and 0 when below 0: the picture at x d
    // and the title at W - its width - d, both centred vertically (they may overlap in a half too narrow).
    void layoutSubviews() override;
    const char* className() const override { return "ZRGenderChooserUnitView"; }

private:
    std::shared_ptr<pf::UIImageView> mImageView;
    std::shared_ptr<pf::UILabel> mTitleLabel;
    bool mHighlighted = false;
};

// A rounded, bordered box split into two halves, "boy" (index 0) on the left and "girl" (index 1) on the right;
// a touch on a half chooses it. Screens read selectedIndex() when they save; there is no delegate.
class ZRGenderChooserView : public pf::UIView {
public:
    static std::shared_ptr<ZRGenderChooserView> create(pf::CGRect frame) {
        return pf::UIView::create<ZRGenderChooserView>(frame);
    }

    bool initWithFrame(pf::CGRect frame) override;

    unsigned selectedIndex() const { return mSelectedIndex; }
    // 0 or 1; the current index, or any other value, changes nothing.
    void setSelectedIndex(unsigned index);

    ZRGenderChooserUnitView* unitView(unsigned index) const { return index < 2 ? mUnitViews[index].get() : nullptr; }
    pf::UIView* separatorView() const { return mSeparatorView.get(); }

    void layoutSubviews() override;
    // Left of the middle chooses the boy, right of it the girl; the middle itself chooses nothing.
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    const char* className() const override { return "ZRGenderChooserView"; }

private:
    pf::CGFloat halfWidth() const;

    std::shared_ptr<ZRGenderChooserUnitView> mUnitViews[2];
    std::shared_ptr<pf::UIView> mSeparatorView;
    pf::UIColor mHighlightedColor;
    unsigned mSelectedIndex = 0;
};
