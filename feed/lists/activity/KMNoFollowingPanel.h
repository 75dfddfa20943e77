#pragma once

#include <functional>
#include <memory>

#include "platform/ui/base/UIColor.h"

namespace pf {
class UIView;
}

// The panel a followed-videos list shows while it has nothing: a screen-wide square with the empty-following
// picture, the "NO_FOLLOWING" line in the given colour and a "VIEW_MORE" button that calls `onFindMore` while
// `owner` lives. Main thread only.
std::shared_ptr<pf::UIView> KMNoFollowingPanel(const pf::UIColor& textColor, std::weak_ptr<const void> owner,
                                               std::function<void()> onFindMore);
