#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"
#include "platform/av/core/CMTime.h"

namespace pf {
class AVURLAsset;
class Dictionary;
class UIButton;
class UIGestureRecognizer;
class UIImage;
class UIImageView;
class UILabel;
class UIScrollView;
class UIView;
} // namespace pf

// The step of the recording road that picks the cover of the finished movie. It samples eight pictures evenly over
// the movie (from 1 s on when a mask effect is in it) on the global background queue, shows them in a strip under
// the large cover picture and lets the user drag a marker along the strip; the next button hands {"url", "frame",
// "image"} to the road (ZRVideoPickerController::finishWithInfo). "frame" is the cover time in whole seconds, at
// most 14. A movie that does not open gives eight empty pictures and a duration of 0 s. Main thread; the pictures
// are read on the background queue and delivered to the main queue one by one, also while the user picks.
class ZRVideoCoverViewController : public ZRViewController {
public:
    static constexpr int kNumberOfCovers = 8;
    static constexpr int kPictureSize = 480;
    static constexpr int kMaxRetries = 10;
    static constexpr int kMaxFrame = 14;

    static std::shared_ptr<ZRVideoCoverViewController> createWithPath(const std::string& moviePath, bool maskUsed);
    bool initWithPath(const std::string& moviePath, bool maskUsed);
    ~ZRVideoCoverViewController() override;

    // Builds the views, then starts the sampling.
    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;

    // Samples the eight pictures in the background (once per loadView).
    void selectVideoCoverImage();
    // Moves the marker to the finger (within the strip's margins) and selects the picture under its centre; the
    // strip's pan and its tap both call it.
    void imagePan(pf::UIGestureRecognizer& pan);
    // Back to the controller just below this one.
    void onBack();
    // The result to the road.
    void onNext();
    // The result as onNext hands it: "url", "frame" (lowered to 14) and, when the large picture shows one,
    // "image".
    std::shared_ptr<pf::Dictionary> resultInfo();

    // A duration in seconds: 0 for a duration that is not a number of a positive time scale.
    static double durationSeconds(pf::CMTime duration);
    // A duration in whole seconds, truncated: 0 for a duration that is not a number of a positive time scale.
    static std::int64_t durationWholeSeconds(pf::CMTime duration);
    // The time of picture i (0..7) of a movie of the duration.
    static double sampleTime(double duration, bool maskUsed, int index);

    const std::string& moviePath() const { return mMoviePath; }
    bool maskUsed() const { return mMaskUsed; }
    std::int32_t frame() const { return mFrame; }
    std::int32_t selectedIndex() const { return mSelectedIndex; }
    bool isLongScreen() const { return mIsLongScreen; }
    pf::UIImageView* coverEffectView(int index) const;
    pf::UIImageView* coverSelectedImageView() const { return mCoverSelectedImageView.get(); }
    pf::UIView* panBackgroundView() const { return mPanBackgrounView.get(); }
    pf::UIImageView* panImageView() const { return mPanImageView.get(); }
    pf::UIScrollView* coverImageScrollView() const { return mCoverImageScrollView.get(); }
    pf::UIButton* nextButton() const { return mNextButton.get(); }
    pf::UIButton* backButton() const { return mBackButton.get(); }

    const char* className() const override { return "ZRVideoCoverViewController"; }

private:
    // Shows picture i where it belongs (nowhere while the views are released).
    void deliver(const std::shared_ptr<const pf::UIImage>& image, int index);

    std::string mMoviePath;
    bool mMaskUsed = false;
    std::shared_ptr<pf::AVURLAsset> mUrlAsset;
    std::int32_t mFrame = 0;
    std::int32_t mSelectedIndex = 0;
    bool mIsLongScreen = false;

    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<pf::UIButton> mBackButton;
    std::shared_ptr<pf::UILabel> mTitleLabel;
    std::shared_ptr<pf::UIButton> mNextButton;
    std::shared_ptr<pf::UIImageView> mCoverSelectedImageView;
    std::shared_ptr<pf::UILabel> mPromptLabel;
    std::shared_ptr<pf::UIView> mLineView;
    std::shared_ptr<pf::UIScrollView> mCoverImageScrollView;
    std::array<std::shared_ptr<pf::UIImageView>, kNumberOfCovers> mCoverEffectViews;
    std::shared_ptr<pf::UIView> mBackgrounView;
    std::shared_ptr<pf::UIView> mPanBackgrounView;
    std::shared_ptr<pf::UIImageView> mPanImageView;
};
