/*
 * Draws a run's picture, testing the shifted square rather than the frame against the dirty
 * rectangle.
 */
#include "widgets/text/RTImageNode.h"

#include "platform/ui/graphics/UIImage.h"

void RTImageNode::drawWithOffset(pf::CGPoint offset, pf::CGRect rect) const {
    // A 30 by 20 frame at (0, 0) with no offset gives a square from (5, -2) to (25, 18).
    const pf::CGFloat side = _frame.size.height;
    const pf::CGRect square = pf::CGRectMake(offset.x + _frame.origin.x + (_frame.size.width - side) * 0.5f,
                                             offset.y + _frame.origin.y - 2, side, side);
    if (!_image || !pf::CGRectIntersectsRect(square, rect)) return;
    _image->drawInRect(square);
}
