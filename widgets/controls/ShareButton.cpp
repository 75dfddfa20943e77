/*
 * Builds a share target's button from two subviews, a picture and a title, and repaints both when
 * the selection changes. create() makes the object and initWithFrameTitle() fills it in, keeping
 * both picture names so that setSelected() can look up the right one later.
 */
#include "widgets/controls/ShareButton.h"

#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

namespace {

// Takes 0 to 255 channels and scales them to 0 to 1, fully opaque: 102 becomes 0.4.
pf::UIColor rgb(int red, int green, int blue) {
    return pf::UIColor::colorWithRed(pf::CGFloat(red) / 255, pf::CGFloat(green) / 255, pf::CGFloat(blue) / 255, 1);
}

const pf::UIColor kNormalTitleColor = rgb(102, 102, 102);
const pf::UIColor kSelectedTitleColor = rgb(62, 169, 231);

} // namespace

std::shared_ptr<ShareButton> ShareButton::create(pf::CGRect frame, const std::string& title,
                                                 const std::string& normalImage, const std::string& selectedImage) {
    // A failed set-up yields null, so callers never get a half-built button.
    auto button = std::make_shared<ShareButton>();
    if (!button->initWithFrameTitle(frame, title, normalImage, selectedImage)) {
        return nullptr;
    }
    return button;
}

bool ShareButton::initWithFrameTitle(pf::CGRect frame, const std::string& title, const std::string& normalImage,
                                     const std::string& selectedImage) {
    if (!pf::UIButton::initWithFrame(frame)) {
        return false;
    }
    // The names are kept before the picture is made, since the first lookup already reads
    // mNormalImage.
    mNormalImage = normalImage;
    mSelectedImage = selectedImage;
    mIcon = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(10, 9, 25, 25));
    mIcon->setImage(pf::UIImage::imageNamed(mNormalImage));
    addSubview(mIcon);
    mTitleLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(45, 10, 80, 23));
    mTitleLabel->setBackgroundColor(pf::UIColor::clearColor());
    mTitleLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mTitleLabel->setTextColor(kNormalTitleColor);
    mTitleLabel->setFont(pf::UIFont::systemFontOfSize(16));
    mTitleLabel->setText(title);
    addSubview(mTitleLabel);
    return true;
}

void ShareButton::setSelected(bool selected) {
    pf::UIButton::setSelected(selected);
    // Until the subviews exist there is nothing to repaint, and only the base class's state
    // changes.
    if (!mIcon) {
        return;
    }
    mTitleLabel->setTextColor(selected ? kSelectedTitleColor : kNormalTitleColor);
    mIcon->setImage(pf::UIImage::imageNamed(selected ? mSelectedImage : mNormalImage));
}
