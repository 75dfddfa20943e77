/*
 * Stores an image together with its thumbnail, in the same way for all three methods;
 * NimbraShareImpl later tells the kinds apart by the object's type. A later call replaces both
 * values, even with null.
 */
#include "sdk/social/module/NimbraShareContent.h"

void NimbraShareContent::addImageWithThumbImageImageUrl(std::shared_ptr<const pf::UIImage> thumb, pf::Id imageUrl) {
    thumbImage = std::move(thumb);
    imageObj = std::move(imageUrl);
}

void NimbraShareContent::addImageWithThumbImageImageSource(std::shared_ptr<const pf::UIImage> thumb,
                                                           pf::Id imageSource) {
    thumbImage = std::move(thumb);
    imageObj = std::move(imageSource);
}

void NimbraShareContent::addImageWithThumbImageImageData(std::shared_ptr<const pf::UIImage> thumb, pf::Id imageData) {
    thumbImage = std::move(thumb);
    imageObj = std::move(imageData);
}
