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

namespace pf {

class UIImage;
class UIView;
class CAAnimation;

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

// The drawn side of a view: one layer per view, made from the view's layer class. The view keeps the geometry; the
// layer keeps what is painted: contents (with gravity and scale), corner radius, border, opacity, and the shadow
// settings (kept, never drawn). Platform layers (GL, player) subclass it and supply contents.
class CALayer : public Object {
public:
    static std::shared_ptr<CALayer> layer();
    ~CALayer() override;

    // The view this layer draws (not retained: the view owns its layer).
    UIView* delegate() const { return mDelegate; }

    // A platform layer (GL) answers the picture it last presented.
    virtual std::shared_ptr<const UIImage> contents() const { return mContents; }
    void setContents(std::shared_ptr<const UIImage> contents);
    const std::string& contentsGravity() const { return mContentsGravity; }
    void setContentsGravity(const std::string& gravity) { mContentsGravity = gravity; }
    CGFloat contentsScale() const { return mContentsScale; }
    void setContentsScale(CGFloat scale) { mContentsScale = scale > 0 ? scale : 1; }

    CGFloat cornerRadius() const { return mCornerRadius; }
    void setCornerRadius(CGFloat radius) { mCornerRadius = radius < 0 ? 0 : radius; }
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
    CGRect bounds() const;
    CGRect frame() const;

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

    // Stops the view's animations: their completions run on the next pass with NO.
    void removeAllAnimations();

    const char* className() const override { return "CALayer"; }

protected:
    CALayer() = default;

private:
    friend class UIView;
    UIView* mDelegate = nullptr;
    std::shared_ptr<const UIImage> mContents;
    std::shared_ptr<const UIImage> mBackingStore;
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
