#pragma once

#include "platform/foundation/Object.h"
#include "sdk/social/config/VDSocialLocationManager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Data;
class MutableArray;
class MutableDictionary;
class UIImage;
} // namespace pf

// Keys of an image entry: the image (an image, a data object or a URL string) and its thumbnail (an image).
inline constexpr const char kVDSShareSourceImage[] = "source_image";
inline constexpr const char kVDSShareThumbImage[] = "thumb_image";

// What is shared: the link, title and text, the images in the order they were added (receivers use the last one),
// whether the image itself goes to a client app, and where the user is. Main thread.
class VDSocialShareContent {
public:
    // The three texts copied ("" for nothing), no images, a web page, the kit's last location fix.
    VDSocialShareContent(const std::optional<std::string>& description, const std::optional<std::string>& url,
                         const std::optional<std::string>& title);
    ~VDSocialShareContent();
    static std::shared_ptr<VDSocialShareContent>
    shareContentWithDescription(const std::optional<std::string>& description, const std::optional<std::string>& url,
                                const std::optional<std::string>& title);

    // Each appends an entry only when the image is given; the thumbnail is kept when given.
    void addImageWithThumbImageImageUrl(const std::shared_ptr<const pf::UIImage>& thumbImage,
                                        const std::optional<std::string>& imageUrl);
    void addImageWithThumbImageImageSource(const std::shared_ptr<const pf::UIImage>& thumbImage,
                                           const std::shared_ptr<const pf::UIImage>& imageSource);
    void addImageWithThumbImageImageData(const std::shared_ptr<const pf::UIImage>& thumbImage,
                                         const std::shared_ptr<const pf::Data>& imageData);
    // Replaces the location when one is given.
    void addLocationInfo(const std::optional<VDSocialLocation>& location);
    // The value when at least one image entry is held, 0 otherwise.
    void setShareToAPPContentType(int32_t contentType);

    // The last image entry; nullptr when there is none.
    std::shared_ptr<pf::MutableDictionary> lastImageEntry() const;

    const std::string& url() const { return mUrl; }
    void setUrl(std::string url) { mUrl = std::move(url); }
    const std::string& title() const { return mTitle; }
    void setTitle(std::string title) { mTitle = std::move(title); }
    const std::string& description() const { return mDescription; }
    void setDescription(std::string description) { mDescription = std::move(description); }
    const std::shared_ptr<pf::MutableArray>& imageObjects() const { return mImageObjects; }
    int32_t contentType() const { return mContentType; }
    void setContentType(int32_t contentType) { mContentType = contentType; }
    const std::optional<VDSocialLocation>& location() const { return mLocation; }
    void setLocation(std::optional<VDSocialLocation> location) { mLocation = std::move(location); }

private:
    void addImage(const std::shared_ptr<const pf::UIImage>& thumbImage, pf::Id image);

    std::string mUrl;
    std::string mTitle;
    std::string mDescription;
    std::shared_ptr<pf::MutableArray> mImageObjects;
    int32_t mContentType = 0;
    std::optional<VDSocialLocation> mLocation;
};
