#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "platform/av/core/AVAssetExportSession.h"
#include "platform/ui/kit/UIScrollView.h"

namespace pf {
class AVAssetImageGenerator;
class AVURLAsset;
class Dictionary;
class UIButton;
class UIGestureRecognizer;
class UIImage;
class UIImageView;
class UILabel;
class UIPanGestureRecognizer;
class UIView;
} // namespace pf

class ZRSnapshotView;

// The step of the library import that trims the converted movie. A square preview plays the current result; below
// it a strip shows one picture per second of the input (W / 15 points a second, so a screen width is 15 s) under a
// window with two handles that selects 3 to 15 s. Every change of the window that ends (a pan lifted, a scroll that
// decelerated to rest) trims the selected range by a pass-through export into the fixed file "cutting/
// BBqYw5JiQfem5IVmaj0T1A.mp4" of the camera directory, which the preview then plays. The export writes a file beside
// it and takes the fixed name only once it completed, so a failed trim leaves the previous result as it was. The
// sound button mutes the preview only. Next copies the current result (the input itself before any trim) to
// "move/0.mp4" and pushes the effects screen on it; back removes the input and returns to the screen below.
//
// Main thread; the pictures are read on the global queue and trims run on the exporter's thread, each handing its
// result to the main queue. Neither keeps the screen: a screen gone ends the reading and drops the result.
class ZRVideoCuttingViewController : public ZRViewController, public pf::UIScrollViewDelegate {
public:
    // Seconds per strip point.
    static constexpr float kPointsPerSecond = 21.4f;
    static constexpr float kMaxDuration = 15;
    static constexpr int kPictureSize = 480;
    static constexpr int kMaxCovers = 32767;
    // The y of the strip, handles, veils and window as they move (the strip's top on a 320-point-wide screen).
    static constexpr pf::CGFloat kStripY = 379;
    static constexpr pf::CGFloat kStripHeight = 77;
    static constexpr pf::CGFloat kHandleWidth = 20;
    static constexpr const char* kCuttingDirectoryName = "cutting";
    static constexpr const char* kCuttingFileName = "BBqYw5JiQfem5IVmaj0T1A.mp4";
    static constexpr const char* kMoveDirectoryName = "move";
    static constexpr const char* kMoveFileName = "0.mp4";

    static std::shared_ptr<ZRVideoCuttingViewController> createWithPath(const std::string& moviePath);
    // Opens the movie; one longer than 15 s starts trimming its first 15 s at once.
    bool initWithPath(const std::string& moviePath);
    ~ZRVideoCuttingViewController() override;

    void loadView() override;
    void viewWillDisappear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // Reads the strip's pictures in the background (called at the end of loadView).
    void selectVideoCoverImage();
    // Trims the window into the fixed file.
    void cuttingVideo();
    // After a trim: shows the window's first second and plays the result.
    void cuttingVideoCompleted();

    // The pans of the window and of the handles, and the strip's scrolling.
    void slidView(pf::UIGestureRecognizer& pan);
    void selectViewSlid(pf::UIGestureRecognizer& pan);
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(pf::UIScrollView& scrollView) override;

    // The strip's pictures: a generator on the input (turned upright, at most 2000 x 2000) and the picture at a whole
    // second drawn into a 480 x 480 bitmap (null when the input shows nothing there).
    static std::shared_ptr<pf::AVAssetImageGenerator> coverGenerator(const std::shared_ptr<pf::AVURLAsset>& asset);
    static std::shared_ptr<const pf::UIImage> coverImageAtSecond(pf::AVAssetImageGenerator& generator,
                                                                 std::int32_t second);

    void changeSound();
    void onPlay();
    void onBack();
    void onNext();

    // ---- state
    const std::string& moviePath() const { return mMoviePath; }
    std::int32_t totalSeconds() const { return mTotalSeconds; }
    float originTime() const { return mOriginTime; }
    float endedTime() const { return mEndedTime; }
    float tempDuration() const { return mTempDuration; }
    float imageOffset() const { return mImageOffset; }
    // The current result: the input until a trim completed, then the fixed file.
    const std::string& cuttingDirectory() const { return mCuttingDirectory; }
    // Whether a trim runs.
    bool isCutting() const { return mExportSession != nullptr; }

    // ---- views (null while released)
    ZRSnapshotView* snapshotView() const { return mSnapshotView.get(); }
    pf::UIButton* soundButton() const { return mSoundButton.get(); }
    pf::UIButton* backButton() const { return mBackButton.get(); }
    pf::UIButton* nextButton() const { return mNextButton.get(); }
    pf::UIScrollView* scrollView() const { return mScrollView.get(); }
    pf::UIImageView* coverView(int second) const;
    pf::UIView* slidView() const { return mSlidView.get(); }
    pf::UIImageView* leftHandle() const { return mSelectedView[0].get(); }
    pf::UIImageView* rightHandle() const { return mSelectedView[1].get(); }
    pf::UIImageView* lineView(int index) const { return mLineView[size_t(index)].get(); }
    pf::UIImageView* leftVeil() const { return mBackgroundView[0].get(); }
    pf::UIImageView* rightVeil() const { return mBackgroundView[1].get(); }

    const char* className() const override { return "ZRVideoCuttingViewController"; }

private:
    // Where the strip ends on the screen: min(W, totalSeconds x W / 15).
    pf::CGFloat stripEnd() const;
    // The window's times from the handles, the strip's offset and the right handle's right edge.
    void updateTimes(pf::CGFloat rightEdge);
    // Shows the picture in the preview with its play button, then plays.
    void showAndPlay(const std::shared_ptr<const pf::UIImage>& image);
    void deliverCover(const std::shared_ptr<const pf::UIImage>& image, int second);
    void trimFinished(std::uint64_t trim, pf::AVAssetExportSessionStatus status, const std::string& output);
    void showPlayButton(bool shown);
    std::shared_ptr<ZRVideoCuttingViewController> self();

    std::string mMoviePath;
    std::shared_ptr<pf::AVURLAsset> mUrlAsset;
    std::int32_t mTotalSeconds = 0;
    float mOriginTime = 0;
    float mEndedTime = 0;
    float mTempDuration = 0;
    float mImageOffset = 0;
    std::string mCuttingDirectory;
    // The running trim and its number (a later trim replaces an earlier one, whose end is then ignored).
    std::shared_ptr<pf::AVAssetExportSession> mExportSession;
    std::uint64_t mTrims = 0;

    std::shared_ptr<pf::UIButton> mBackButton;
    std::shared_ptr<pf::UIButton> mNextButton;
    std::shared_ptr<pf::UILabel> mTitleLabel;
    std::shared_ptr<ZRSnapshotView> mSnapshotView;
    std::shared_ptr<pf::UIButton> mSoundButton;
    std::shared_ptr<pf::UIScrollView> mScrollView;
    // One picture per second of the strip (the import admits movies of at most 180 s; at most kMaxCovers).
    std::vector<std::shared_ptr<pf::UIImageView>> mCoverView;
    std::shared_ptr<pf::UIView> mSlidView;
    std::array<std::shared_ptr<pf::UIImageView>, 2> mSelectedView;
    std::array<std::shared_ptr<pf::UIImageView>, 2> mLineView;
    std::array<std::shared_ptr<pf::UIImageView>, 2> mBackgroundView;
    std::shared_ptr<pf::UIPanGestureRecognizer> mSelectedPan0;
    std::shared_ptr<pf::UIPanGestureRecognizer> mSelectedPan1;
};
