#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UIView.h"

namespace pf {
class UIImage;
class UILabel;
} // namespace pf

// The process's one toast: a dark rounded box in the middle of the front visible window (never the keyboard's) with a
// short text (and optionally a picture above it) that fades in (0.3 s), stays (2 s unless told otherwise) and fades
// out (0.5 s).
//
// States: 0 never shown, 1 fading in, 2 steady (or gone again), 3 fading out. show() during the fade-in only lays
// the toast out anew; dismissWithDelay() during the fade-out does nothing. A show() while the toast stays or fades
// out starts it over with the new text: the fade-out it interrupts no longer takes it off the screen.
// Main thread only.
class KXToastView : public pf::UIView {
public:
    enum State : int32_t { kNeverShown = 0, kFadingIn = 1, kSteady = 2, kFadingOut = 3 };
    // How long a toast stays once faded in, unless told otherwise: the app's usual time for a short message.
    static constexpr int32_t kDefaultStay = 2;

    // The one toast, made on first use.
    static std::shared_ptr<KXToastView> sharedInstance();
    // Makes the one toast; nullptr once it exists, so there is never a second one.
    static std::shared_ptr<KXToastView> create();
    // Takes the one toast off the screen and forgets it, so a fresh one can be made (tests).
    static void resetSharedInstance();

    bool initWithFrame(pf::CGRect frame) override;

    // Shows the text (a null text shows none) for 2 s, without a picture.
    void showTitle(const std::optional<std::string>& title);
    // Shows the text and stays the given seconds once faded in.
    void showTitleWithTimeLen(const std::optional<std::string>& title, int32_t seconds);
    // Shows the picture (may be null) with the text under it.
    void showTitleImage(const std::optional<std::string>& title, std::shared_ptr<const pf::UIImage> image);
    // Lays the toast out, centres it in the front visible window and fades it in; the stay is reset to 2 s.
    void show();
    // Fades out at once.
    void hide();
    // Waits the seconds, then fades out and leaves the window.
    void dismissWithDelay(int32_t seconds);

    int32_t state() const { return mState; }
    int32_t disAppearTime() const { return mDisAppearTime; }
    // The box size of the last layout.
    pf::CGSize size() const { return mSize; }
    pf::CGRect imageRect() const { return mImageRect; }
    pf::UILabel* textLabel() const { return mTextLabel.get(); }
    const std::optional<std::string>& titleText() const { return mTitleText; }
    const std::shared_ptr<const pf::UIImage>& image() const { return mImage; }

    void layoutSubviews() override;
    void drawRect(pf::CGRect rect) override;
    const char* className() const override { return "KXToastView"; }

private:
    void layoutToast();
    void fadeOut(uint64_t serial);
    // A new animation or wait: the older ones' steps no longer act.
    uint64_t beginStep();

    std::shared_ptr<pf::UILabel> mTextLabel;
    std::optional<std::string> mTitleText;
    std::shared_ptr<const pf::UIImage> mImage;
    int32_t mDisAppearTime = 2;
    int32_t mState = kNeverShown;
    pf::CGSize mSize;
    pf::CGRect mImageRect;
    uint64_t mSerial = 0;
    uint64_t mStayTimer = 0; // the pending wait before a fade-out, 0 when none
};
