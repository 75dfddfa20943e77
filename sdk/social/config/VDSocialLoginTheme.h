#pragma once

#include "platform/ui/base/UIColor.h"

#include <memory>
#include <optional>

namespace pf {
class UIImage;
}

// Writes the login page's theme values into the kit configuration.
class VDSocialLoginTheme {
public:
    static constexpr const char* kGoBackImageName = "authorizemodal/VDSocialAuthorizeReturnButton.png";

    // The header colours (white at 0.97 on a pad, grey 246/255 elsewhere; black title), the go-back image of the
    // kit's bundle (when it can be read), round corners, shade 0.26 and status-bar style 0.
    static void buildDefaultTheme();
    static void setLayerRoundCorner(bool roundCorner);
    static void setStatusBarStyle(long long style);
    static void setShadeLayerAlpha(float alpha);
    // Before registration: the error alert 1000 and nothing written; otherwise each given value.
    static void setHeaderThemeWithBackgroundColor(const std::optional<pf::UIColor>& backgroundColor,
                                                  const std::optional<pf::UIColor>& headerTitleColor,
                                                  const std::shared_ptr<const pf::UIImage>& goBackImage);
};
