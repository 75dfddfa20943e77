/*
 * Draws a text run at its frame moved by the offset, skipping it when that misses the rectangle
 * being drawn.
 */
#include "widgets/text/RTTextNode.h"

#include "platform/ui/graphics/TextDrawing.h"

void RTTextNode::drawWithOffset(pf::CGPoint offset, pf::CGRect rect) const {
    const pf::CGRect moved = pf::CGRectOffset(_frame, offset.x, offset.y);
    if (!pf::CGRectIntersectsRect(moved, rect)) return;
    pf::UIStringDrawing::drawInRect(_token, moved, _font, pf::UILineBreakModeClip, pf::UITextAlignmentLeft);
}
