/*
 * Turns a photo whose bitmap is stored sideways, upside down or mirrored into one whose pixels are
 * already upright, and cuts parts out of pictures. The redraw picks a canvas size and a transform
 * from the orientation, then opens an image context, puts a flip and that transform on it and
 * draws the bitmap once. Cutting is handed on to the resizing code, which works on stored pixels
 * and does not look at the orientation, so a rectangle measured on the upright picture of a turned
 * photo needs the redraw first.
 */
#include "widgets/image/UIImage+PhotoPicker.h"

#include <cmath>

#include "platform/foundation/Exception.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "widgets/image/UIImage+Resizing.h"

using namespace pf;

namespace UIImage_PhotoPicker {

UIImageRef correctOrientation(const UIImageRef& image) {
    if (!image || !image->CGImage()) {
        return nullptr;
    }
    CGImageRef bitmap = image->CGImage();
    const CGFloat w = CGFloat(bitmap->width()), h = CGFloat(bitmap->height());
    const UIImageOrientation orientation = image->imageOrientation();
    CGSize canvas = CGSizeMake(w, h);
    CGAffineTransform transform = CGAffineTransformIdentity;
    const CGFloat pi = CGFloat(M_PI);
    switch (orientation) {
    case UIImageOrientationUp:
        break;
    case UIImageOrientationDown:
        transform = CGAffineTransformRotate(CGAffineTransformMakeTranslation(w, h), pi);
        break;
    case UIImageOrientationLeft:
        canvas = CGSizeMake(h, w);
        // The turn acts on a point before the shift: 270 degrees takes (x, y) to (y, -x), and the
        // shift by w makes that (y, w - x), back inside the h x w canvas.
        transform = CGAffineTransformRotate(CGAffineTransformMakeTranslation(0, w), 3 * pi / 2);
        break;
    case UIImageOrientationRight:
        canvas = CGSizeMake(h, w);
        transform = CGAffineTransformRotate(CGAffineTransformMakeTranslation(h, 0), pi / 2);
        break;
    case UIImageOrientationUpMirrored:
        transform = CGAffineTransformScale(CGAffineTransformMakeTranslation(w, 0), -1, 1);
        break;
    case UIImageOrientationDownMirrored:
        transform = CGAffineTransformScale(CGAffineTransformMakeTranslation(0, h), 1, -1);
        break;
    case UIImageOrientationLeftMirrored:
        canvas = CGSizeMake(h, w);
        transform =
            CGAffineTransformRotate(CGAffineTransformScale(CGAffineTransformMakeTranslation(h, w), -1, 1), 3 * pi / 2);
        break;
    case UIImageOrientationRightMirrored:
        canvas = CGSizeMake(h, w);
        transform = CGAffineTransformRotate(CGAffineTransformMakeScale(-1, 1), pi / 2);
        break;
    default:
        // Raised before the image context is opened, so no context stays behind on the stack.
        raise(kInternalInconsistencyException, "Invalid image orientation");
    }

    UIGraphicsBeginImageContext(canvas);
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight) {
        // Here h, the bitmap's height, is the canvas's width: the two calls together map x to h -
        // x and leave y alone.
        CGContextScaleCTM(context, -1, 1);
        CGContextTranslateCTM(context, -h, 0);
    } else {
        // The flip turns the y-up drawing of the bitmap over within the canvas, so it moves by the canvas height:
        // w for the two mirrored side orientations, whose canvases are w high.
        CGContextScaleCTM(context, 1, -1);
        CGContextTranslateCTM(context, 0, -canvas.height);
    }
    CGContextConcatCTM(context, transform);
    CGContextDrawImage(context, CGRectMake(0, 0, w, h), bitmap);
    UIImageRef upright = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return upright;
}

UIImageRef getSubImage(const UIImageRef& self, CGRect rect) {
    return UIImage_Resizing::imageAtRect(self, rect);
}

} // namespace UIImage_PhotoPicker
