/*
 * Two independent helpers, one turning a video file into a small still picture, the other wrapping
 * a picture button as a bar button item.
 */
#include "widgets/controls/UtilFunctions+Views.h"

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetImageGenerator.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "widgets/controls/ZRNavBarButton.h"

namespace {

constexpr pf::CGFloat kThumbnailSide = 640;
constexpr pf::CGFloat kBarButtonHeight = 44;

} // namespace

// Each step that yields nothing ends in null, so callers need one check only.
std::shared_ptr<const pf::UIImage> videoThumbnailAtPath(const std::optional<std::string>& path) {
    if (!path || path->empty()) {
        return nullptr;
    }
    auto asset = pf::AVURLAsset::assetWithPath(*path);
    if (!asset) {
        return nullptr;
    }
    auto generator = pf::AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!generator) {
        return nullptr;
    }
    // Without the track's transform a clip filmed in portrait could come out lying on its side.
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize(pf::CGSizeMake(kThumbnailSide, kThumbnailSide));
    pf::CMTime actual = pf::kCMTimeZero;
    std::shared_ptr<pf::Error> error;
    // CMTimeMake(1, 30) is a value over a timescale, hence 1/30 s.
    pf::CGImageRef picture = generator->copyCGImageAtTime(pf::CMTimeMake(1, 30), &actual, &error);
    if (!picture) {
        return nullptr;
    }
    return pf::UIImage::imageWithCGImage(picture);
}

std::shared_ptr<pf::UIBarButtonItem> barButtonItemWithImages(const std::string& normalImageName,
                                                             const std::optional<std::string>& highlightedImageName,
                                                             std::weak_ptr<const void> target,
                                                             pf::UIControl::Action action) {
    auto image = normalImageName.empty() ? nullptr : pf::UIImage::imageNamed(normalImageName);
    // The width comes from the normal picture alone; a highlighted picture of another size does
    // not change the button.
    const pf::CGFloat width = image ? image->size().width : 0;
    auto button = pf::UIView::create<ZRNavBarButton>(pf::CGRectMake(0, 0, width, kBarButtonHeight));
    button->setImage(image, pf::UIControlStateNormal);
    // A name that finds no picture leaves the highlighted state unset rather than setting a null
    // picture.
    if (highlightedImageName && !highlightedImageName->empty()) {
        if (auto highlighted = pf::UIImage::imageNamed(*highlightedImageName)) {
            button->setImage(highlighted, pf::UIControlStateHighlighted);
        }
    }
    // An empty action registers no target, so the button shows but does nothing on a tap.
    if (action) {
        button->addTarget(target, std::move(action), pf::UIControlEventTouchUpInside);
    }
    return pf::UIBarButtonItem::createWithCustomView(button);
}
