#include "widgets/controls/UnderlineButton.h"

#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UILabel.h"

void UnderlineButton::drawRect(pf::CGRect rect) {
    // The base button draws nothing of its own here (its title, picture and background are subviews and layer
    // contents), and the base view's drawRect marks the view as drawing nothing, so it is not called.
    // Without a title there is no line (the label would be empty and zero-sized).
    if (currentTitle().empty()) {
        return;
    }
    const pf::UILabel* label = titleLabel();
    const pf::CGRect frame = label->frame();
    const pf::CGFloat bottom = frame.origin.y + frame.size.height;
    if (bottom > rect.origin.y + rect.size.height) {
        return;
    }
    auto context = pf::UIGraphicsGetCurrentContext();
    if (!context) {
        return;
    }
    pf::CGContextSetStrokeColorWithColor(context, label->textColor());
    pf::CGContextSetLineWidth(context, 1);
    pf::CGContextMoveToPoint(context, frame.origin.x, bottom);
    pf::CGContextAddLineToPoint(context, frame.origin.x + frame.size.width, bottom);
    pf::CGContextStrokePath(context);
}

void UnderlineButton::setHighlighted(bool highlighted) {
    pf::UIButton::setHighlighted(highlighted);
    setNeedsDisplay();
}
