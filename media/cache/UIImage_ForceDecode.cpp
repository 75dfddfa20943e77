/*
 * Decodes a picture's pixels early by drawing it into a bitmap context and wrapping the result in
 * a new image.
 */
#include "media/cache/UIImage_ForceDecode.h"

#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"

namespace UIImage_ForceDecode {

std::shared_ptr<const pf::UIImage> decodedImageWithImage(const std::shared_ptr<const pf::UIImage>& image) {
    if (!image) return nullptr;
    const pf::CGImageRef bitmap = image->CGImage();
    const std::size_t width = pf::CGImageGetWidth(bitmap);
    const std::size_t height = pf::CGImageGetHeight(bitmap);
    // Four bytes a pixel, no row padding: a width of 100 gives rows of 400 bytes.
    auto context = pf::CGBitmapContextCreate(nullptr, width, height, 8, width * 4, pf::CGColorSpaceCreateDeviceRGB(),
                                             pf::kCGImageAlphaPremultipliedFirst | pf::kCGBitmapByteOrder32Little);
    if (!context) return nullptr;
    pf::CGContextDrawImage(context, pf::CGRectMake(0, 0, pf::CGFloat(width), pf::CGFloat(height)), bitmap);
    auto decoded = pf::CGBitmapContextCreateImage(context);
    if (!decoded) return nullptr;
    // The source's own scale is not carried over: 200 pixels at scale 2 measured 100 points, now
    // 200.
    return pf::UIImage::imageWithCGImage(decoded, 1, pf::UIImageOrientationUp);
}

} // namespace UIImage_ForceDecode
