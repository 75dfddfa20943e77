#include "platform/ui/graphics/TextDrawing.h"

#include <algorithm>
#include <limits>

#include "platform/ui/graphics/CairoBridge.h"
#include "platform/ui/graphics/PangoText.h"
#include "platform/ui/graphics/UIGraphics.h"

namespace pf::UIStringDrawing {

CGSize drawInContext(const CGContextRef& c, std::string_view utf8, CGRect rect, const UIFont& font,
                     UILineBreakMode mode, UITextAlignment alignment, int maxLines) {
    PangoContext* context = PangoText::newContext();
    if (!context || utf8.empty()) {
        if (context) {
            g_object_unref(context);
        }
        return CGSizeZero;
    }
    if (c) {
        pango_cairo_update_context(c->cr(), context);
    }
    rect = CGRectStandardize(rect);
    std::string text = PangoText::sanitized(utf8);
    int32_t wrap = wrapWidthFromPoints(rect.size.width);
    PangoLayout* layout = pango_layout_new(context);
    PangoText::configure(layout, text, font, wrap, mode, maxLines);
    TextBox box = PangoText::box(layout, text, wrap, maxLines);
    std::size_t fit = 0;
    CGSize size = sizeOfLines(box, rect.size.height, &fit);
    if (fit < box.lines.size()) {
        // Lay out again for the lines that fit, so the mode cuts the last one drawn.
        PangoText::configure(layout, text, font, wrap, mode, int(fit));
        box = PangoText::box(layout, text, wrap, int(fit));
        size = sizeOfLines(box, -1);
    }
    if (c && !box.lines.empty()) {
        cairo_t* cr = c->cr();
        cairo_save(cr);
        if (mode == UILineBreakModeClip && wrap >= 0) {
            cairo_new_path(cr);
            cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width,
                            rect.size.height > 1e6f ? 1e6 : double(rect.size.height));
            cairo_clip(cr);
        }
        c->draw([&] {
            setCairoSource(cr, c->state().fill);
            for (std::size_t i = 0; i < box.lines.size(); ++i) {
                const LineBox& line = box.lines[i];
                double room = wrap >= 0 ? rect.size.width - pointsFromTextUnits(line.w) : 0;
                double x = rect.origin.x + (alignment == UITextAlignmentCenter  ? room / 2
                                            : alignment == UITextAlignmentRight ? room
                                                                                : 0);
                PangoLayoutLine* pl = pango_layout_get_line_readonly(layout, int(i));
                PangoRectangle logical;
                pango_layout_line_get_extents(pl, nullptr, &logical);
                cairo_move_to(cr, x - pointsFromTextUnits(logical.x),
                              rect.origin.y + pointsFromTextUnits(line.baseline));
                pango_cairo_show_layout_line(cr, pl);
            }
            cairo_new_path(cr);
        });
        cairo_restore(cr);
    }
    g_object_unref(layout);
    g_object_unref(context);
    return size;
}

CGSize drawInRect(std::string_view text, CGRect rect, const UIFont& font, UILineBreakMode mode,
                  UITextAlignment alignment) {
    return drawInContext(UIGraphicsGetCurrentContext(), text, rect, font, mode, alignment);
}

CGSize drawAtPoint(std::string_view text, CGPoint point, const UIFont& font) {
    const CGFloat unlimited = std::numeric_limits<CGFloat>::max();
    return drawInContext(UIGraphicsGetCurrentContext(), text, CGRectMake(point.x, point.y, unlimited, unlimited), font,
                         UILineBreakModeClip, UITextAlignmentLeft, 1);
}

CGSize drawAtPoint(std::string_view text, CGPoint point, CGFloat forWidth, const UIFont& font, UILineBreakMode mode) {
    return drawInContext(UIGraphicsGetCurrentContext(), text,
                         CGRectMake(point.x, point.y, forWidth, std::numeric_limits<CGFloat>::max()), font, mode,
                         UITextAlignmentLeft, 1);
}

} // namespace pf::UIStringDrawing
