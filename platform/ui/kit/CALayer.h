#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CATransform3D.h"

namespace pf {

class UIImage;
class UIView;

// Where the contents picture goes inside the layer's bounds.
inline constexpr const char* kCAGravityCenter = "center";
inline constexpr const char* kCAGravityTop = "top";
inline constexpr const char* kCAGravityBottom = "bottom";
inline constexpr const char* kCAGravityLeft = "left";
inline constexpr const char* kCAGravityRight = "right";
inline constexpr const char* kCAGravityTopLeft = "topLeft";
inline constexpr const char* kCAGravityTopRight = "topRight";
inline constexpr const char* kCAGravityBottomLeft = "bottomLeft";
inline constexpr const char* kCAGravityBottomRight = "bottomRight";
inline constexpr const char* kCAGravityResize = "resize";
inline constexpr const char* kCAGravityResizeAspect = "resizeAspect";
inline constexpr const char* kCAGravityResizeAspectFill = "resizeAspectFill";

// The drawn side of a view: one layer per view, made from the view's layer class. A view's layer answers the view's
// geometry, hidden flag, alpha and background; the layer keeps what is painted: contents (with gravity and scale),
// corner radius, border, and the shadow settings (kept, never drawn). Platform layers (GL, player) subclass it and
// supply contents.
//
// A layer made on its own (standalone) keeps its own geometry (position of its anchor point in the superlayer,
// bounds, a 3D transform of which the affine part is drawn), and lives in the layer tree of a view through
// addSublayer; a view's sublayers are drawn above its subviews. Changing an animatable property of a standalone
// layer in a tree makes an implicit animation keyed by the property (the transaction's duration), unless the
// transaction disables actions. A view's layer makes none: its view animates inside animation blocks.
//
// Keyed animations (addAnimation) run in virtual time and leave the model as it is (see CAAnimation).
class CALayer : public Object {
public:
    static std::shared_ptr<CALayer> layer();
    ~CALayer() override;

    // The view this layer draws (not retained: the view owns its layer).
    UIView* delegate() const { return mDelegate; }

    // ---- geometry (a view's layer: the view's)
    CGPoint position() const;
    void setPosition(CGPoint position);
    CGRect bounds() const;
    void setBounds(CGRect bounds);
    CGPoint anchorPoint() const { return mAnchorPoint; }
    void setAnchorPoint(CGPoint point) { mAnchorPoint = point; }
    CGRect frame() const;
    void setFrame(CGRect frame);
    CATransform3D transform() const;
    void setTransform(const CATransform3D& transform);
    bool isHidden() const;
    void setHidden(bool hidden);
    std::optional<UIColor> backgroundColor() const;
    void setBackgroundColor(std::optional<UIColor> color);

    // ---- standalone sublayers, in order (a view's subviews are not listed)
    CALayer* superlayer() const { return mSuperlayer; }
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return mSublayers; }
    // A view's layer cannot be added (it lives in its view's tree).
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, size_t index);
    void removeFromSuperlayer();

    // ---- animations
    // Adds a copy under the key (an empty key: kept without one, or under kCATransition for a transition); a copy
    // already under the key is removed. The copy starts at its begin time (now when 0), tells its delegate
    // animationDidStart then, and animationDidStop(YES) after its active duration, then leaves the layer when
    // removedOnCompletion. Removed or replaced, it is told animationDidStop(NO) on the next pass.
    void addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    // Also stops the view's block animations: their completions run on the next pass with NO.
    void removeAllAnimations();
    std::shared_ptr<CAAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    // Keyed animations added and not stopped yet, over every layer (those repeating for ever included).
    static size_t runningAnimationCount();

    // A platform layer (GL) answers the picture it last presented.
    virtual std::shared_ptr<const UIImage> contents() const { return mContents; }
    void setContents(std::shared_ptr<const UIImage> contents);
    const std::string& contentsGravity() const { return mContentsGravity; }
    void setContentsGravity(const std::string& gravity) { mContentsGravity = gravity; }
    CGFloat contentsScale() const { return mContentsScale; }
    void setContentsScale(CGFloat scale) { mContentsScale = scale > 0 ? scale : 1; }

    CGFloat cornerRadius() const { return mCornerRadius; }
    void setCornerRadius(CGFloat radius);
    CGFloat borderWidth() const { return mBorderWidth; }
    void setBorderWidth(CGFloat width) { mBorderWidth = width < 0 ? 0 : width; }
    UIColor borderColor() const { return mBorderColor; }
    void setBorderColor(const UIColor& color) { mBorderColor = color; }
    bool masksToBounds() const { return mMasksToBounds; }
    void setMasksToBounds(bool masks) { mMasksToBounds = masks; }

    // Shadows are kept for those who read them back; the renderer draws none.
    std::optional<UIColor> shadowColor() const { return mShadowColor; }
    void setShadowColor(std::optional<UIColor> color) { mShadowColor = color; }
    CGSize shadowOffset() const { return mShadowOffset; }
    void setShadowOffset(CGSize offset) { mShadowOffset = offset; }
    CGFloat shadowRadius() const { return mShadowRadius; }
    void setShadowRadius(CGFloat radius) { mShadowRadius = radius; }
    CGFloat shadowOpacity() const { return mShadowOpacity; }
    void setShadowOpacity(CGFloat opacity) { mShadowOpacity = opacity; }

    // The view's alpha.
    CGFloat opacity() const;
    void setOpacity(CGFloat opacity);

    // ---- values of properties a subclass declares without a field of its own, kept by the layer under their keys
    // The value under the key; null when none was set.
    Id valueForKey(const std::string& key) const;
    // Keeps the value under the key (null removes it), then notes the change (didChangeValueForKey), so a property
    // the layer draws redraws it.
    void setValueForKey(Id value, const std::string& key);

    // Whether a change of the property redraws the layer (a subclass answers YES for its own drawn properties).
    virtual bool needsDisplayForKey(const std::string& key) const;
    // Notes a change of a property; redraws when needsDisplayForKey answers YES.
    void didChangeValueForKey(const std::string& key);
    void setNeedsDisplay();
    void displayIfNeeded();
    bool needsDisplay() const;

    // Paints the layer's own content into a y-down context of its bounds; by default the view's drawRect.
    virtual void drawInContext(const CGContextRef& context);
    // Draws this layer and its sublayers (the view tree) into the context as the renderer draws them.
    void renderInContext(const CGContextRef& context);

    // The picture drawRect made at the last display pass; null when the view draws nothing of its own.
    std::shared_ptr<const UIImage> backingStore() const { return mBackingStore; }
    void setBackingStore(std::shared_ptr<const UIImage> image) { mBackingStore = std::move(image); }
    // Set by the display pass for a view too large for a picture of its own (more than kMaxBackingPixels a side at
    // the screen's scale, such as a label of a very long text): it keeps no backing store, and the renderer calls
    // drawRect each time it draws the view, into the picture it makes, within the view's bounds.
    static constexpr int kMaxBackingPixels = 32767;
    bool drawsWhenRendered() const { return mDrawsWhenRendered; }
    void setDrawsWhenRendered(bool draws) { mDrawsWhenRendered = draws; }

    const char* className() const override { return "CALayer"; }

protected:
    CALayer() = default;

private:
    friend class UIView;
    struct Keyed {
        std::string key;
        std::shared_ptr<CAAnimation> animation;
    };
    static void stopRemoved(const std::shared_ptr<CAAnimation>& animation);
    void implicitChange(const char* key, CAValue old);
    void removeKeyed(size_t index);
    void animationStarted(const std::shared_ptr<CAAnimation>& animation);
    void animationEnded(const std::shared_ptr<CAAnimation>& animation);

    UIView* mDelegate = nullptr;
    CALayer* mSuperlayer = nullptr;
    std::vector<std::shared_ptr<CALayer>> mSublayers;
    std::vector<Keyed> mAnimations;
    std::map<std::string, Id, std::less<>> mValues;
    CGPoint mPosition;
    CGRect mBounds;
    CGPoint mAnchorPoint{0.5f, 0.5f};
    CATransform3D mTransform;
    bool mHidden = false;
    std::optional<UIColor> mBackgroundColor;
    std::shared_ptr<const UIImage> mContents;
    std::shared_ptr<const UIImage> mBackingStore;
    bool mDrawsWhenRendered = false;
    std::string mContentsGravity = kCAGravityResize;
    CGFloat mContentsScale = 1;
    CGFloat mCornerRadius = 0;
    CGFloat mBorderWidth = 0;
    UIColor mBorderColor = UIColor::blackColor();
    bool mMasksToBounds = false;
    std::optional<UIColor> mShadowColor = UIColor::blackColor();
    CGSize mShadowOffset{0, -3};
    CGFloat mShadowRadius = 3;
    CGFloat mShadowOpacity = 0;
    CGFloat mOpacityWithoutView = 1;
};

// A drawn layer that keeps its tile settings; it draws in one piece.
class CATiledLayer : public CALayer {
public:
    static std::shared_ptr<CATiledLayer> layer();
    CGSize tileSize() const { return mTileSize; }
    void setTileSize(CGSize size) { mTileSize = size; }
    size_t levelsOfDetail() const { return mLevelsOfDetail; }
    void setLevelsOfDetail(size_t levels) { mLevelsOfDetail = levels; }
    size_t levelsOfDetailBias() const { return mLevelsOfDetailBias; }
    void setLevelsOfDetailBias(size_t bias) { mLevelsOfDetailBias = bias; }
    static double fadeDuration() { return 0.25; }
    const char* className() const override { return "CATiledLayer"; }

protected:
    CATiledLayer() = default;

private:
    CGSize mTileSize{256, 256};
    size_t mLevelsOfDetail = 1;
    size_t mLevelsOfDetailBias = 0;
};

} // namespace pf
