// PNG, JPEG and GIF files come from the photo library, the network and other apps: the decoders must refuse bad ones
// cleanly. A picture is decompressed (a JPEG's pixels are made at their first read), written out again and drawn.
#include <cstddef>
#include <cstdint>

#include "platform/ui/graphics/ImageCodec.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto decoded = pf::ImageCodec::decode(data, size, &error);
    if (!decoded || !decoded->image) {
        return 0;
    }
    const pf::CGImage& image = *decoded->image;
    if (int64_t(image.width()) * image.height() <= 1024 * 1024) {
        (void)image.pixels();
    }
    if (int64_t(image.width()) * image.height() <= 256 * 256) {
        (void)pf::ImageCodec::encodePNG(image);
        auto ui =
            pf::UIImage::imageWithCGImage(decoded->image, 1, pf::UIImageOrientationFromExif(decoded->exifOrientation));
        pf::UIGraphicsBeginImageContext(pf::CGSizeMake(8, 8));
        ui->drawInRect(pf::CGRectMake(0, 0, 8, 8));
        pf::UIGraphicsEndImageContext();
    }
    return 0;
}
