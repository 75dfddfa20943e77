/*
 * Makes new pictures by cropping, stretching, proportional scaling and turning. The scaling calls
 * work out a rectangle and share one helper that opens an image context, draws, takes the result
 * and closes the context; turning draws by itself because it needs its own coordinate system.
 * Arguments are checked before a context is opened, so an early nullptr leaves the context stack
 * as it was.
 */
#include "widgets/image/UIImage+Resizing.h"

#include <cmath>

#include "platform/ui/graphics/UIGraphics.h"

using namespace pf;

namespace UIImage_Resizing {
namespace {

bool hasArea(CGSize s) {
    // NaN fails the comparisons and infinity fails isfinite, so both count as no area, like zero
    // and negative sides.
    return s.width > 0 && s.height > 0 && std::isfinite(s.width) && std::isfinite(s.height);
}

// The picture drawn into `rect` of a canvas of the size.
UIImageRef drawnInCanvas(const UIImageRef& image, CGSize canvas, CGRect rect) {
    UIGraphicsBeginImageContext(canvas);
    image->drawInRect(rect);
    UIImageRef result = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}

// Scaled by the factor the chooser picks from the width and height ratios, centred across the other direction.
template <class Choose> UIImageRef scaledProportionally(const UIImageRef& self, CGSize target, Choose choose) {
    if (!self || !hasArea(self->size()) || !hasArea(target)) {
        return nullptr;
    }
    CGSize size = self->size();
    CGRect rect = CGRectMake(0, 0, target.width, target.height);
    if (!(size == target)) {
        CGFloat widthFactor = target.width / size.width;
        CGFloat heightFactor = target.height / size.height;
        CGFloat factor = choose(widthFactor, heightFactor);
        rect.size = CGSizeMake(size.width * factor, size.height * factor);
        // The comparison is exact, so the chooser has to return one of its arguments unchanged.
        // For 200 x 100 into 100 x 100 the factors are 0.5 and 1: the smaller gives 100 x 50 at y
        // 25, the larger 200 x 100 at x -50, with the sides cut off by the canvas. Equal factors
        // fill the target and need no shift.
        if (factor == widthFactor && widthFactor != heightFactor) {
            rect.origin.y = (target.height - rect.size.height) * 0.5f;
        } else if (factor == heightFactor && widthFactor != heightFactor) {
            rect.origin.x = (target.width - rect.size.width) * 0.5f;
        }
    }
    return drawnInCanvas(self, target, rect);
}

} // namespace

UIImageRef imageAtRect(const UIImageRef& self, CGRect rect) {
    // A rectangle partly outside is cut down to the overlap. Just the bitmap is passed on, not the
    // source's scale or orientation.
    CGImageRef part = self ? CGImageCreateWithImageInRect(self->CGImage(), rect) : nullptr;
    return part ? UIImage::imageWithCGImage(part) : nullptr;
}

UIImageRef imageByScalingToSize(const UIImageRef& self, CGSize targetSize) {
    if (!self || !hasArea(targetSize)) {
        return nullptr;
    }
    return drawnInCanvas(self, targetSize, CGRectMake(0, 0, targetSize.width, targetSize.height));
}

UIImageRef imageByScalingProportionallyToSize(const UIImageRef& self, CGSize targetSize) {
    return scaledProportionally(self, targetSize, [](CGFloat w, CGFloat h) { return w < h ? w : h; });
}

UIImageRef imageByScalingProportionallyToMinimumSize(const UIImageRef& self, CGSize targetSize) {
    return scaledProportionally(self, targetSize, [](CGFloat w, CGFloat h) { return w > h ? w : h; });
}

UIImageRef imageRotatedByDegrees(const UIImageRef& self, CGFloat degrees) {
    if (!self || !hasArea(self->size()) || !std::isfinite(degrees)) {
        return nullptr;
    }
    CGSize size = self->size();
    CGFloat radians = CGFloat(degrees * M_PI / 180);
    // The bounding box of the turned rectangle: 200 x 100 at 90 degrees gives 100 x 200, at 45
    // degrees about 212.1 each way.
    CGSize canvas =
        CGRectApplyAffineTransform(CGRectMake(0, 0, size.width, size.height), CGAffineTransformMakeRotation(radians))
            .size;
    UIGraphicsBeginImageContext(canvas);
    CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextTranslateCTM(context, canvas.width / 2, canvas.height / 2);
    CGContextRotateCTM(context, radians);
    // CGContextDrawImage draws y-up, so the picture is flipped about its centre, which the
    // translation has made the origin.
    CGContextScaleCTM(context, 1, -1);
    CGContextDrawImage(context, CGRectMake(-size.width / 2, -size.height / 2, size.width, size.height),
                       self->CGImage());
    UIImageRef result = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}

UIImageRef imageRotatedByRadians(const UIImageRef& self, CGFloat radians) {
    // NaN and infinity survive the conversion and are refused by the degree version.
    return imageRotatedByDegrees(self, CGFloat(radians * 180 / M_PI));
}

} // namespace UIImage_Resizing
