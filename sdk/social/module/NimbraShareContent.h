#pragma once

#include "platform/foundation/Object.h"
#include "sdk/social/config/VDSocialLocationManager.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class UIImage;
}

// The app's record of what it shares: link, text, title, the image (an image, a data object or a URL string) with
// its thumbnail, whether the image itself goes to a client app, and where the user is.
class NimbraShareContent {
public:
    static std::shared_ptr<NimbraShareContent> create() { return std::make_shared<NimbraShareContent>(); }

    // All three keep the two arguments as they are, whatever kind the image is.
    void addImageWithThumbImageImageUrl(std::shared_ptr<const pf::UIImage> thumbImage, pf::Id imageUrl);
    void addImageWithThumbImageImageSource(std::shared_ptr<const pf::UIImage> thumbImage, pf::Id imageSource);
    void addImageWithThumbImageImageData(std::shared_ptr<const pf::UIImage> thumbImage, pf::Id imageData);

    std::optional<std::string> url;
    std::optional<std::string> description;
    std::optional<std::string> title;
    pf::Id imageObj;
    std::shared_ptr<const pf::UIImage> thumbImage;
    bool isShareImageToApp = false;
    std::optional<VDSocialLocation> locationInfo;
};
