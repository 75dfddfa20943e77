#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Bundle;
class Data;
class UIImage;
} // namespace pf

// Pictures of the client-app shares: previews, their limit and scaling, and the application's icon.
class VDSocialShareImageTools {
public:
    // A preview's JPEG size from which it is scaled down.
    static constexpr std::size_t kPreviewLimit = 32768;
    // The longer side of a scaled preview, in points.
    static constexpr double kScaledSide = 200;

    // The JPEG form at quality 1.0; nullptr for no image.
    static std::shared_ptr<const pf::Data> jpegData(const std::shared_ptr<const pf::UIImage>& image);
    // Scaled so that the longer side is 200 points and the shorter keeps the proportion.
    static std::shared_ptr<const pf::UIImage> scaledPreview(const std::shared_ptr<const pf::UIImage>& image);
    // The image made from the bytes; nullptr when they are not a picture.
    static std::shared_ptr<const pf::UIImage> imageWithData(const std::shared_ptr<const pf::Data>& data);
    // The icon names the bundle's Info keys give, in the order they are tried: "CFBundleIcons" /
    // "CFBundlePrimaryIcon" / first of "CFBundleIconFiles", then "CFBundleIconFile", then the first of a top-level
    // "CFBundleIconFiles".
    static std::vector<std::string> applicationIconNames(const pf::Bundle& bundle);
    // The first of the main bundle's icon names that loads as an image; nullptr when none does.
    static std::shared_ptr<const pf::UIImage> applicationIcon();
};
