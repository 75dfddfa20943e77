#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/kit/UIView.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class DispatchQueue;
class Thread;
class Timer;
class UILabel;
class UIWindow;
} // namespace pf
class VDSocialProgressHUD;

// Told when the overlay has been hidden.
class VDSocialProgressHUDDelegate {
public:
    virtual ~VDSocialProgressHUDDelegate() = default;
    virtual void hudWasHidden(VDSocialProgressHUD& hud) { (void)hud; }
};

// The kit's waiting overlay, laid over a whole window or view: a rounded translucent box in its centre with an
// indicator (activity, pie, ring, a custom view or none), a label and a details label. It fades or zooms in and out,
// can hold back its appearance for a grace time and stay up for a minimum time, runs a task on a thread or a queue
// and hides when it ends, dims what lies below it, and turns with the status bar when it lies on a window.
//
// Properties may be read and set from any thread; a change of the mode, custom view, texts, fonts or progress made
// off the main thread reaches the views on the main thread. Everything else is main-thread work.
class VDSocialProgressHUD : public pf::UIView {
public:
    enum Mode : int {
        ModeIndeterminate = 0,
        ModeDeterminate = 1,
        ModeAnnularDeterminate = 2,
        ModeCustomView = 3,
        ModeText = 4,
    };
    enum AnimationType : int { AnimationFade = 0, AnimationZoomOut = 1, AnimationZoomIn = 2 };
    using Block = std::function<void()>;

    static std::shared_ptr<VDSocialProgressHUD> showHUDAddedTo(const std::shared_ptr<pf::UIView>& view, bool animated);
    static bool hideHUDForView(const std::shared_ptr<pf::UIView>& view, bool animated);
    static long hideAllHUDsForView(const std::shared_ptr<pf::UIView>& view, bool animated);
    static std::shared_ptr<VDSocialProgressHUD> HUDForView(const std::shared_ptr<pf::UIView>& view);
    static std::vector<std::shared_ptr<VDSocialProgressHUD>> allHUDsForView(const std::shared_ptr<pf::UIView>& view);

    // initWithView: (the view's bounds; a zero rectangle for none) and initWithWindow:.
    static std::shared_ptr<VDSocialProgressHUD> initWithView(const std::shared_ptr<pf::UIView>& view);
    static std::shared_ptr<VDSocialProgressHUD> initWithWindow(const std::shared_ptr<pf::UIWindow>& window);
    bool initWithFrame(pf::CGRect frame) override;
    ~VDSocialProgressHUD() override;

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    // Runs the task on a new thread of its own; the overlay hides on the main thread when it returns.
    void showWhileExecuting(Block method, bool animated);
    // Runs the block on the queue (the global queue when none); cleanUp and the completion on the main thread.
    void showAnimated(bool animated, Block block, std::shared_ptr<pf::DispatchQueue> queue = nullptr,
                      Block completion = nullptr);

    // ---- properties
    int mode() const;
    void setMode(int mode);
    int animationType() const;
    void setAnimationType(int type);
    std::optional<std::string> labelText() const;
    void setLabelText(std::optional<std::string> text);
    std::optional<std::string> detailsLabelText() const;
    void setDetailsLabelText(std::optional<std::string> text);
    pf::UIFont labelFont() const;
    void setLabelFont(const pf::UIFont& font);
    pf::UIFont detailsLabelFont() const;
    void setDetailsLabelFont(const pf::UIFont& font);
    float opacity() const;
    void setOpacity(float opacity);
    std::optional<pf::UIColor> color() const;
    void setColor(std::optional<pf::UIColor> color);
    float xOffset() const;
    void setXOffset(float offset);
    float yOffset() const;
    void setYOffset(float offset);
    float margin() const;
    void setMargin(float margin);
    pf::CGSize minSize() const;
    void setMinSize(pf::CGSize size);
    bool isSquare() const;
    void setSquare(bool square);
    bool dimBackground() const;
    void setDimBackground(bool dim);
    float graceTime() const;
    void setGraceTime(float seconds);
    float minShowTime() const;
    void setMinShowTime(float seconds);
    bool removeFromSuperViewOnHide() const;
    void setRemoveFromSuperViewOnHide(bool remove);
    bool taskInProgress() const;
    void setTaskInProgress(bool inProgress);
    float progress() const;
    void setProgress(float progress);
    std::shared_ptr<pf::UIView> customView() const;
    void setCustomView(std::shared_ptr<pf::UIView> view);
    std::shared_ptr<VDSocialProgressHUDDelegate> delegate() const;
    void setDelegate(std::weak_ptr<VDSocialProgressHUDDelegate> delegate);
    Block completionBlock() const;
    void setCompletionBlock(Block block);
    std::shared_ptr<pf::UIView> indicator() const { return mIndicator; }
    pf::CGSize size() const { return mSize; }
    // When the overlay became visible (monotonic seconds); nothing while hidden.
    std::optional<double> showStarted() const { return mShowStarted; }
    bool isFinished() const { return mIsFinished; }
    pf::CGAffineTransform rotationTransform() const { return mRotationTransform; }
    pf::UILabel* label() const { return mLabel.get(); }
    pf::UILabel* detailsLabel() const { return mDetailsLabel.get(); }

    // ---- steps
    void handleGraceTimer();
    void handleMinShowTimer();
    void showUsingAnimation(bool animated);
    void hideUsingAnimation(bool animated);
    void done();
    void cleanUp();
    void updateIndicators();
    void updateUIForKeypath(const std::string& keyPath);
    void deviceOrientationDidChange();
    void setTransformForCurrentOrientation(bool animated);

    void layoutSubviews() override;
    void drawRect(pf::CGRect rect) override;
    void didMoveToSuperview() override;
    const char* className() const override { return "VDSocialProgressHUD"; }

private:
    void setupLabels();
    void registerForNotifications();
    void unregisterFromNotifications();
    // A watched property changed: at once on the main thread, else handed to the main thread without waiting.
    void observeValueForKeyPath(const std::string& keyPath);

    mutable std::mutex mPropertyMutex; // the properties' values
    int mMode = ModeIndeterminate;
    int mAnimationType = AnimationFade;
    std::optional<std::string> mLabelText;
    std::optional<std::string> mDetailsLabelText;
    pf::UIFont mLabelFont = pf::UIFont::boldSystemFontOfSize(16);
    pf::UIFont mDetailsLabelFont = pf::UIFont::boldSystemFontOfSize(12);
    float mOpacity = 0.8f;
    std::optional<pf::UIColor> mColor;
    float mXOffset = 0, mYOffset = 0;
    float mMargin = 20;
    pf::CGSize mMinSize;
    bool mSquare = false;
    bool mDimBackground = false;
    float mGraceTime = 0;
    float mMinShowTime = 0;
    bool mRemoveFromSuperViewOnHide = false;
    bool mTaskInProgress = false;
    float mProgress = 0;
    std::shared_ptr<pf::UIView> mCustomView;
    std::weak_ptr<VDSocialProgressHUDDelegate> mDelegate;
    Block mCompletionBlock;

    // Main thread.
    std::shared_ptr<pf::UIView> mIndicator;
    std::shared_ptr<pf::UILabel> mLabel;
    std::shared_ptr<pf::UILabel> mDetailsLabel;
    pf::CGSize mSize;
    pf::CGAffineTransform mRotationTransform = pf::CGAffineTransformIdentity;
    bool mUseAnimation = false;
    bool mIsFinished = false;
    bool mDoneSinceShown = false;
    std::optional<double> mShowStarted;
    std::shared_ptr<pf::Timer> mGraceTimer;
    std::shared_ptr<pf::Timer> mMinShowTimer;
    Block mMethodForExecution;
    std::shared_ptr<pf::Thread> mExecutionThread;
    pf::ObserverToken mOrientationObserver{};
};
