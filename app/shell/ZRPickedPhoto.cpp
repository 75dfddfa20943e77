/*
 * Turns the image picker's answer into a square JPEG on disk and a smaller copy for the screen.
 * The steps run in order (check, crop, shrink, write), and a failure in them returns the still
 * empty result, since its fields are filled only after the file is written.
 */
#include "app/shell/ZRPickedPhoto.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImagePickerController.h"
#include "widgets/image/UIImage+Resizing.h"

namespace {

// Gives null for a missing dictionary and for an object that is not an image.
std::shared_ptr<const pf::UIImage> imageIn(const std::shared_ptr<pf::Dictionary>& info, const char* key) {
    return info ? std::dynamic_pointer_cast<const pf::UIImage>(info->objectForKey(key)) : nullptr;
}

bool atLeast(const std::shared_ptr<const pf::UIImage>& image, double side) {
    const pf::CGSize size = image->size();
    return size.width >= side && size.height >= side;
}

} // namespace

ZRPickedPhoto ZRPickedPhoto::prepare(const std::shared_ptr<pf::Dictionary>& info, const std::string& path,
                                     double minSide, double maxSide, double copySide) {
    ZRPickedPhoto prepared;
    auto edited = imageIn(info, pf::UIImagePickerControllerEditedImage);
    auto original = imageIn(info, pf::UIImagePickerControllerOriginalImage);
    // The null tests come first because atLeast() dereferences its image.
    if (!edited || !original || !atLeast(original, minSide) || !atLeast(edited, minSide)) {
        return prepared;
    }
    pf::UIImageRef picture = edited;
    pf::CGSize size = picture->size();
    // Sides within half a point of each other count as square. A 640 by 480 picture is cut to 480
    // by 480 starting at x 80, y 0.
    if (std::fabs(size.width - size.height) > 0.5) {
        const pf::CGFloat side = std::min(size.width, size.height);
        picture = UIImage_Resizing::imageAtRect(
            picture,
            pf::CGRectMake(std::trunc((size.width - side) / 2), std::trunc((size.height - side) / 2), side, side));
        if (!picture) {
            return prepared;
        }
        size = picture->size();
    }
    // Testing the width is enough, as the picture is square by now. Smaller pictures are not
    // enlarged.
    if (size.width > maxSide) {
        picture = UIImage_Resizing::imageByScalingToSize(picture, pf::CGSizeMake(maxSide, maxSide));
        if (!picture) {
            return prepared;
        }
    }
    auto jpeg = pf::UIImageJPEGRepresentation(picture, 1.0);
    if (!jpeg) {
        return prepared;
    }
    pf::FileUtil::createDirectories(path.substr(0, path.rfind('/')));
    if (!pf::FileUtil::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(jpeg->bytes()), jpeg->length()))) {
        return prepared;
    }
    prepared.written = picture;
    prepared.screenCopy = UIImage_Resizing::imageByScalingToSize(picture, pf::CGSizeMake(copySide, copySide));
    prepared.path = path;
    return prepared;
}
