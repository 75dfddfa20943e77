#pragma once

#include "platform/ui/base/CGGeometry.h"

namespace pf {

// A font: the system face at a size, regular or bold. Metrics come from the shared text measurer.
struct UIFont {
    CGFloat pointSize = 12;
    bool bold = false;

    static UIFont systemFontOfSize(CGFloat size) { return {size, false}; }
    static UIFont boldSystemFontOfSize(CGFloat size) { return {size, true}; }
    UIFont fontWithSize(CGFloat size) const { return {size, bold}; }

    // Above the baseline (positive), below it (negative) and the distance between baselines, in points.
    CGFloat ascender() const;
    CGFloat descender() const;
    CGFloat lineHeight() const;

    bool operator==(const UIFont&) const = default;
};

} // namespace pf
