#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/kit/UIView.h"

namespace pf {
class UIImage;
class UIImageView;
class UILabel;
} // namespace pf

// The SDK's toast: a rounded dark panel with an optional picture and a line of white text, which fades in, stays a
// while and fades out. Picture and text are centred together on the panel.
class UINotifyView : public pf::UIView {
public:
    using Completion = std::function<void()>;

    static constexpr pf::CGRect defaultFrame() { return pf::CGRect{{0, 0}, {280, 45}}; }

    static std::shared_ptr<UINotifyView> notifyViewWithImage(std::shared_ptr<const pf::UIImage> image,
                                                             const std::string& text);
    bool initWithFrame(pf::CGRect frame) override;

    // Fades in over `speed` seconds, holds `duration` seconds, fades out over `speed`, then the completion. The
    // caller adds the toast to its view; `view` is not used. An interrupted fade ends the sequence there.
    void presentWithDuration(float duration, float speed, pf::UIView* view, Completion completion);
    void fadeAfter(float delay, float speed, Completion completion);

    const std::shared_ptr<const pf::UIImage>& image() const { return mImage; }
    void setImage(std::shared_ptr<const pf::UIImage> image);
    const std::string& text() const { return mText; }
    void setText(const std::string& text);
    float roundness() const { return mRoundness; }
    void setRoundness(float roundness);
    const pf::UIColor& borderColor() const { return mBorderColor; }
    void setBorderColor(pf::UIColor color);
    bool bordered() const { return mBordered; }
    void setBordered(bool bordered) { mBordered = bordered; }
    float destinationOpacity() const { return mDestinationOpacity; }
    void setDestinationOpacity(float opacity) { mDestinationOpacity = opacity; }
    float currentOpacity() const { return mCurrentOpacity; }
    void setCurrentOpacity(float opacity);
    bool isAnimating() const { return mIsAnimating; }

    pf::UIView& backgroundView();
    pf::UIImageView& imageView();
    pf::UILabel& textLabel();
    void ajustTextAndImagePosition();

    const char* className() const override { return "UINotifyView"; }

private:
    std::shared_ptr<const pf::UIImage> mImage;
    std::string mText;
    float mRoundness = 10;
    pf::UIColor mBorderColor = pf::UIColor::clearColor();
    bool mBordered = false;
    float mDestinationOpacity = 0.75f;
    float mCurrentOpacity = 0;
    bool mIsAnimating = false;
    std::shared_ptr<pf::UIView> mBackgroundView;
    std::shared_ptr<pf::UIImageView> mImageView;
    std::shared_ptr<pf::UILabel> mTextLabel;
};
