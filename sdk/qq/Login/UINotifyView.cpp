/*
 * Builds a toast from three subviews, a dark panel, a picture and a label, and runs its fade in,
 * hold and fade out. The subviews are made on first access, and the setters store a value, push it
 * to the subview and, for picture or text, lay both out again. The animation is a chain of
 * callbacks from presentWithDuration to fadeAfter; each holds the toast weakly, so a toast
 * released midway ends the chain without its completion.
 */
#include "sdk/qq/Login/UINotifyView.h"

#include <limits>

#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "sdk/qq/Login/PerformBlockAfterDelay.h"

namespace {
pf::UIFont textFont() {
    return pf::UIFont::boldSystemFontOfSize(14);
}
} // namespace

std::shared_ptr<UINotifyView> UINotifyView::notifyViewWithImage(std::shared_ptr<const pf::UIImage> image,
                                                                const std::string& text) {
    auto view = pf::UIView::create<UINotifyView>(defaultFrame());
    if (!view) return nullptr;
    view->setImage(std::move(image));
    view->setText(text);
    return view;
}

// The base initialiser must run first because the panel copies bounds() when it is created, and
// the setters below already create the subviews through their accessors. Adding the panel first
// keeps it behind the picture and the text.
bool UINotifyView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) return false;
    setBackgroundColor(pf::UIColor::clearColor());
    setRoundness(10);
    setBorderColor(pf::UIColor::clearColor());
    mDestinationOpacity = 0.75f;
    setCurrentOpacity(0);
    backgroundView();
    imageView();
    textLabel();
    addSubview(mBackgroundView);
    addSubview(mImageView);
    addSubview(mTextLabel);
    ajustTextAndImagePosition();
    return true;
}

// The accessors only create and configure a subview; initWithFrame puts it into the view tree.
pf::UIView& UINotifyView::backgroundView() {
    if (!mBackgroundView) {
        mBackgroundView = pf::UIView::create(bounds());
        mBackgroundView->layer()->setCornerRadius(mRoundness);
        mBackgroundView->layer()->setBorderWidth(1);
        mBackgroundView->layer()->setBorderColor(mBorderColor);
        mBackgroundView->setBackgroundColor(pf::UIColor::colorWithWhite(0, 0));
    }
    return *mBackgroundView;
}

pf::UIImageView& UINotifyView::imageView() {
    if (!mImageView) {
        mImageView = pf::UIView::create<pf::UIImageView>();
        mImageView->setBackgroundColor(pf::UIColor::clearColor());
        mImageView->setAlpha(0);
        if (mImage) {
            pf::CGSize size = mImage->size();
            mImageView->setFrame(pf::CGRectMake(0, 0, size.width / 2, size.height / 2));
            mImageView->setImage(mImage);
        }
    }
    return *mImageView;
}

pf::UILabel& UINotifyView::textLabel() {
    if (!mTextLabel) {
        mTextLabel = pf::UIView::create<pf::UILabel>();
        mTextLabel->setFont(textFont());
        mTextLabel->setTextColor(pf::UIColor::whiteColor());
        mTextLabel->setBackgroundColor(pf::UIColor::clearColor());
        mTextLabel->setTextAlignment(pf::UITextAlignmentCenter);
        mTextLabel->setNumberOfLines(0);
        mTextLabel->setAlpha(0);
        mTextLabel->setText(mText);
    }
    return *mTextLabel;
}

void UINotifyView::setImage(std::shared_ptr<const pf::UIImage> image) {
    mImage = std::move(image);
    pf::CGSize size = mImage ? mImage->size() : pf::CGSizeZero;
    auto& view = imageView();
    view.setImage(mImage);
    // The picture is shown at half its size, so one of 40 by 40 takes 20 by 20; without a picture
    // the frame is empty and the text is centred alone.
    view.setFrame(pf::CGRectMake(0, 0, size.width / 2, size.height / 2));
    ajustTextAndImagePosition();
}

void UINotifyView::setText(const std::string& text) {
    mText = text;
    textLabel().setText(text);
    ajustTextAndImagePosition();
}

void UINotifyView::setRoundness(float roundness) {
    // Stored before the accessor runs, since a panel created by that call reads mRoundness.
    mRoundness = roundness;
    backgroundView().layer()->setCornerRadius(roundness);
}

void UINotifyView::setBorderColor(pf::UIColor color) {
    mBorderColor = color;
    backgroundView().layer()->setBorderColor(color);
}

void UINotifyView::setCurrentOpacity(float opacity) {
    // Picture and text are either fully shown or hidden; only the panel takes the fraction. At
    // 0.75 the panel is three-quarters black under fully opaque text. Called inside an animation
    // block, the change becomes a fade for all three.
    const pf::CGFloat shown = opacity > 0 ? 1 : 0;
    imageView().setAlpha(shown);
    textLabel().setAlpha(shown);
    backgroundView().setBackgroundColor(pf::UIColor::colorWithWhite(0, opacity));
    mCurrentOpacity = opacity;
}

void UINotifyView::ajustTextAndImagePosition() {
    auto& panel = backgroundView();
    auto& picture = imageView();
    auto& label = textLabel();
    const pf::CGSize panelSize = panel.bounds().size;
    // The unlimited width measures the text without wrapping it.
    const pf::CGSize text = pf::UIStringDrawing::sizeWithFont(
        mText, textFont(), pf::CGSizeMake(std::numeric_limits<pf::CGFloat>::max(), panelSize.height));
    pf::CGRect pictureFrame = picture.frame();
    // Picture and text are centred as one block. On a 280 by 45 panel, a 20 by 20 picture and text
    // 100 wide give x = (280 - 20 - 100) / 2 = 80 and y = 12.5, and the label starts at 100, right
    // after the picture.
    pictureFrame.origin.x = (panelSize.width - pictureFrame.size.width - text.width) / 2;
    pictureFrame.origin.y = (panelSize.height - pictureFrame.size.height) / 2;
    picture.setFrame(pictureFrame);
    label.setFrame(pf::CGRectMake(pictureFrame.origin.x + pictureFrame.size.width, 0, text.width, panelSize.height));
}

void UINotifyView::presentWithDuration(float duration, float speed, pf::UIView*, Completion completion) {
    mIsAnimating = true;
    // shared_from_this requires the toast to be owned by a shared_ptr already, as one from
    // notifyViewWithImage is.
    std::weak_ptr<UINotifyView> weak = std::static_pointer_cast<UINotifyView>(shared_from_this());
    pf::UIView::animateWithDuration(
        speed, 0, 0,
        [weak] {
            if (auto view = weak.lock()) view->setCurrentOpacity(view->mDestinationOpacity);
        },
        [weak, duration, speed, completion](bool finished) {
            auto view = weak.lock();
            // The hold is counted from the end of the fade in: with speed 0.5 and duration 2, the
            // fade out starts at about 2.5 seconds and the completion runs at about 3.
            if (view && finished) view->fadeAfter(duration, speed, completion);
        });
}

void UINotifyView::fadeAfter(float delay, float speed, Completion completion) {
    std::weak_ptr<UINotifyView> weak = std::static_pointer_cast<UINotifyView>(shared_from_this());
    PerformBlockAfterDelay::performBlock(
        [weak, speed, completion] {
            auto view = weak.lock();
            if (!view) return;
            pf::UIView::animateWithDuration(
                speed, 0, 0,
                [weak] {
                    if (auto shown = weak.lock()) shown->setCurrentOpacity(0);
                },
                [weak, completion](bool finished) {
                    auto shown = weak.lock();
                    if (!shown || !finished) return;
                    // Cleared before the completion, so a completion that presents the toast again
                    // does not have its flag overwritten.
                    shown->mIsAnimating = false;
                    if (completion) completion();
                });
        },
        delay);
}
