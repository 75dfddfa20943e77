// Web pages: a 100 KB article (headings, paragraphs with links and bold runs, lists, a table) with a style sheet and
// 20 pictures, parsed, styled, laid out at 320 points and its first screen (320 x 568) drawn at scale 2 through the
// web view's document (text through the shared Pango measurer and the labels' text drawing, boxes and pictures
// through CGContext), beside the same markup and sheets through litehtml with a bare Cairo and Pango container
// written here, drawing the same boxes, in the same run. The sheet and the pictures are answered from memory (the
// loopback load is left out); both sides decode the pictures' PNG bytes in the run. Target: at most 1.3 x.
//
// Scrolling: the web view on a 320 x 568 window (scale 2) with the article loaded from a loopback server, scrolled
// 10 points a step down the page and back to the top: the layout and display passes each step causes. Target: at
// most 8 ms a step. The step that leaves the part drawn (three screens) is measured on its own as well.
#include <benchmark/benchmark.h>
#include <litehtml.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRunLoop.h"
#include "bench/CairoPangoFloor.h"
#include "bench/MedianTimeReporter.h"
#include "platform/net/URL.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"
#include "platform/web/UIWebView.h"
#include "platform/web/WebDocument.h"

namespace {

// Sizes are in points and kScale is pixels per point, so both sides draw their first screen into a
// bitmap of 640 x 1136 pixels.
constexpr int kWidth = 320, kHeight = 568, kScale = 2;

// Both sides have to get this same text for the ratio to mean anything: ours through
// Fixture::answer() and the server's route, litehtml through import_css().
const char* kSheet = R"CSS(
body { margin: 12px; color: #222222; background-color: #ffffff; line-height: 1.4; }
h1 { font-size: 26px; color: #1a237e; margin: 8px 0 12px 0; }
h2 { font-size: 20px; color: #283593; border-bottom: 1px solid #c5cae9; padding-bottom: 4px; }
p { margin: 8px 0; }
a { color: #1565c0; }
.lead { font-size: 18px; color: #455a64; }
.note { background-color: #fff8e1; border-left: 4px solid #ffb300; padding: 6px 8px; }
figure { margin: 12px 0; }
figcaption { font-size: 13px; color: #757575; }
table { border-collapse: collapse; margin: 10px 0; }
td, th { border: 1px solid #bdbdbd; padding: 4px 6px; }
th { background-color: #eeeeee; }
ul li { margin: 2px 0; }
.aside { float: right; width: 100px; background-color: #e8f5e9; padding: 6px; margin-left: 8px; font-size: 12px; }
)CSS";

// Encodes a 288 x 192 gradient in memory. The size equals the width and height written on the img
// tags in article(), so the pictures are drawn at their natural size.
std::string picturePNG() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 288, 192);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 288, 192);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.2, 0.4, 0.8);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.9, 0.5, 0.2);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    cairo_destroy(cr);
    std::string png;
    // The surface must still be alive here: destroying the drawing context above gave up only the
    // context's own reference to it.
    cairo_surface_write_to_png_stream(surface, benchfloor::collectPNG, &png);
    cairo_surface_destroy(surface);
    return png;
}

// Builds the markup from a fixed seed, so each run and both sides measure the same bytes.
std::string article() {
    // Sixteen Latin and six Chinese entries, so both sides have to measure and draw two scripts
    // within one paragraph.
    const char* words[] = {"video",   "share", "the",    "dancers", "city",   "night",   "music", "camera",
                           "friends", "light", "follow", "stage",   "record", "moment",  "crowd", "together",
                           "今天",    "视频",  "分享",   "朋友",    "音乐",   "一起跳舞"};
    std::string html = "<html><head><title>Article</title><link rel=\"stylesheet\" href=\"/article.css\"></head>"
                       "<body><h1>Dancing in the city at night</h1><p class=\"lead\">A long read about the people "
                       "who film the city's dancers, and what they share.</p>";
    unsigned seed = 7;
    // A linear congruential generator whose unsigned arithmetic wraps at 32 bits by definition. It
    // returns 15 of the upper bits, 0 to 32767. From seed 7 the first call gives 19564, so the
    // first paragraph gets 40 + 19564 % 40 = 44 words.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    int picture = 0, section = 0;
    // The size is tested only between sections, so the markup passes 102,400 bytes by up to one
    // section and the closing tags.
    while (html.size() < 100 * 1024) {
        html += "<h2>Section " + std::to_string(++section) + "</h2>";
        for (int p = 0; p < 4; ++p) {
            // Every third section puts the floated box ahead of its second paragraph, so that the
            // text after it has to flow around a float.
            if (p == 1 && section % 3 == 0) html += "<div class=\"aside\">A side note with a few words.</div>";
            html += "<p>";
            int count = 40 + int(next() % 40);
            for (int w = 0; w < count; ++w) {
                const char* word = words[next() % std::size(words)];
                // The word and its kind are drawn in separate statements, which fixes the order of
                // the two calls and so the text. About one word in twenty becomes a link and one
                // in twenty a bold run.
                int kind = int(next() % 20);
                if (kind == 0) {
                    html += std::string("<a href=\"/tag/") + std::to_string(w) + "\">" + word + "</a> ";
                } else if (kind == 1) {
                    html += std::string("<b>") + word + "</b> ";
                } else {
                    html += std::string(word) + " ";
                }
            }
            html += "</p>";
        }
        // The limit goes with the routes in WebScreen, which serve pictures 0 to 19. Raising it
        // here alone would make the page ask the server for addresses it has no route for.
        if (picture < 20) {
            html += "<figure><img src=\"/pictures/" + std::to_string(picture++) +
                    ".png\" width=\"288\" height=\"192\"><figcaption>Picture " + std::to_string(picture) +
                    "</figcaption></figure>";
        }
        // Sections 4, 8, 12 and so on add the list, the table and the note, which bring in the
        // sheet's rules for markers, cell borders and the left bar.
        if (section % 4 == 0) {
            html += "<ul><li>One point</li><li>Another point</li><li>A third point</li></ul>"
                    "<table><tr><th>Place</th><th>Dancers</th></tr><tr><td>Square</td><td>12</td></tr>"
                    "<tr><td>Bridge</td><td>7</td></tr></table><p class=\"note\">A note in a box.</p>";
        }
    }
    html += "</body></html>";
    return html;
}

// The input shared by all the benchmarks. Making it also installs the Pango measurer for the
// process, which has to happen before a document of ours is laid out.
struct Fixture {
    std::string html = article();
    std::string png = picturePNG();
    Fixture() {
        // When no Pango measurer can be made, the shared measurer stays as it was.
        if (auto pango = pf::PangoTextMeasurer::create()) pf::TextMeasurer::setShared(pango);
    }
    // Any address containing ".css" gets the sheet and any other gets the picture, so
    // "/pictures/3.png" and "/pictures/4.png" give equal bytes. The result is a new string for
    // each call.
    std::string answer(const std::string& url) const { return url.find(".css") != std::string::npos ? kSheet : png; }
};

// Built at the first call and kept until the process ends. The benchmarks call it before their
// timed loops, which keeps writing the article and encoding the picture out of the measured time.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// ---- ours: the web view's document

void drawOurs(pf::WebDocument& document, pf::CGFloat top) {
    // A new bitmap for each call, as the bare side makes a new surface for each pass.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(kWidth, kHeight), true, kScale);
    auto context = pf::UIGraphicsGetCurrentContext();
    // White goes under the page first, matching the fill on the bare side, so that both pay for
    // it.
    pf::CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    pf::CGContextFillRect(context, pf::CGRectMake(0, 0, kWidth, kHeight));
    document.draw(context, pf::CGRectMake(0, top, kWidth, kHeight));
    // Image contexts form a stack, so each begin needs this end; otherwise the bitmaps would pile
    // up from pass to pass.
    pf::UIGraphicsEndImageContext();
}

// Answers before the fetch call returns, so this benchmark needs no run loop to receive the sheet
// and the pictures.
pf::WebDocument::Fetcher memoryFetcher() {
    return [](const std::string& url, pf::WebDocument::Completion done) { done(fixture().answer(url)); };
}

void BM_WebDocument(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A new document in each pass keeps parsing, styling and layout inside the timing.
        pf::WebDocument document(memoryFetcher(), nullptr);
        // The address only gives the page's relative links a base; the fetcher answers from memory
        // and contacts nothing.
        document.setPage(f.html, "http://127.0.0.1/article.html");
        pf::CGSize size = document.layout(kWidth, kHeight);
        // A second layout is run only if the document still asks for one after the first, so a
        // pass has two at most.
        if (document.needsLayout()) size = document.layout(kWidth, kHeight);
        // Keeps the compiler from dropping the result as unused.
        benchmark::DoNotOptimize(size.height);
        drawOurs(document, 0);
    }
}

// The web view on a window with the article loaded from a loopback server, scrolled 10 points a step: the passes a
// step causes (the page view drawn again only when the sight leaves it).
struct WebScreen {
    // Declared first and therefore destroyed last, so the server outlives the view that loads from
    // it.
    pf::FakeHttpServer server;
    std::shared_ptr<pf::UIWindow> window = pf::UIWindow::create<pf::UIWindow>(pf::CGRectMake(0, 0, kWidth, kHeight));
    std::shared_ptr<pf::UIWebView> web = pf::UIView::create<pf::UIWebView>(pf::CGRectMake(0, 0, kWidth, kHeight));
    WebScreen() {
        Fixture& f = fixture();
        // The routes must be in place before the load below starts asking for them. The page
        // itself needs none, since its markup is handed over as a string and its address serves
        // only as the base.
        server.route("/article.css", pf::FakeHttpServer::Response::text(200, kSheet));
        for (int i = 0; i < 20; ++i)
            server.route("/pictures/" + std::to_string(i) + ".png", pf::FakeHttpServer::Response::text(200, f.png));
        window->addSubview(web);
        window->setHidden(false);
        web->loadHTMLStringBaseURL(f.html, pf::URL::create(server.url("/article.html")));
        // Waits for the pictures as well as the page; a late arrival would otherwise add its work
        // to the timed steps.
        benchRequire(benchRunMainUntil([&] { return !web->isLoading() && !web->isLoadingResources(); }, 60),
                     "the article loads");
        // Runs the passes left over from loading, so that the first timed step does not pay for
        // them.
        pf::ViewPasses::flush();
    }
};

void BM_WebViewScrollStep(benchmark::State& state) {
    WebScreen screen;
    pf::UIScrollView* scroll = screen.web->scrollView();
    // The largest offset that still fills the window: a page 20,000 points high gives 19,432.
    const pf::CGFloat end = scroll->contentSize().height - kHeight;
    pf::CGFloat y = 0;
    for (auto _ : state) {
        // Goes back to the top rather than past the end. With an end of 25 the offsets run 10, 20,
        // 0, 10. The jump to the top is timed like any other step.
        y = y + 10 > end ? 0 : y + 10;
        scroll->setContentOffset(pf::CGPointMake(0, y));
        // Runs the layout and display passes here, inside the timed step, rather than leaving them
        // for later.
        pf::ViewPasses::flush();
    }
    // Reported so that two runs can be checked to have scrolled a page of the same height.
    state.counters["page_height"] = double(scroll->contentSize().height);
}

// The step that leaves the drawn part: the page view drawn again (three screens) each time.
void BM_WebViewScrollRedraw(benchmark::State& state) {
    WebScreen screen;
    pf::UIScrollView* scroll = screen.web->scrollView();
    pf::CGFloat y = 0;
    for (auto _ : state) {
        // Alternates between 0 and 2272 points. Three screens are 1704 points, so the part drawn
        // around either offset does not reach the other and each step has to draw again.
        y = y == 0 ? 4 * kHeight : 0;
        scroll->setContentOffset(pf::CGPointMake(0, y));
        pf::ViewPasses::flush();
    }
}

// ---- the bare container: litehtml on Cairo and Pango, nothing cached

class BareContainer final : public litehtml::document_container {
public:
    benchfloor::PangoFloor floor;
    // Null during parsing and layout; the benchmark sets it before drawing and destroys it. The
    // drawing callbacks need it, the measuring ones do not.
    cairo_t* cr = nullptr;
    // Pictures decoded so far, by address. The map holds one reference to each surface, given back
    // in the destructor.
    std::map<std::string, cairo_surface_t*> images;
    struct Font {
        PangoFontDescription* desc;
        unsigned decoration;
        int ascent;
    };
    // A font's handle is its index here plus one, so 0 is never a handle. Entries are not removed,
    // as delete_font() does nothing, and so handles stay good for the container's life even when
    // the vector grows.
    std::vector<Font> fonts;

    ~BareContainer() {
        for (auto& [url, surface] : images)
            cairo_surface_destroy(surface);
    }

    // Cairo's read callback. The closure pairs the PNG bytes with the offset reached. Cairo wants
    // exactly `length` bytes, so a short remainder is an error: 8 bytes asked for at offset 96 of
    // 100 fail.
    static cairo_status_t readPNG(void* closure, unsigned char* data, unsigned int length) {
        auto* source = static_cast<std::pair<const std::string*, size_t>*>(closure);
        if (source->second + length > source->first->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, source->first->data() + source->second, length);
        source->second += length;
        return CAIRO_STATUS_SUCCESS;
    }
    cairo_surface_t* image(const std::string& src) {
        // The lookup adds a null entry for a new address, and the reference to it is filled in
        // below, so each address is decoded once per container.
        auto& surface = images[src];
        if (!surface) {
            std::string bytes = fixture().answer(src);
            // The bytes and the offset need to live only for the call below, which reads the whole
            // stream before it returns.
            std::pair<const std::string*, size_t> source(&bytes, 0);
            surface = cairo_image_surface_create_from_png_stream(readPNG, &source);
        }
        return surface;
    }

    // The face name and the style are ignored; size and weight alone choose the font. The
    // decoration is stored because draw_text() later gets nothing but the handle.
    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        PangoFontDescription* desc = floor.font(size, weight >= 600);
        PangoFontMetrics* metrics = pango_context_get_metrics(floor.context(), desc, nullptr);
        // Pango measures in units of 1/1024, and rounding up keeps the line box from being smaller
        // than the glyphs: 17500 units are 17.09 and become 18.
        int ascent = int(std::ceil(pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE)));
        int descent = int(std::ceil(pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE)));
        pango_font_metrics_unref(metrics);
        fm->ascent = ascent;
        fm->descent = descent;
        fm->height = ascent + descent;
        // An approximation, half the font size rounded down: 8 for 16, 6 for 13.
        fm->x_height = size / 2;
        // Spaces need drawing only in decorated text, where the underline has to run on between
        // the words.
        fm->draw_spaces = decoration != 0;
        fonts.push_back({desc, decoration, ascent});
        return litehtml::uint_ptr(fonts.size());
    }
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
        PangoLayout* layout = floor.layout(text, fonts[font - 1].desc);
        int width = 0;
        pango_layout_get_size(layout, &width, nullptr);
        g_object_unref(layout);
        // Rounds up to whole units so that a box is not narrower than its text: 10240 gives 10 and
        // 10241 gives 11.
        return (width + PANGO_SCALE - 1) / PANGO_SCALE;
    }
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override {
        floor.drawText(cr, text, fonts[font - 1].desc, pos.x, pos.y, 0, PANGO_ELLIPSIZE_NONE, PANGO_ALIGN_LEFT,
                       color.red / 255.0, color.green / 255.0, color.blue / 255.0);
        if (fonts[font - 1].decoration & litehtml::font_decoration_underline) {
            // The line is one unit thick and starts one below the baseline: text at y 100 with an
            // ascent of 15 is underlined at 116. The width is measured again for it.
            benchfloor::fillRect(cr, pos.x, pos.y + fonts[font - 1].ascent + 1, text_width(text, font), 1,
                                 color.red / 255.0, color.green / 255.0, color.blue / 255.0);
        }
    }
    // 96 pixels to 72 points, in whole numbers: 12 pt gives 16 and 11 pt gives 14. It has to agree
    // with the resolution in get_media_features().
    int pt_to_px(int pt) const override { return pt * 4 / 3; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "Noto Sans"; }
    // Draws a filled disc as wide as the marker's box, whatever marker type is asked for.
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override {
        cairo_set_source_rgb(cr, marker.color.red / 255.0, marker.color.green / 255.0, marker.color.blue / 255.0);
        cairo_arc(cr, marker.pos.x + marker.pos.width / 2.0, marker.pos.y + marker.pos.height / 2.0,
                  marker.pos.width / 2.0, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    // Decodes at once, so the picture's size is ready when layout asks for it and the decoding
    // counts in the timed pass.
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) override { image(src); }
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*, litehtml::size& sz) override {
        cairo_surface_t* surface = image(src);
        sz.width = cairo_image_surface_get_width(surface);
        sz.height = cairo_image_surface_get_height(surface);
    }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override {
        // An element without a background colour arrives with alpha 0 and costs no fill.
        if (bg.color.alpha > 0) {
            benchfloor::fillRect(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height,
                                 bg.color.red / 255.0, bg.color.green / 255.0, bg.color.blue / 255.0);
        }
        // litehtml sends img elements here too, so this draws the article's pictures as well as
        // any CSS background images.
        if (!bg.image.empty()) {
            benchfloor::paintPicture(cr, image(bg.image), bg.position_x, bg.position_y, bg.image_size.width,
                                     bg.image_size.height);
        }
    }
    void draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& p, bool) override {
        auto side = [&](const litehtml::border& border, double x, double y, double w, double h) {
            // The style test skips both `none` and `hidden`; any other style is drawn as a solid
            // bar.
            if (border.width <= 0 || border.style <= litehtml::border_style_hidden) return;
            benchfloor::fillRect(cr, x, y, w, h, border.color.red / 255.0, border.color.green / 255.0,
                                 border.color.blue / 255.0);
        };
        // The bars lie inside the box: with y 10, height 50 and a bottom width of 1, the bottom
        // bar is at y 59. Left and right come last and so cover the corners.
        side(b.top, p.x, p.y, p.width, b.top.width);
        side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
        side(b.left, p.x, p.y, b.left.width, p.height);
        side(b.right, p.right() - b.right.width, p.y, b.right.width, p.height);
    }
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    // Gives the sheet for any address, in place of a fetch.
    void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override { text = kSheet; }
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, kWidth, kHeight);
    }
    // Null tells litehtml to make its own element for the tag.
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    // Describes the same 320 x 568 screen as get_client_rect(), so media queries and layout agree.
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = kWidth;
        media.height = media.device_height = kHeight;
        media.color = 8;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }
};

void BM_BareLitehtmlCairo(benchmark::State& state) {
    Fixture& f = fixture();
    litehtml::context context;
    // Both sides start from the same default styles. The sheet is parsed once, outside the timed
    // loop.
    context.load_master_stylesheet(pf::WebDocument::defaultStyleSheet());
    for (auto _ : state) {
        // A new container in each pass makes it create the fonts and decode the pictures again. It
        // is declared before the document so that it is destroyed after it: the document keeps a
        // pointer to it and gives its fonts back on destruction.
        BareContainer container;
        auto document = litehtml::document::createFromUTF8(f.html.c_str(), &container, &context);
        document->render(kWidth);
        benchmark::DoNotOptimize(document->height());
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth * kScale, kHeight * kScale);
        container.cr = cairo_create(surface);
        // Lets the container draw in points, as our side does, on a surface of twice as many
        // pixels.
        cairo_scale(container.cr, kScale, kScale);
        benchfloor::fillRect(container.cr, 0, 0, kWidth, kHeight, 1, 1, 1);
        litehtml::position clip(0, 0, kWidth, kHeight);
        // The clip lets litehtml pass over elements outside the first screen.
        document->draw(0, 0, 0, &clip);
        cairo_destroy(container.cr);
        cairo_surface_destroy(surface);
    }
}

// The three repetitions supply the medians. printRatios() looks these benchmarks up by name, so a
// renamed one must be renamed there too.
BENCHMARK(BM_WebDocument)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareLitehtmlCairo)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_WebViewScrollStep)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_WebViewScrollRedraw)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void printRatios(const MedianTimeReporter& reporter) {
    double ours = reporter.seconds("BM_WebDocument"), bare = reporter.seconds("BM_BareLitehtmlCairo");
    double step = reporter.seconds("BM_WebViewScrollStep"), redraw = reporter.seconds("BM_WebViewScrollRedraw");
    std::printf("\nA 100 KB article with a style sheet and 20 pictures, laid out at %d pt, first screen at scale %d "
                "(%zu bytes of markup; medians of CPU time):\n",
                kWidth, kScale, fixture().html.size());
    // Medians must be above 0 for a line to be printed, which also keeps the ratio from dividing
    // by zero. 30 ms against 25 ms prints 1.200.
    if (ours > 0 && bare > 0) {
        std::printf("  web document %8.2f ms\n  bare litehtml on Cairo %8.2f ms\n", ours * 1e3, bare * 1e3);
        std::printf("  time ratio %.3f (target: at most 1.3)\n", ours / bare);
    }
    if (step > 0) std::printf("  scroll step of 10 pt %.3f ms (target: at most 8 ms)\n", step * 1e3);
    if (redraw > 0) std::printf("  a step that draws the page view again (3 screens) %.2f ms\n", redraw * 1e3);
}

} // namespace

// Written out instead of using the library's ready-made main so that the ratios can be printed
// from the reporter once all the benchmarks have run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
