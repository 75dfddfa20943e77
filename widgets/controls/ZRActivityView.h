#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UIView.h"

namespace pf {
class UIActivityIndicatorView;
class UILabel;
class UIWindow;
} // namespace pf

class ZRActivityView;

// Told when a waiting overlay has left the screen.
class ZRActivityViewDelegate {
public:
    virtual ~ZRActivityViewDelegate() = default;
    virtual void activityViewDidDismiss(ZRActivityView& activityView) = 0;
};

// The waiting overlay: a full-screen layer in a window of its own at the status bar's level (never the key window),
// with a large white spinner and an optional title in a dark rounded box. While it shows it takes every touch; it
// stays at least one second from its last showWithTitle() (a last message given to dismissWithTitle() the toast's
// usual time from when it shows, so that it can be read), and tells its delegate (held weakly) once it has left the
// screen. Main thread only.
class ZRActivityView : public pf::UIView {
public:
    static std::shared_ptr<ZRActivityView> create() { return pf::UIView::create<ZRActivityView>(pf::CGRectZero); }
    ~ZRActivityView() override;

    bool initWithFrame(pf::CGRect frame) override;

    // Shows the overlay (the window made on first use) with the spinner and the title (none when null or empty),
    // fading in over 0.25 s. Again on a shown overlay: the time stamp restarts and the layout follows the new title.
    void showWithTitle(const std::optional<std::string>& title);
    // Fades out over 0.25 s once delayTimeInterval() has passed (and a last message its stay), then leaves the window.
    void dismiss();
    // A non-empty title replaces the spinner as a last message, which stays KXToastView::kDefaultStay seconds from
    // now; touches pass through from now on; then dismiss().
    void dismissWithTitle(const std::optional<std::string>& title);
    // What is left of the overlay's first second since its last showWithTitle(): 1 - e for 0 <= e < 1, else 0.
    double delayTimeInterval() const;
    // Places the box, spinner and title for the bounds and title.
    void calculateLayoutForBounds(pf::CGRect bounds, const std::optional<std::string>& title);

    std::shared_ptr<ZRActivityViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRActivityViewDelegate>& delegate);
    // Clears the delegate when it is that object (objects going away call it, from their destructors too).
    void detachDelegate(const ZRActivityViewDelegate* object);

    bool hidesBackground() const { return mHidesBackground; }
    // Hides the box: only the spinner and title show.
    void setHidesBackground(bool hides);

    // When the overlay was last shown, in seconds since 1970.
    double appearedTimestamp() const { return mAppearedTimestamp; }
    pf::UIWindow* overlayWindow() const { return mWindow.get(); }
    pf::UIView* contentView() const { return mContentView.get(); }
    pf::UIActivityIndicatorView* activityIndicatorView() const { return mActivityIndicatorView.get(); }
    pf::UILabel* textLabel() const { return mTextLabel.get(); }

    void didMoveToSuperview() override;
    const char* className() const override { return "ZRActivityView"; }

private:
    void fadeOut(uint64_t serial);
    uint64_t beginStep();

    std::shared_ptr<pf::UIWindow> mWindow;
    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
    std::shared_ptr<pf::UILabel> mTextLabel;
    std::weak_ptr<ZRActivityViewDelegate> mDelegate;
    const ZRActivityViewDelegate* mDelegateIdentity = nullptr; // compared only, never followed
    double mAppearedTimestamp = 0;
    double mMessageShownAt = -1; // when the last message showed (seconds since 1970), < 0 when none shows
    bool mHidesBackground = false;
    uint64_t mSerial = 0;
    uint64_t mFadeTimer = 0; // the pending wait before the fade-out, 0 when none
};
