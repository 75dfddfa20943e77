#pragma once

#include "platform/ui/base/CGGeometry.h"

namespace pf {

// The device's screen, from the device profile: bounds in points, scale, and the application frame (the bounds
// below the status bar while it shows).
class UIScreen {
public:
    static UIScreen& mainScreen();
    CGRect bounds() const;
    CGFloat scale() const;
    CGRect applicationFrame() const;
};

} // namespace pf
