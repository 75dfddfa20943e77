/*
 * Shows a turning circle with a still marker at its centre and a random distance as text.
 * startAnimating() adds the rotation and makes the first call of updateDistance(), which then
 * reschedules itself on the main run loop for as long as the running flag is set.
 */
#include "widgets/controls/ZRSeekingEffectView.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/globals/ZRGlobals.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CAAnimation.h"

bool ZRSeekingEffectView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    mImageView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(40, 38, 240, 240));
    mImageView->setImage(pf::UIImage::imageNamed("discovering/find_icon_bigcircle_1.png"));
    addSubview(mImageView);

    mLBSIconView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("discovering/find_icon_biglbs_1.png"));
    mLBSIconView->sizeToFit();
    // Centred only after sizeToFit(), which changes the size. The marker is a sibling of the
    // circle, not its child, so the rotation doesn't turn it.
    mLBSIconView->setCenter(mImageView->center());
    addSubview(mLBSIconView);

    mTextLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(40, 310, 240, 32));
    mTextLabel->setBackgroundColor(gColorClear);
    mTextLabel->setTextColor(gColorTextGray);
    mTextLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mTextLabel->setFont(pf::UIFont::boldSystemFontOfSize(30));
    addSubview(mTextLabel);
    return true;
}

void ZRSeekingEffectView::startAnimating() {
    if (mAnimating) {
        return;
    }
    // Must be set before updateDistance(), which schedules a next refresh only while it is true.
    mAnimating = true;
    auto rotation = pf::CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    rotation->setToValue(double(float(2 * M_PI)));
    rotation->setDuration(1.0);
    rotation->setCumulative(true);
    rotation->setRepeatCount(2147483648.0f);
    mImageView->layer()->addAnimation(rotation, kRotationAnimationKey);
    updateDistance();
}

void ZRSeekingEffectView::updateDistance() {
    auto loop = pf::RunLoop::main();
    // Without this, a direct call while running would start a second chain of refreshes.
    loop->cancelPreviousPerformRequests(this);
    const long r = ::random();
    // A remainder of 123455 becomes 123456 and shows as 1234.56km; the + 1 rules out zero.
    const float distance = float(r % 300109 + 1) * 0.01f;
    char text[32];
    std::snprintf(text, sizeof text, "%.2fkm", double(distance));
    mTextLabel->setText(text);
    if (mAnimating) {
        auto self = std::static_pointer_cast<ZRSeekingEffectView>(shared_from_this());
        loop->performAfterDelay([self] { self->updateDistance(); }, 0.1, {pf::kDefaultRunLoopMode}, this);
    }
}

void ZRSeekingEffectView::stopAnimating() {
    mAnimating = false;
    pf::RunLoop::main()->cancelPreviousPerformRequests(this);
    mImageView->layer()->removeAllAnimations();
}
