/*
 * Lets the user pick a cover picture for a movie from a strip of frames sampled evenly along it.
 * Building the views starts the sampling on a global queue, and each finished picture comes back
 * to the main queue, where it fills its place in the strip. A drag or a tap on the strip moves a
 * marker; the picture under the marker's centre becomes the large one and sets mFrame. Confirming
 * packs the movie path, that number and the large picture into a dictionary for the
 * ZRVideoPickerController that holds the screen. The sampler and the gesture handlers hold the
 * screen weakly, so they must lock it before touching a view.
 */
#include "app/recording/ZRVideoCoverViewController.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRRecordingButtons.h"
#include "app/recording/ZRVideoPickerController.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetImageGenerator.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIScrollView.h"

namespace {

// The marker's centre stays between kMargin and W - kMargin. At W = 320 the right limit is 285.5,
// the exact centre of a picture at index 7: 16 + 7 * 36 + 17.5.
constexpr pf::CGFloat kMargin = 34.5;
constexpr pf::CGFloat kPictureSide = 35;
// One point more than the side, so neighbours are separated by a gap: the first picture spans 16
// to 51 and the second starts at 52.
constexpr pf::CGFloat kPictureStride = 36;
constexpr pf::CGFloat kPictureLeft = 16;

// Picture i of the sampling: the generator's picture at t, else at the ten later times, drawn into a 480 x 480
// bitmap (left empty without a picture).
std::shared_ptr<const pf::UIImage> samplePicture(pf::AVAssetImageGenerator& generator, double t, double step) {
    // A timescale of 1000 rounds the requested time to milliseconds.
    pf::CGImageRef picture = generator.copyCGImageAtTime(pf::CMTimeMakeWithSeconds(t, 1000), nullptr, nullptr);
    // Each retry moves on by a twentieth of the step, so ten of them reach half a step and never
    // the next picture's time. With a step of 1.25 s the retries run from t + 0.0625 s to t +
    // 0.625 s.
    for (int j = 1; !picture && j <= ZRVideoCoverViewController::kMaxRetries; ++j) {
        picture = generator.copyCGImageAtTime(pf::CMTimeMakeWithSeconds(t + step * 0.05 * j, 1000), nullptr, nullptr);
    }
    const pf::CGFloat side = ZRVideoCoverViewController::kPictureSize;
    // Not opaque and at scale 1: the bitmap has exactly side x side pixels whatever the screen's
    // scale, and it stays transparent when no picture was found.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(side, side), false, 1);
    if (picture) {
        pf::UIImage::imageWithCGImage(picture)->drawInRect(pf::CGRectMake(0, 0, side, side));
    }
    return pf::UIGraphicsEndImageContextTakingImage();
}

} // namespace

std::shared_ptr<ZRVideoCoverViewController> ZRVideoCoverViewController::createWithPath(const std::string& moviePath,
                                                                                     bool maskUsed) {
    // The screen must already be owned by a shared_ptr before its views are loaded, because
    // loadView takes a weak reference from selfRef().
    auto screen = std::make_shared<ZRVideoCoverViewController>();
    if (!screen->initWithPath(moviePath, maskUsed)) {
        return nullptr;
    }
    return screen;
}

bool ZRVideoCoverViewController::initWithPath(const std::string& moviePath, bool maskUsed) {
    if (!initForFullScreenLayout()) {
        return false;
    }
    mMoviePath = moviePath;
    mMaskUsed = maskUsed;
    // Precise timing is not asked for, so the asset may report an estimated duration rather than
    // scan the movie for an exact one.
    auto options = pf::Dictionary::create({{pf::AVURLAssetPreferPreciseDurationAndTimingKey, pf::Number::numberWithBool(false)}});
    mUrlAsset = pf::AVURLAsset::URLAssetWithURL(pf::URL::fileURLWithPath(moviePath), options);
    mFrame = 0;
    return true;
}

ZRVideoCoverViewController::~ZRVideoCoverViewController() {
    // Inside a destructor these calls reach this class's own versions, which then call the base
    // class's.
    releaseUI();
    releaseOthers();
}

double ZRVideoCoverViewController::durationSeconds(pf::CMTime duration) {
    // An invalid or indefinite duration counts as 0, so the sampling arithmetic never meets a NaN
    // or an infinity.
    if (!pf::CMTIME_IS_NUMERIC(duration) || duration.timescale <= 0) {
        return 0;
    }
    return pf::CMTimeGetSeconds(duration);
}

std::int64_t ZRVideoCoverViewController::durationWholeSeconds(pf::CMTime duration) {
    if (!pf::CMTIME_IS_NUMERIC(duration) || duration.timescale <= 0) {
        return 0;
    }
    // Integer division drops the fraction: 7990 / 1000 gives 7. The check above also keeps a zero
    // timescale out of the divisor.
    return duration.value / duration.timescale;
}

double ZRVideoCoverViewController::sampleTime(double duration, bool maskUsed, int index) {
    // With the mask the first second is left out and the rest is cut into eighths. A 9 s movie
    // gives 1, 2, 3 s and so on; without the mask a 10 s movie gives 0, 1.25, 2.5 s. Index 8 would
    // be the movie's very end.
    const double start = maskUsed ? 1.0 : 0.0;
    const double step = (duration - start) * 0.125;
    return start + index * step;
}

pf::UIImageView* ZRVideoCoverViewController::coverEffectView(int index) const {
    // Null for an index out of range and also while the views are released, so callers need a
    // single check.
    return index >= 0 && index < kNumberOfCovers ? mCoverEffectViews[size_t(index)].get() : nullptr;
}

void ZRVideoCoverViewController::loadView() {
    ZRViewController::loadView();
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    // Selects between two layouts for everything below the large picture. At W = 320 the shorter
    // one ends exactly at 480: 320 + 75 + 85.
    mIsLongScreen = H > 480;
    std::weak_ptr<ZRVideoCoverViewController> weak =
        std::static_pointer_cast<ZRVideoCoverViewController>(selfRef());

    mContentView = pf::UIView::create(pf::CGRectMake(0, 0, W, H));
    mContentView->setBackgroundColor(gColorBackground);
    mContentView->setUserInteractionEnabled(true);
    mContentView->setExclusiveTouch(false);
    mWrapperView->addSubview(mContentView);

    mBackButton = ZRRecordingButtons::back(pf::CGRectMake(0, 0, 44, 44), weak,
                                           ZRRecordingButtons::call(weak, &ZRVideoCoverViewController::onBack));
    mContentView->addSubview(mBackButton);

    mTitleLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(80, 0, 160, 44));
    mTitleLabel->setBackgroundColor(gColorBackground);
    mTitleLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mTitleLabel->setTextColor(gColorWhite);
    mTitleLabel->setFont(gBoldFont19);
    mTitleLabel->setText(pf::localizedString("COVER"));
    mContentView->addSubview(mTitleLabel);

    std::string nextTitle = pf::localizedString("DONE");
    // The holder's own finish text, when it has one, replaces the default title. Under any other
    // navigation controller, or none, the cast gives null and the default stays.
    if (auto* road = dynamic_cast<ZRVideoPickerController*>(navigationController())) {
        if (!road->finishText().empty()) {
            nextTitle = road->finishText();
        }
    }
    mNextButton = ZRRecordingButtons::next(W, 44, nextTitle, weak,
                                           ZRRecordingButtons::call(weak, &ZRVideoCoverViewController::onNext));
    mContentView->addSubview(mNextButton);

    mCoverSelectedImageView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, 44, W, W));
    mCoverSelectedImageView->setContentMode(pf::UIViewContentModeScaleAspectFit);
    mCoverSelectedImageView->setClipsToBounds(true);
    mContentView->addSubview(mCoverSelectedImageView);

    // Below the large picture, by screen height.
    const pf::CGFloat pictureY = mIsLongScreen ? 34.5 : 25;
    mPromptLabel = pf::UIView::create<pf::UILabel>(mIsLongScreen ? pf::CGRectMake(0, W + 44, W, 43)
                                                                 : pf::CGRectMake(0, W + 50, W, 25));
    mPromptLabel->setBackgroundColor(gColorClear);
    mPromptLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mPromptLabel->setTextColor(gColorWhite);
    mPromptLabel->setFont(mIsLongScreen ? pf::UIFont::systemFontOfSize(19) : gFont16);
    mPromptLabel->setText(pf::localizedString("PLEASE_SELECT_YOUR_COVER"));
    mContentView->addSubview(mPromptLabel);

    if (mIsLongScreen) {
        mLineView = pf::UIView::create(pf::CGRectMake(0, W + 87, W, 1));
        mLineView->setBackgroundColor(pf::UIColor::colorWithRed(49 / 255.0, 49 / 255.0, 49 / 255.0, 1));
        mContentView->addSubview(mLineView);
    }

    mCoverImageScrollView = pf::UIView::create<pf::UIScrollView>(
        mIsLongScreen ? pf::CGRectMake(0, W + 88, W, 104) : pf::CGRectMake(0, W + 75, W, 85));
    mCoverImageScrollView->setBounces(false);
    // The strip fits: a finger on it drags the marker, never the content.
    mCoverImageScrollView->setScrollEnabled(false);
    mCoverImageScrollView->setBackgroundColor(gColorClear);
    mContentView->addSubview(mCoverImageScrollView);

    for (int i = 0; i < kNumberOfCovers; ++i) {
        auto picture = pf::UIView::create<pf::UIImageView>(
            pf::CGRectMake(kPictureLeft + kPictureStride * i, pictureY, kPictureSide, kPictureSide));
        picture->setContentMode(pf::UIViewContentModeScaleAspectFit);
        mCoverImageScrollView->addSubview(picture);
        mCoverEffectViews[size_t(i)] = picture;
    }

    // Added after the pictures and before the marker, so it dims the whole strip while the
    // marker's own picture stays bright on top.
    mBackgrounView = pf::UIView::create(pf::CGRectMake(kPictureLeft, pictureY, W - 2 * kPictureLeft, kPictureSide));
    mBackgrounView->setBackgroundColor(pf::UIColor::colorWithRed(0, 0, 0, 0.6));
    mCoverImageScrollView->addSubview(mBackgrounView);

    // Both frames put the marker's centre at x = 34.5, inside the first picture, and level with
    // the strip's middle: 27 + 25 = 34.5 + 17.5 on a long screen, 19.5 + 23 = 25 + 17.5 otherwise.
    mPanBackgrounView = pf::UIView::create(mIsLongScreen ? pf::CGRectMake(9.5, 27, 50, 50)
                                                         : pf::CGRectMake(11.5, 19.5, 46, 46));
    mPanBackgrounView->setBackgroundColor(pf::UIColor::colorWithRed(62 / 255.0, 169 / 255.0, 231 / 255.0, 1));
    mPanBackgrounView->layer()->setCornerRadius(2.5);
    mPanBackgrounView->setClipsToBounds(true);
    mCoverImageScrollView->addSubview(mPanBackgrounView);

    // Inset by 2 points on each side, which leaves the marker's background visible as a border.
    mPanImageView = pf::UIView::create<pf::UIImageView>(mIsLongScreen ? pf::CGRectMake(2, 2, 46, 46)
                                                                      : pf::CGRectMake(2, 2, 42, 42));
    mPanBackgrounView->addSubview(mPanImageView);

    auto pan = pf::UIPanGestureRecognizer::create();
    pan->addTarget(weak, [weak](pf::UIGestureRecognizer& recognizer) {
        if (auto screen = weak.lock()) {
            screen->imagePan(recognizer);
        }
    });
    mCoverImageScrollView->addGestureRecognizer(pan);
    // A tap on a picture of the strip picks it as a drag ending there would.
    auto tap = pf::UITapGestureRecognizer::create();
    tap->addTarget(weak, [weak](pf::UIGestureRecognizer& recognizer) {
        if (auto screen = weak.lock()) {
            screen->imagePan(recognizer);
        }
    });
    mCoverImageScrollView->addGestureRecognizer(tap);

    // Comes last so that the image views exist before the pictures are delivered to them.
    selectVideoCoverImage();
}

void ZRVideoCoverViewController::releaseUI() {
    mContentView.reset();
    mBackButton.reset();
    mTitleLabel.reset();
    mNextButton.reset();
    mCoverSelectedImageView.reset();
    mPromptLabel.reset();
    mLineView.reset();
    mCoverImageScrollView.reset();
    // Pictures still being sampled may arrive after this; deliver then finds null views and drops
    // them.
    for (auto& picture : mCoverEffectViews) {
        picture.reset();
    }
    mBackgrounView.reset();
    mPanBackgrounView.reset();
    mPanImageView.reset();
    ZRViewController::releaseUI();
}

void ZRVideoCoverViewController::releaseOthers() {
    mMoviePath.clear();
    mUrlAsset.reset();
    ZRViewController::releaseOthers();
}

void ZRVideoCoverViewController::selectVideoCoverImage() {
    if (!mUrlAsset) {
        return;
    }
    const double duration = durationSeconds(mUrlAsset->duration());
    const bool maskUsed = mMaskUsed;
    // At index 0 sampleTime returns just the start, 1 s with the mask and 0 without, so this is
    // the same step that sampleTime uses.
    const double step = (duration - sampleTime(0, maskUsed, 0)) * 0.125;
    auto generator = pf::AVAssetImageGenerator::assetImageGeneratorWithAsset(mUrlAsset);
    // Applies the track's rotation, so a movie recorded sideways gives upright pictures.
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize(pf::CGSizeMake(2000, 2000));
    // The sampler keeps the generator; the screen only while it is there: the screen is never released here, and a
    // screen gone ends the sampling.
    std::weak_ptr<ZRVideoCoverViewController> weak =
        std::static_pointer_cast<ZRVideoCoverViewController>(selfRef());
    // The duration, the mask flag and the step are captured by value, so the worker reads no
    // member of the screen.
    pf::DispatchQueue::global()->async([weak, generator, duration, maskUsed, step] {
        for (int i = 0; i < kNumberOfCovers; ++i) {
            // Checked before each picture, so a screen that goes away costs at most the picture in
            // progress.
            if (weak.expired()) {
                return;
            }
            auto image = samplePicture(*generator, sampleTime(duration, maskUsed, i), step);
            pf::DispatchQueue::main()->async([weak, image, i] {
                if (auto screen = weak.lock()) {
                    screen->deliver(image, i);
                }
            });
        }
    });
}

void ZRVideoCoverViewController::deliver(const std::shared_ptr<const pf::UIImage>& image, int index) {
    if (auto* picture = coverEffectView(index)) {
        picture->setImage(image);
    }
    // The marker starts on the first picture, so that one also fills the large view and the
    // marker.
    if (index == 0) {
        if (mCoverSelectedImageView) {
            mCoverSelectedImageView->setImage(image);
        }
        if (mPanImageView) {
            mPanImageView->setImage(image);
        }
    }
}

void ZRVideoCoverViewController::imagePan(pf::UIGestureRecognizer& pan) {
    if (!mCoverImageScrollView || !mPanBackgrounView) {
        return;
    }
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGPoint location = pan.locationInView(mCoverImageScrollView.get());
    // Beyond the margins the marker stays where it was. Vertically it is always held to the middle
    // of the strip, wherever the finger is.
    if (location.x >= kMargin && location.x <= W - kMargin) {
        mPanBackgrounView->setCenter(pf::CGPointMake(location.x, pf::CGRectGetMidY(mCoverEffectViews[0]->frame())));
    }
    const pf::CGPoint centre = mPanBackgrounView->center();
    for (int i = 0; i < kNumberOfCovers; ++i) {
        const auto& picture = mCoverEffectViews[size_t(i)];
        // The marker's centre decides, not the finger. In the gap between two pictures, at x =
        // 51.5 for example, nothing matches and the previous choice stays. The index test skips
        // the work while the marker moves within one picture.
        if (pf::CGRectContainsPoint(picture->frame(), centre) && i != mSelectedIndex) {
            mPanImageView->setImage(picture->image());
            mCoverSelectedImageView->setImage(picture->image());
            mSelectedIndex = i;
            const std::int64_t seconds = mUrlAsset ? durationWholeSeconds(mUrlAsset->duration()) : 0;
            // Computed in whole seconds, multiplying before dividing so that only the final result
            // is truncated. Without an asset it is 0.
            mFrame = static_cast<std::int32_t>(i * seconds / kNumberOfCovers);
        }
    }
}

void ZRVideoCoverViewController::onBack() {
    ZRRecordingButtons::popToScreenBefore(*this);
}

std::shared_ptr<pf::Dictionary> ZRVideoCoverViewController::resultInfo() {
    // The cap is written back to the member, so mFrame itself stays within kMaxFrame afterwards.
    mFrame = std::min(mFrame, std::int32_t(kMaxFrame));
    auto info = pf::MutableDictionary::create();
    // Holds the plain file path as a string, not a URL object.
    info->setObject(pf::String::create(mMoviePath), "url");
    info->setObject(pf::Number::numberWithInt(mFrame), "frame");
    // The "image" key is left out when there is no large picture, so a reader has to allow for its
    // absence.
    if (mCoverSelectedImageView && mCoverSelectedImageView->image()) {
        info->setObject(std::const_pointer_cast<pf::UIImage>(mCoverSelectedImageView->image()), "image");
    }
    return info;
}

void ZRVideoCoverViewController::onNext() {
    auto info = resultInfo();
    // Under any other kind of navigation controller the cast gives null and the result goes
    // nowhere.
    if (auto* road = dynamic_cast<ZRVideoPickerController*>(navigationController())) {
        road->finishWithInfo(info);
    }
}
