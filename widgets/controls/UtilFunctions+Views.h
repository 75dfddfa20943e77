#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UIControl.h"

namespace pf {
class UIBarButtonItem;
class UIImage;
} // namespace pf

// The app's plain helper functions that make pictures and views (the others are in widgets/util/UtilFunctions.h).
// Main thread.

// The picture of the video file at 1/30 s, turned upright by its video track's transform and scaled down to fit
// 640 x 640 (aspect kept). Null for no path, or a file without a picture there (missing, unreadable, audio only).
std::shared_ptr<const pf::UIImage> videoThumbnailAtPath(const std::optional<std::string>& path);

// A bar button item around a navigation-bar button showing the named picture (and the highlighted one when a name
// is given), as wide as the picture (0 when it is missing) and 44 points high, firing the action on touch-up inside.
std::shared_ptr<pf::UIBarButtonItem> barButtonItemWithImages(const std::string& normalImageName,
                                                             const std::optional<std::string>& highlightedImageName,
                                                             std::weak_ptr<const void> target,
                                                             pf::UIControl::Action action);
