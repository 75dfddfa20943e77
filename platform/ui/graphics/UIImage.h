#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/graphics/CGContext.h"

namespace pf {

class Data;

enum UIImageOrientation : int {
    UIImageOrientationUp = 0,
    UIImageOrientationDown = 1,
    UIImageOrientationLeft = 2,
    UIImageOrientationRight = 3,
    UIImageOrientationUpMirrored = 4,
    UIImageOrientationDownMirrored = 5,
    UIImageOrientationLeftMirrored = 6,
    UIImageOrientationRightMirrored = 7,
};

enum UIImageResizingMode : int { UIImageResizingModeTile = 0, UIImageResizingModeStretch = 1 };

// An immutable picture: a bitmap, its scale (pixels per point) and orientation, and, for stretchable images, the caps
// kept when it is drawn larger. Size is in points: pixels / scale, width and height swapped for the left and right
// orientations.
class UIImage : public Object {
public:
    // From the main bundle: "<name>@2x.png" at scale 2 (on a screen of scale 2), "<name>.png" or the name as given;
    // failing those, the bundle's "images.manifest" (lines "name width height", in points) gives a flat placeholder
    // of that size. nullptr when nothing matches. Cached by name: the same object for the same name.
    static std::shared_ptr<const UIImage> imageNamed(const std::string& name);
    // Forgets the cache (tests, memory warnings).
    static void clearNamedCache();

    static std::shared_ptr<const UIImage> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<const UIImage> imageWithData(const std::shared_ptr<const Data>& data, CGFloat scale = 1);
    static std::shared_ptr<const UIImage> imageWithData(const uint8_t* bytes, std::size_t length, CGFloat scale = 1);
    static std::shared_ptr<const UIImage> imageWithCGImage(const CGImageRef& image, CGFloat scale = 1,
                                                           UIImageOrientation orientation = UIImageOrientationUp);

    // The same bitmap stretched between caps: the left cap, one stretched column and the rest on the right (a top
    // cap and one stretched row likewise); a cap of 0 scales the whole picture in that direction.
    std::shared_ptr<const UIImage> stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const;
    std::shared_ptr<const UIImage>
    resizableImageWithCapInsets(UIEdgeInsets insets, UIImageResizingMode mode = UIImageResizingModeStretch) const;

    CGSize size() const;
    CGFloat scale() const { return mScale; }
    UIImageOrientation imageOrientation() const { return mOrientation; }
    CGImageRef CGImage() const { return mImage; }
    int leftCapWidth() const { return mLeftCap; }
    int topCapHeight() const { return mTopCap; }
    UIEdgeInsets capInsets() const { return mCapInsets; }
    UIImageResizingMode resizingMode() const { return mResizingMode; }
    bool isStretchable() const;

    // Drawing into UIGraphicsGetCurrentContext(), upright in y-down space, honouring the orientation and the caps.
    void drawAtPoint(CGPoint point) const;
    void drawInRect(CGRect rect) const;
    void drawInRect(CGRect rect, CGBlendMode mode, CGFloat alpha) const;
    // Tiles the rectangle with the picture from the space's origin.
    void drawAsPatternInRect(CGRect rect) const;
    // The same drawing into any context.
    void drawInContext(const CGContextRef& context, CGRect rect) const;

    const char* className() const override { return "UIImage"; }
    std::string description() const override;

    // The screen scale the device profile gives.
    static CGFloat screenScale();

private:
    CGImageRef mImage;
    CGFloat mScale = 1;
    UIImageOrientation mOrientation = UIImageOrientationUp;
    int mLeftCap = 0, mTopCap = 0;
    UIEdgeInsets mCapInsets;
    UIImageResizingMode mResizingMode = UIImageResizingModeStretch;
};

using UIImageRef = std::shared_ptr<const UIImage>;

// PNG (alpha kept) and JPEG (quality 0 to 1) files of the picture, drawn upright; nullptr for no picture.
std::shared_ptr<Data> UIImagePNGRepresentation(const UIImageRef& image);
std::shared_ptr<Data> UIImageJPEGRepresentation(const UIImageRef& image, CGFloat compressionQuality);

// The orientation an EXIF orientation tag (1 to 8) stands for.
UIImageOrientation UIImageOrientationFromExif(int exifOrientation);

} // namespace pf
