/*
 * Lays text out with Pango and then either paints it line by line through cairo or reports where a
 * range of it lies. Both paths build a LaidOut from the same arguments, so the rectangles match
 * what is painted. LaidOut does the layout once for the whole text and again with a line limit
 * when the rectangle is too low for all of it. The drawInRect and drawAtPoint forms pass the
 * thread's current context to drawInContext.
 */
#include "platform/ui/graphics/TextDrawing.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/Utf16.h"
#include "platform/ui/graphics/CairoBridge.h"
#include "platform/ui/graphics/PangoText.h"
#include "platform/ui/graphics/UIGraphics.h"

namespace pf::UIStringDrawing {

namespace {

// The text laid out as it is drawn in a rectangle: the lines that fit (at least one).
struct LaidOut {
    // Both objects are owned references, released in the destructor; copying is deleted because a
    // copy would release them twice.
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    std::string text;
    int32_t wrap = -1;
    TextBox box;
    CGSize size;
    LaidOut() = default;
    LaidOut(const LaidOut&) = delete;
    LaidOut& operator=(const LaidOut&) = delete;
    ~LaidOut() {
        if (layout) {
            g_object_unref(layout);
        }
        if (context) {
            g_object_unref(context);
        }
    }
    // False without fonts.
    bool lay(const CGContextRef& c, std::string_view utf8, CGRect rect, const UIFont& font, UILineBreakMode mode,
             int maxLines) {
        context = PangoText::newContext();
        if (!context) {
            return false;
        }
        // Pango takes over the cairo transform and font options here, before the layout is made,
        // so that its measurements fit the target. Without a context the layout keeps the defaults
        // of newContext().
        if (c) {
            pango_cairo_update_context(c->cr(), context);
        }
        // Byte offsets used later with the layout refer to this sanitized copy, not to the
        // caller's text.
        text = PangoText::sanitized(utf8);
        wrap = wrapWidthFromPoints(rect.size.width);
        layout = pango_layout_new(context);
        PangoText::configure(layout, text, font, wrap, mode, maxLines);
        box = PangoText::box(layout, text, wrap, maxLines);
        std::size_t fit = 0;
        size = sizeOfLines(box, rect.size.height, &fit);
        if (fit < box.lines.size()) {
            // Lay out again for the lines that fit, so the mode cuts the last one drawn.
            PangoText::configure(layout, text, font, wrap, mode, int(fit));
            box = PangoText::box(layout, text, wrap, int(fit));
            // The box now holds just the lines that are kept, so the rectangle's height is no
            // longer passed.
            size = sizeOfLines(box, -1);
        }
        return true;
    }
    // Where a line of this width starts in the rectangle, by the alignment.
    double lineLeft(int32_t width, CGRect rect, UITextAlignment alignment) const {
        double room = wrap >= 0 ? rect.size.width - pointsFromTextUnits(width) : 0;
        return rect.origin.x + (alignment == UITextAlignmentCenter  ? room / 2
                                : alignment == UITextAlignmentRight ? room
                                                                    : 0);
    }
};

} // namespace

// With a null context nothing is painted, but the size is still worked out and returned.
CGSize drawInContext(const CGContextRef& c, std::string_view utf8, CGRect rect, const UIFont& font,
                     UILineBreakMode mode, UITextAlignment alignment, int maxLines) {
    if (utf8.empty()) {
        return CGSizeZero;
    }
    rect = CGRectStandardize(rect);
    LaidOut laid;
    if (!laid.lay(c, utf8, rect, font, mode, maxLines)) {
        return CGSizeZero;
    }
    const TextBox& box = laid.box;
    if (c && !box.lines.empty()) {
        cairo_t* cr = c->cr();
        cairo_save(cr);
        if (mode == UILineBreakModeClip && laid.wrap >= 0) {
            cairo_new_path(cr);
            // The height may be the largest float, as drawAtPoint passes it. Cairo keeps path
            // coordinates in fixed point with a far smaller range, so the clip is cut to a million
            // points.
            cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width,
                            rect.size.height > 1e6f ? 1e6 : double(rect.size.height));
            cairo_clip(cr);
        }
        c->draw([&] {
            setCairoSource(cr, c->state().fill);
            for (std::size_t i = 0; i < box.lines.size(); ++i) {
                const LineBox& line = box.lines[i];
                PangoLayoutLine* pl = pango_layout_get_line_readonly(laid.layout, int(i));
                PangoRectangle logical;
                pango_layout_line_get_extents(pl, nullptr, &logical);
                // Pango paints a line from the current point, taken as the left end of its
                // baseline. Subtracting logical.x puts the line's logical left edge, rather than
                // its origin, at the aligned position.
                cairo_move_to(cr, laid.lineLeft(line.w, rect, alignment) - pointsFromTextUnits(logical.x),
                              rect.origin.y + pointsFromTextUnits(line.baseline));
                pango_cairo_show_layout_line(cr, pl);
            }
            // The path is not part of the state that cairo_restore brings back, so the current
            // point left by the moves is cleared here.
            cairo_new_path(cr);
        });
        cairo_restore(cr);
    }
    return laid.size;
}

std::vector<CGRect> rectsForRange(const CGContextRef& c, std::string_view utf8, CGRect rect, const UIFont& font,
                                  UILineBreakMode mode, UITextAlignment alignment, int maxLines, Range range) {
    std::vector<CGRect> out;
    rect = CGRectStandardize(rect);
    LaidOut laid;
    if (!laid.lay(c, utf8, rect, font, mode, maxLines)) {
        return out;
    }
    // The range counts UTF-16 units while Pango indexes UTF-8 bytes. In "éa" the unit index 1 is
    // byte 2. Both conversions go through laid.text, since that is what the layout holds.
    range = utf16ComposedRange(laid.text, range);
    const int from = int(utf8OffsetOfUtf16Index(laid.text, range.location));
    const int to = int(utf8OffsetOfUtf16Index(laid.text, range.end()));
    // An empty text still has a line, as high as the font's.
    const int lines = laid.box.lines.empty() ? 1 : int(laid.box.lines.size());
    PangoLayoutIter* iter = pango_layout_get_iter(laid.layout);
    int32_t top = 0;
    for (int i = 0; i < lines; ++i, pango_layout_iter_next_line(iter)) {
        PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle extents;
        pango_layout_iter_get_line_extents(iter, nullptr, &extents);
        if (i == 0) {
            // Line positions are measured from the top of the first line, which so lands on
            // rect.origin.y.
            top = extents.y;
        }
        // A line can be wider than the wrap width, for example with one long unbreakable word. The
        // cap keeps the room in lineLeft from turning negative and shifting the line left of the
        // rectangle.
        const int32_t width = laid.wrap >= 0 ? std::min(extents.width, laid.wrap) : extents.width;
        const double left = laid.lineLeft(width, rect, alignment);
        const double y = rect.origin.y + pointsFromTextUnits(extents.y - top);
        const double height = pointsFromTextUnits(extents.height);
        const int lineStart = pl->start_index;
        // A line reaches to the start of the next one, so a line break between them counts as part
        // of the earlier line.
        const int lineEnd =
            i + 1 < lines ? pango_layout_get_line_readonly(laid.layout, i + 1)->start_index : int(laid.text.size());
        if (from == to) {
            // The caret: on the line it falls in (the last line for the text's end).
            if (from < lineStart || (from >= lineEnd && i + 1 < lines)) {
                continue;
            }
            PangoRectangle line;
            pango_layout_line_get_extents(pl, nullptr, &line);
            int x = 0;
            // The x given here is relative to the line, so it is corrected by the line's own
            // extents and not by the iterator's, which are in layout coordinates.
            pango_layout_line_index_to_x(pl, from, 0, &x);
            out.push_back(CGRectMake(CGFloat(left + pointsFromTextUnits(x - line.x)), CGFloat(y), 0, CGFloat(height)));
            break;
        }
        if (to <= lineStart || from >= lineEnd) {
            continue;
        }
        int* ranges = nullptr;
        int count = 0;
        // Pango stretches the first range to the layout's edge when the start index lies before
        // the line, hence the clamping. Mixed text directions can split one byte range into
        // several visual ranges. They come as start and end pairs in layout coordinates, in an
        // array the caller must free.
        pango_layout_line_get_x_ranges(pl, std::max(from, lineStart), std::min(to, lineEnd), &ranges, &count);
        for (int r = 0; r < count; ++r) {
            const double x0 = left + pointsFromTextUnits(ranges[2 * r] - extents.x);
            const double x1 = left + pointsFromTextUnits(ranges[2 * r + 1] - extents.x);
            out.push_back(CGRectMake(CGFloat(x0), CGFloat(y), CGFloat(x1 - x0), CGFloat(height)));
        }
        g_free(ranges);
    }
    pango_layout_iter_free(iter);
    return out;
}

CGSize drawInRect(std::string_view text, CGRect rect, const UIFont& font, UILineBreakMode mode,
                  UITextAlignment alignment) {
    return drawInContext(UIGraphicsGetCurrentContext(), text, rect, font, mode, alignment);
}

CGSize drawAtPoint(std::string_view text, CGPoint point, const UIFont& font) {
    // The largest float means no limit in either direction; the line limit of 1 is what keeps
    // later lines out.
    const CGFloat unlimited = std::numeric_limits<CGFloat>::max();
    return drawInContext(UIGraphicsGetCurrentContext(), text, CGRectMake(point.x, point.y, unlimited, unlimited), font,
                         UILineBreakModeClip, UITextAlignmentLeft, 1);
}

CGSize drawAtPoint(std::string_view text, CGPoint point, CGFloat forWidth, const UIFont& font, UILineBreakMode mode) {
    // Here the width does limit the line, so the mode decides how text that is too long is cut.
    return drawInContext(UIGraphicsGetCurrentContext(), text,
                         CGRectMake(point.x, point.y, forWidth, std::numeric_limits<CGFloat>::max()), font, mode,
                         UITextAlignmentLeft, 1);
}

} // namespace pf::UIStringDrawing
