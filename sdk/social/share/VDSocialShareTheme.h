#pragma once

#include "platform/ui/base/UIColor.h"

#include <memory>
#include <optional>

namespace pf {
class UIImage;
}

// Theme keys written by the share side only (no screen reads them).
inline constexpr const char kVDSThemeHeaderButtonImage[] = "vds_image_headerButton";
inline constexpr const char kVDSThemeHeaderButtonTitleColor[] = "vds_color_headerButtonTitle";

// Writes the share side's theme values into the kit configuration.
class VDSocialShareTheme {
public:
    static constexpr const char* kHeaderButtonImageName = "editmodal/VDSocialShareEditButton.png";
    static constexpr const char* kGoBackImageName = "authorizemodal/VDSocialAuthorizeReturnButton.png";

    // Header colours (white at 0.97 on a pad, grey 246/255 elsewhere; black titles), the two images of the kit's
    // bundle when they can be read, menu style "0", round corners, shade 0.26 and status-bar style 0.
    static void buildDefaultTheme();
    // Before registration these three show the alert 1000 and write nothing; otherwise each given value.
    static void setHeaderThemeWithBackgroundColor(const std::optional<pf::UIColor>& backgroundColor,
                                                  const std::optional<pf::UIColor>& headerTitleColor,
                                                  const std::shared_ptr<const pf::UIImage>& buttonImage,
                                                  const std::optional<pf::UIColor>& buttonTitleColor);
    static void setAuthorizeViewThemeWithGoBackImage(const std::shared_ptr<const pf::UIImage>& goBackImage);
    static void setShareMenuStyle(int style);
    static void setLayerRoundCorner(bool roundCorner);
    static void setStatusBarStyle(long long style);
    static void setShadeLayerAlpha(float alpha);
};
