/*
 * Collects what one share carries: three texts, a list of image entries and a location. The three
 * public image methods turn a URL, an image or raw data into one generic object and pass it to
 * addImage, which builds a dictionary under the two image keys. The content type depends on that
 * list, so images have to be added before setShareToAPPContentType is called.
 */
#include "sdk/social/share/VDSocialShareContent.h"

#include "platform/foundation/Data.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/config/VDSocialConfig.h"

namespace {
pf::Id mutableId(const std::shared_ptr<const pf::Object>& object) {
    // Entries take non-const objects, so const is cast away here; a null pointer stays null and is
    // caught in addImage.
    return std::const_pointer_cast<pf::Object>(object);
}
} // namespace

VDSocialShareContent::VDSocialShareContent(const std::optional<std::string>& description,
                                           const std::optional<std::string>& url,
                                           const std::optional<std::string>& title)
    : mUrl(url.value_or("")), mTitle(title.value_or("")), mDescription(description.value_or("")),
      mImageObjects(pf::MutableArray::create()), mLocation(VDSocialConfig::currentConfig()->getCacheLocationInfo()) {}

VDSocialShareContent::~VDSocialShareContent() = default;

std::shared_ptr<VDSocialShareContent>
VDSocialShareContent::shareContentWithDescription(const std::optional<std::string>& description,
                                                  const std::optional<std::string>& url,
                                                  const std::optional<std::string>& title) {
    return std::make_shared<VDSocialShareContent>(description, url, title);
}

void VDSocialShareContent::addImage(const std::shared_ptr<const pf::UIImage>& thumbImage, pf::Id image) {
    // Without an image nothing is added, even when a thumbnail was given.
    if (!image) {
        return;
    }
    auto entry = pf::mutableDict();
    // A missing thumbnail leaves its key out of the entry.
    if (thumbImage) {
        entry->setObject(mutableId(thumbImage), kVDSShareThumbImage);
    }
    entry->setObject(std::move(image), kVDSShareSourceImage);
    mImageObjects->addObject(entry);
}

void VDSocialShareContent::addImageWithThumbImageImageUrl(const std::shared_ptr<const pf::UIImage>& thumbImage,
                                                          const std::optional<std::string>& imageUrl) {
    // Only an absent URL is skipped; an empty string still makes an entry.
    addImage(thumbImage, imageUrl ? pf::Id(pf::str(*imageUrl)) : nullptr);
}

void VDSocialShareContent::addImageWithThumbImageImageSource(const std::shared_ptr<const pf::UIImage>& thumbImage,
                                                             const std::shared_ptr<const pf::UIImage>& imageSource) {
    addImage(thumbImage, mutableId(imageSource));
}

void VDSocialShareContent::addImageWithThumbImageImageData(const std::shared_ptr<const pf::UIImage>& thumbImage,
                                                           const std::shared_ptr<const pf::Data>& imageData) {
    addImage(thumbImage, mutableId(imageData));
}

void VDSocialShareContent::addLocationInfo(const std::optional<VDSocialLocation>& location) {
    // An absent location keeps the one already held; setLocation is the way to clear it.
    if (location) {
        mLocation = location;
    }
}

void VDSocialShareContent::setShareToAPPContentType(int32_t contentType) {
    // The check is made once, at this call: with no images a value of 1 is stored as 0, and images
    // added later do not bring it back. setContentType stores its value without this check.
    mContentType = mImageObjects->count() > 0 ? contentType : 0;
}

std::shared_ptr<pf::MutableDictionary> VDSocialShareContent::lastImageEntry() const {
    return pf::as<pf::MutableDictionary>(mImageObjects->lastObject());
}
