/*
 * Converts share pictures between image and JPEG data, scales previews, and finds an image to use
 * as the application's icon. The picture methods are stateless and hand nullptr back for a null
 * argument, so calls can be chained without a test between them. For the icon, names are first
 * gathered from the bundle's Info dictionary and then tried in turn until one loads.
 */
#include "sdk/social/share/VDSocialShareImageTools.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/core/VDSocialUtility.h"

namespace {
// Looks at the first element alone: a missing value, a value of another type, an empty array or a
// first element that isn't a string gives nullopt, even if a later element is a string.
std::optional<std::string> firstName(const pf::Id& files) {
    auto list = pf::as<pf::Array>(files);
    if (!list || list->empty()) {
        return std::nullopt;
    }
    auto first = pf::as<pf::String>(list->firstObject());
    return first ? std::optional<std::string>(first->utf8()) : std::nullopt;
}
} // namespace

std::shared_ptr<const pf::Data> VDSocialShareImageTools::jpegData(const std::shared_ptr<const pf::UIImage>& image) {
    return image ? pf::UIImageJPEGRepresentation(image, 1.0) : nullptr;
}

std::shared_ptr<const pf::UIImage>
VDSocialShareImageTools::scaledPreview(const std::shared_ptr<const pf::UIImage>& image) {
    if (!image) {
        return nullptr;
    }
    pf::CGSize size = image->size();
    const pf::CGFloat side = static_cast<pf::CGFloat>(kScaledSide);
    pf::CGSize scaled;
    // The longer side becomes 200 and the other follows the ratio: 800 x 600 gives 200 x 150, and
    // 300 x 600 gives 100 x 200. Smaller pictures are enlarged, so 100 x 50 gives 200 x 100. The
    // width test avoids dividing by zero for a 0 x 0 image, which yields 200 x 200.
    if (size.width >= size.height) {
        scaled = pf::CGSize{side, size.width > 0 ? size.height / size.width * side : side};
    } else {
        scaled = pf::CGSize{size.width / size.height * side, side};
    }
    return VDSocialUtility::imageWithImageSimple(image, scaled);
}

std::shared_ptr<const pf::UIImage> VDSocialShareImageTools::imageWithData(const std::shared_ptr<const pf::Data>& data) {
    return data ? pf::UIImage::imageWithData(data) : nullptr;
}

std::vector<std::string> VDSocialShareImageTools::applicationIconNames(const pf::Bundle& bundle) {
    std::vector<std::string> names;
    auto info = bundle.infoDictionary();
    if (auto icons = pf::as<pf::Dictionary>(info->objectForKey("CFBundleIcons"))) {
        if (auto primary = pf::as<pf::Dictionary>(icons->objectForKey("CFBundlePrimaryIcon"))) {
            if (auto name = firstName(primary->objectForKey("CFBundleIconFiles"))) {
                names.push_back(*name);
            }
        }
    }
    // Names from the three places are appended without removing duplicates, so one name can appear
    // twice; the order here is the order of loading attempts.
    if (auto file = pf::as<pf::String>(info->objectForKey("CFBundleIconFile"))) {
        names.push_back(file->utf8());
    }
    if (auto name = firstName(info->objectForKey("CFBundleIconFiles"))) {
        names.push_back(*name);
    }
    return names;
}

std::shared_ptr<const pf::UIImage> VDSocialShareImageTools::applicationIcon() {
    for (const auto& name : applicationIconNames(*pf::Bundle::main())) {
        if (auto image = pf::UIImage::imageNamed(name)) {
            return image;
        }
    }
    return nullptr;
}
