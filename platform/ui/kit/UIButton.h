#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UIControl.h"

namespace pf {

class UIImage;
class UIImageView;
class UILabel;

enum UIButtonType : int {
    UIButtonTypeCustom = 0,
    UIButtonTypeRoundedRect = 1,
    UIButtonTypeDetailDisclosure = 2,
    UIButtonTypeInfoLight = 3,
    UIButtonTypeInfoDark = 4,
    UIButtonTypeContactAdd = 5,
    UIButtonTypeSystem = UIButtonTypeRoundedRect,
};

// A control with a title, an image and a background image per state (a state without its own falls back to the
// normal state's).
//
// Where the parts go (the base rule; every step is a virtual method a subclass may override):
// - the content rect is the bounds inset by contentEdgeInsets;
// - the image keeps its size, shrunk (keeping its proportions) to fit the content rect inset by imageEdgeInsets;
// - the title is one line of its font's size, cut to the width left beside the image in the content rect inset by
//   titleEdgeInsets;
// - they sit side by side, image first, as one block placed by the content alignments: horizontally the block
//   (image width + title width) is centred, or put at the left or right edge of each part's own inset rect; fill puts
//   the image at the left and gives the title all the width left; vertically each part is centred, put at the top
//   or bottom, or (fill) takes the whole height of its inset rect.
// showsTouchWhenHighlighted (the glow) and adjustsImageWhenHighlighted/Disabled (the darkening) are kept as flags.
class UIButton : public UIControl {
public:
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
    bool initWithFrame(CGRect frame) override;
    UIButtonType buttonType() const { return mType; }

    void setTitle(const std::string& title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    std::string currentTitle() const;
    void setTitleColor(const UIColor& color, unsigned state);
    std::optional<UIColor> titleColorForState(unsigned state) const;
    void setTitleShadowColor(const UIColor& color, unsigned state);
    std::optional<UIColor> titleShadowColorForState(unsigned state) const;
    void setImage(std::shared_ptr<const UIImage> image, unsigned state);
    std::shared_ptr<const UIImage> imageForState(unsigned state) const;
    std::shared_ptr<const UIImage> currentImage() const { return imageForState(state()); }
    void setBackgroundImage(std::shared_ptr<const UIImage> image, unsigned state);
    std::shared_ptr<const UIImage> backgroundImageForState(unsigned state) const;

    UILabel* titleLabel() const;
    UIImageView* imageView() const;

    UIEdgeInsets contentEdgeInsets() const { return mContentInsets; }
    void setContentEdgeInsets(UIEdgeInsets insets);
    UIEdgeInsets titleEdgeInsets() const { return mTitleInsets; }
    void setTitleEdgeInsets(UIEdgeInsets insets);
    UIEdgeInsets imageEdgeInsets() const { return mImageInsets; }
    void setImageEdgeInsets(UIEdgeInsets insets);

    bool showsTouchWhenHighlighted() const { return mShowsTouch; }
    void setShowsTouchWhenHighlighted(bool on) { mShowsTouch = on; }
    bool adjustsImageWhenHighlighted() const { return mAdjustsHighlighted; }
    void setAdjustsImageWhenHighlighted(bool on) { mAdjustsHighlighted = on; }
    bool adjustsImageWhenDisabled() const { return mAdjustsDisabled; }
    void setAdjustsImageWhenDisabled(bool on) { mAdjustsDisabled = on; }
    bool reversesTitleShadowWhenHighlighted() const { return mReversesShadow; }
    void setReversesTitleShadowWhenHighlighted(bool on) { mReversesShadow = on; }

    virtual CGRect backgroundRectForBounds(CGRect bounds) const;
    virtual CGRect contentRectForBounds(CGRect bounds) const;
    virtual CGRect titleRectForContentRect(CGRect contentRect) const;
    virtual CGRect imageRectForContentRect(CGRect contentRect) const;

    void layoutSubviews() override;
    CGSize sizeThatFits(CGSize size) const override;
    const char* className() const override { return "UIButton"; }
    std::string description() const override;

private:
    CGSize imageSizeIn(CGRect area) const;
    CGSize titleSizeIn(CGRect area, CGFloat imageWidth) const;
    UIButtonType mType = UIButtonTypeCustom;
    std::map<unsigned, std::string> mTitles;
    std::map<unsigned, UIColor> mTitleColors;
    std::map<unsigned, UIColor> mShadowColors;
    std::map<unsigned, std::shared_ptr<const UIImage>> mImages;
    std::map<unsigned, std::shared_ptr<const UIImage>> mBackgrounds;
    mutable std::shared_ptr<UILabel> mTitleLabel;
    mutable std::shared_ptr<UIImageView> mImageView;
    UIEdgeInsets mContentInsets, mTitleInsets, mImageInsets;
    bool mShowsTouch = false;
    bool mAdjustsHighlighted = true;
    bool mAdjustsDisabled = true;
    bool mReversesShadow = false;
};

} // namespace pf
