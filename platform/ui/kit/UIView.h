#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIResponder.h"

namespace pf {

class UIWindow;
class UIEvent;
class UIGestureRecognizer;
class UIViewController;

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum UIViewContentMode : int {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit,
    UIViewContentModeScaleAspectFill,
    UIViewContentModeRedraw,
    UIViewContentModeCenter,
    UIViewContentModeTop,
    UIViewContentModeBottom,
    UIViewContentModeLeft,
    UIViewContentModeRight,
    UIViewContentModeTopLeft,
    UIViewContentModeTopRight,
    UIViewContentModeBottomLeft,
    UIViewContentModeBottomRight,
};

// A rectangle of the screen with its subviews. Geometry is kept as the centre (in the superview's space), the
// bounds and a transform about the centre; the frame is derived from them. setFrame is virtual and every frame set
// by the platform (autoresizing, layout) goes through it, so an overriding view sees (and may snap) each one.
// Autoresizing runs inside setFrame (and setBounds) when the size changes.
//
// Views are made with create<T>(frame): make_shared<T>() then the virtual initWithFrame(); a failed init gives
// nullptr. Subviews are held strongly, the superview weakly (a plain pointer the superview clears).
class UIView : public UIResponder {
public:
    template <class T = UIView> static std::shared_ptr<T> create(CGRect frame = CGRectZero) {
        auto view = std::make_shared<T>();
        if (!view->initWithFrame(frame)) {
            return nullptr;
        }
        return view;
    }
    UIView();
    ~UIView() override;
    // Sets the frame; subclasses chain to it and may answer false to fail creation.
    virtual bool initWithFrame(CGRect frame);

    // ---- geometry
    CGRect frame() const;
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return mBounds; }
    void setBounds(CGRect bounds);
    CGPoint center() const { return mCenter; }
    void setCenter(CGPoint center);
    CGAffineTransform transform() const { return mTransform; }
    void setTransform(CGAffineTransform transform);

    unsigned autoresizingMask() const { return mAutoresizingMask; }
    void setAutoresizingMask(unsigned mask) { mAutoresizingMask = mask; }
    bool autoresizesSubviews() const { return mAutoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { mAutoresizesSubviews = on; }

    // From this view's bounds to another view's (nil: this view's window; across windows through the screen).
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;

    // ---- hierarchy
    UIView* superview() const { return mSuperview; }
    std::shared_ptr<UIView> superviewRef() const;
    UIWindow* window() const;
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return mSubviews; }
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, long index);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const UIView* sibling);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const UIView* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const UIView* view);
    void sendSubviewToBack(const UIView* view);
    void exchangeSubviewAtIndex(long index1, long index2);
    bool isDescendantOfView(const UIView* view) const;
    long tag() const { return mTag; }
    void setTag(long tag) { mTag = tag; }
    // This view or the first descendant (depth first, in subview order) with the tag.
    UIView* viewWithTag(long tag);

    // ---- hooks
    virtual void layoutSubviews() {}
    // Draws into UIGraphicsGetCurrentContext(); the base draws nothing.
    virtual void drawRect(CGRect rect);
    // The text a view draws itself rather than through a label or a button (a rich-text view); the test driver's
    // finders and describe() read it. None by default.
    virtual std::string drawnText() const { return {}; }
    virtual void willMoveToSuperview(UIView* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    // A process-wide hook told of every view about to move to another window (nullptr: leaving its window), before
    // the view's own willMoveToWindow; hooks run in the order they were added. Main thread only; a hook stays for
    // the life of the process.
    using WillMoveToWindowHook = std::function<void(UIView&, UIWindow*)>;
    static void addWillMoveToWindowHook(WillMoveToWindowHook hook);
    virtual void didAddSubview(UIView* subview) { (void)subview; }
    virtual void willRemoveSubview(UIView* subview) { (void)subview; }

    // ---- passes
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return mNeedsLayout; }
    void setNeedsDisplay();
    void setNeedsDisplayInRect(CGRect rect);
    bool needsDisplay() const { return mNeedsDisplay; }

    virtual CGSize sizeThatFits(CGSize size) const;
    virtual void sizeToFit();
    UIViewContentMode contentMode() const { return mContentMode; }
    void setContentMode(UIViewContentMode mode) { mContentMode = mode; }

    // ---- looks and interaction
    bool isHidden() const { return mHidden; }
    virtual void setHidden(bool hidden);
    CGFloat alpha() const { return mAlpha; }
    void setAlpha(CGFloat alpha);
    bool clipsToBounds() const { return layer()->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer()->setMasksToBounds(clips); }
    std::optional<UIColor> backgroundColor() const { return mBackgroundColor; }
    virtual void setBackgroundColor(std::optional<UIColor> color);
    bool isOpaque() const { return mOpaque; }
    void setOpaque(bool opaque) { mOpaque = opaque; }
    bool isUserInteractionEnabled() const { return mUserInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { mUserInteractionEnabled = enabled; }
    bool isExclusiveTouch() const { return mExclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { mExclusiveTouch = exclusive; }

    // ---- hit testing: the deepest interactive, visible view under the point (in this view's bounds space)
    virtual UIView* hitTest(CGPoint point, const UIEvent* event);
    virtual bool pointInside(CGPoint point, const UIEvent* event) const;
    // Whether the view takes part in hit testing at all (shown, alpha >= 0.01, interactive).
    bool receivesTouches() const;

    // ---- animations (see UIViewAnimation)
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion = {});
    static void animateWithDuration(double duration, double delay, unsigned options,
                                    const std::function<void()>& animations, std::function<void(bool)> completion);
    static void beginAnimations(const std::string& animationID, Id context = nullptr);
    static void commitAnimations();

    // ---- gesture recognizers, in the order added
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const UIGestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return mRecognizers; }

    // Makes the first responder resign when it is this view or lies inside it; with force, without asking it.
    // Answers whether the editing ended (true when nothing was editing here).
    bool endEditing(bool force);

    // ---- layer
    CALayer* layer() const;
    std::shared_ptr<CALayer> layerRef() const;

    // The controller whose view this is (held weakly; set by the controller), next on the responder chain.
    UIViewController* viewController() const { return mViewController; }

    UIResponder* nextResponder() const override;
    const char* className() const override { return "UIView"; }
    std::string description() const override;

    // From this view's bounds space to the screen.
    CGAffineTransform transformToScreen() const;
    // From this view's bounds space to its superview's (or, for a window, the screen's).
    CGAffineTransform transformToSuperview() const;

protected:
    // The layer class: the base makes a plain CALayer.
    virtual std::shared_ptr<CALayer> makeLayer() const;
    // Resizes the subviews by their masks after this view's bounds size changed from oldSize.
    void resizeSubviewsWithOldSize(CGSize oldSize);

private:
    friend class ViewPasses;
    friend class CALayer;
    friend class UIViewController;
    void boundsSizeChanged(CGSize oldSize);
    void insertSubview(const std::shared_ptr<UIView>& view, size_t index);
    void detachFromSuperview();
    static void notifyWillMoveToWindow(UIView* view, UIWindow* window);
    static void notifyDidMoveToWindow(UIView* view);
    int depth() const;

    CGPoint mCenter;
    CGRect mBounds;
    CGAffineTransform mTransform = CGAffineTransformIdentity;
    unsigned mAutoresizingMask = UIViewAutoresizingNone;
    bool mAutoresizesSubviews = true;
    UIView* mSuperview = nullptr;
    std::vector<std::shared_ptr<UIView>> mSubviews;
    long mTag = 0;
    bool mNeedsLayout = false;
    bool mNeedsDisplay = false;
    bool mDrewNothing = false;
    UIViewContentMode mContentMode = UIViewContentModeScaleToFill;
    bool mHidden = false;
    CGFloat mAlpha = 1;
    std::optional<UIColor> mBackgroundColor;
    bool mOpaque = true;
    bool mUserInteractionEnabled = true;
    bool mExclusiveTouch = false;
    mutable std::shared_ptr<CALayer> mLayer;
    std::vector<std::shared_ptr<UIGestureRecognizer>> mRecognizers;
    UIViewController* mViewController = nullptr;
};

} // namespace pf
