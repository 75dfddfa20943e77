#pragma once

#include "platform/ui/base/UIFont.h"
#include "platform/ui/kit/UIView.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class UIBarButtonItem;
}
class VDSocialPopTip;

// Told when the user dismissed the bubble by a tap.
class VDSocialPopTipDelegate {
public:
    virtual ~VDSocialPopTipDelegate() = default;
    virtual void popTipViewWasDismissedByUser(VDSocialPopTip& popTip) { (void)popTip; }
};

// A speech bubble: a rounded rectangle with a small pointer at a target view (or a bar button item), holding a
// message or a custom view. It places itself in a container view above or below the target, within the container's
// width, and comes and goes with a short animation. The view itself stays transparent: backgroundColor is the fill
// of the bubble.
class VDSocialPopTip : public pf::UIView {
public:
    static std::shared_ptr<VDSocialPopTip> initWithMessage(const std::string& message);
    static std::shared_ptr<VDSocialPopTip> initWithCustomView(const std::shared_ptr<pf::UIView>& customView);
    bool initWithFrame(pf::CGRect frame) override;

    // The bubble's fill (the view's own background stays clear).
    std::optional<pf::UIColor> backgroundColor() const { return mFillColor; }
    void setBackgroundColor(std::optional<pf::UIColor> color) override;
    const pf::UIColor& borderColor() const { return mBorderColor; }
    void setBorderColor(const pf::UIColor& color);
    const std::optional<std::string>& message() const { return mMessage; }
    void setMessage(std::optional<std::string> message);
    const std::shared_ptr<pf::UIView>& customView() const { return mCustomView; }
    void setCustomView(std::shared_ptr<pf::UIView> view);
    const pf::UIColor& textColor() const { return mTextColor; }
    void setTextColor(const pf::UIColor& color) { mTextColor = color; }
    const pf::UIFont& textFont() const { return mTextFont; }
    void setTextFont(const pf::UIFont& font) { mTextFont = font; }
    long textAlignment() const { return mTextAlignment; }
    void setTextAlignment(long alignment) { mTextAlignment = alignment; }
    long animation() const { return mAnimation; }
    void setAnimation(long animation) { mAnimation = animation; }
    pf::CGFloat maxWidth() const { return mMaxWidth; }
    void setMaxWidth(pf::CGFloat width) { mMaxWidth = width; }
    pf::CGFloat cornerRadius() const { return mCornerRadius; }
    void setCornerRadius(pf::CGFloat radius);
    bool disableTapToDismiss() const { return mDisableTapToDismiss; }
    void setDisableTapToDismiss(bool disable) { mDisableTapToDismiss = disable; }
    const std::shared_ptr<pf::Object>& targetObject() const { return mTargetObject; }
    void setTargetObject(std::shared_ptr<pf::Object> target) { mTargetObject = std::move(target); }
    std::shared_ptr<VDSocialPopTipDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<VDSocialPopTipDelegate> delegate) { mDelegate = std::move(delegate); }

    void presentPointingAtView(const std::shared_ptr<pf::UIView>& targetView,
                               const std::shared_ptr<pf::UIView>& containerView, bool animated);
    void presentPointingAtBarButtonItem(const std::shared_ptr<pf::UIBarButtonItem>& barButtonItem, bool animated);
    void dismissAnimated(bool animated);
    void finaliseDismiss();

    // 0: the pointer is on top and the bubble below the target; 1: the pointer at the bottom, the bubble above.
    int getPointDirection() const { return mPointDirection; }
    pf::CGPoint targetPoint() const { return mTargetPoint; }
    pf::CGSize bubbleSize() const { return mBubbleSize; }
    bool isHighlighted() const { return mHighlight; }
    pf::CGRect bubbleFrame() const;
    pf::CGRect contentFrame() const;

    void layoutSubviews() override;
    void drawRect(pf::CGRect rect) override;
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    const char* className() const override { return "VDSocialPopTip"; }

    static constexpr pf::CGFloat kPointerSize = 5;
    static constexpr pf::CGFloat kSidePadding = 2;
    static constexpr pf::CGFloat kTopMargin = 2;

private:
    std::optional<pf::UIColor> mFillColor;
    pf::UIColor mBorderColor;
    std::optional<std::string> mMessage;
    std::shared_ptr<pf::UIView> mCustomView;
    pf::UIColor mTextColor = pf::UIColor::whiteColor();
    pf::UIFont mTextFont = pf::UIFont::boldSystemFontOfSize(14);
    long mTextAlignment = 1;
    long mAnimation = 0;
    pf::CGFloat mMaxWidth = 0;
    pf::CGFloat mCornerRadius = 8;
    bool mDisableTapToDismiss = false;
    std::shared_ptr<pf::Object> mTargetObject;
    std::weak_ptr<VDSocialPopTipDelegate> mDelegate;
    pf::CGSize mBubbleSize;
    int mPointDirection = 0;
    pf::CGPoint mTargetPoint;
    bool mHighlight = false;
};
