#pragma once

// The floor of the drawing benchmarks: what bare Cairo and Pango pay to put the same things on a surface, without a
// view tree, caches or reuse. Texts are laid out afresh each time they are drawn (a new PangoLayout per text, on
// the pinned fonts at 72 dpi, as the Pango measurer has them), pictures are painted from surfaces decoded once
// beforehand. Header-only: each benchmark program that includes it links Cairo and Pango itself.
#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "platform/ui/graphics/FontConfiguration.h"

namespace benchfloor {

// A Pango context on the pinned fonts (the private font configuration, 72 dpi) and font descriptions by size and
// weight, made once.
class PangoFloor {
public:
    PangoFloor() {
        mMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(mMap), pf::FontConfiguration::config());
        mContext = pango_font_map_create_context(mMap);
        pango_cairo_context_set_resolution(mContext, 72);
    }
    ~PangoFloor() {
        for (auto& [key, desc] : mFonts) {
            pango_font_description_free(desc);
        }
        g_object_unref(mContext);
        g_object_unref(mMap);
    }
    PangoFloor(const PangoFloor&) = delete;
    PangoFloor& operator=(const PangoFloor&) = delete;

    PangoContext* context() const { return mContext; }

    // The families of the pinned fonts at an absolute size in points, regular or bold.
    PangoFontDescription* font(double points, bool bold = false) {
        auto& desc = mFonts[{points, bold}];
        if (!desc) {
            desc = pango_font_description_from_string(pf::FontConfiguration::kFamilies);
            pango_font_description_set_absolute_size(desc, points * PANGO_SCALE);
            if (bold) {
                pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
            }
        }
        return desc;
    }

    // A new layout of the text in the font; a width of 0 or less leaves it one unbounded line. The caller unrefs it.
    PangoLayout* layout(const char* text, PangoFontDescription* desc, double width = 0,
                        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE) {
        PangoLayout* layout = pango_layout_new(mContext);
        pango_layout_set_font_description(layout, desc);
        if (width > 0) {
            pango_layout_set_width(layout, int(width * PANGO_SCALE));
        }
        if (ellipsize != PANGO_ELLIPSIZE_NONE) {
            pango_layout_set_ellipsize(layout, ellipsize);
        } else if (width > 0) {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_text(layout, text, -1);
        return layout;
    }

    // Lays the text out afresh and draws it in the colour with its top left at (x, y) of the context, which
    // must be a context of this floor's font map's kind (any image surface's is).
    void drawText(cairo_t* cr, const char* text, PangoFontDescription* desc, double x, double y, double width,
                  PangoEllipsizeMode ellipsize, PangoAlignment alignment, double r, double g, double b) {
        pango_cairo_update_context(cr, mContext);
        PangoLayout* layout = this->layout(text, desc, width, ellipsize);
        pango_layout_set_alignment(layout, alignment);
        cairo_set_source_rgb(cr, r, g, b);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }

private:
    PangoFontMap* mMap = nullptr;
    PangoContext* mContext = nullptr;
    std::map<std::pair<double, bool>, PangoFontDescription*> mFonts;
};

// A rounded rectangle as the current path.
inline void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Paints the picture scaled to fill the rectangle (points of the context), clipped to a circle of the given corner
// radius when it is above 0.
inline void paintPicture(cairo_t* cr, cairo_surface_t* picture, double x, double y, double w, double h,
                         double cornerRadius = 0) {
    const int pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    if (pw <= 0 || ph <= 0) {
        return;
    }
    cairo_save(cr);
    if (cornerRadius > 0) {
        roundedRect(cr, x, y, w, h, cornerRadius);
        cairo_clip(cr);
    }
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / pw, h / ph);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    if (cornerRadius > 0) {
        cairo_paint(cr);
    } else {
        cairo_rectangle(cr, 0, 0, pw, ph);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Fills the rectangle with an opaque colour.
inline void fillRect(cairo_t* cr, double x, double y, double w, double h, double r, double g, double b) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// A PNG written by cairo_surface_write_to_png_stream, gathered into a std::string.
inline cairo_status_t collectPNG(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace benchfloor
