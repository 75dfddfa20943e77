#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIView.h"

namespace pf {
class UIImage;
class UIImageView;
class UILabel;
} // namespace pf

// What a list shows in place of rows when it has none: the "general_empty_icon_1.png" icon centred 45 points from
// the top and, under it, a grey text of at most two lines (cut after the second), in a clear view as wide as the
// screen and 180 points high. The text's label is 240 points wide and 36 high, or as high as two lines of its font
// when that is more. A list of other things than videos shows its own icon in the film's place, or none: without
// an icon the text takes the icon's place.
class KMEmptyTipView : public pf::UIView {
public:
    static std::shared_ptr<KMEmptyTipView> create() { return pf::UIView::create<KMEmptyTipView>(); }

    // The frame is always (0, 0, screen width, 180).
    bool initWithFrame(pf::CGRect frame) override;
    void setText(const std::string& text);
    // Another icon, centred where the film is; null for none.
    void setImage(const std::shared_ptr<const pf::UIImage>& image);
    pf::UILabel* tipLabel() const { return mTipLabel.get(); }
    pf::UIImageView* iconView() const { return mIconView.get(); }

    const char* className() const override { return "KMEmptyTipView"; }

private:
    void layOut();

    std::shared_ptr<pf::UIImageView> mIconView;
    std::shared_ptr<pf::UILabel> mTipLabel;
};
