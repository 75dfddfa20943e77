/*
 * Computes one shared rectangle for resting and edited text, so the text does not shift when
 * editing starts; with a border space of 10, bounds 200 wide leave 162.
 */
#include "widgets/controls/InsetsTextField.h"

namespace {

constexpr pf::CGFloat kClearButtonRoom = 28;

pf::CGRect inset(pf::CGRect bounds, int32_t space) {
    const auto s = static_cast<pf::CGFloat>(space);
    return pf::CGRectMake(bounds.origin.x + s, bounds.origin.y, bounds.size.width - s - kClearButtonRoom,
                          bounds.size.height);
}

} // namespace

pf::CGRect InsetsTextField::textRectForBounds(pf::CGRect bounds) const {
    return inset(bounds, mBorderSpace);
}

pf::CGRect InsetsTextField::editingRectForBounds(pf::CGRect bounds) const {
    return inset(bounds, mBorderSpace);
}
