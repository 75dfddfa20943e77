/*
 * Turns page markup into a litehtml document, lays it out, paints it and answers taps and anchor
 * lookups. setPage and setScriptMarkup store bounded markup and raise flags; layout() then does
 * the parsing and rendering those flags ask for, so draw, linkAt and anchorTop work on whatever
 * the last layout left. While it parses and paints, litehtml calls back into Impl for fonts,
 * images, style sheets and drawing. Fetched sheets and images are kept by absolute address; one
 * that arrives sets the rebuild or relayout flag and calls the owner's callback, so that a new
 * layout can follow.
 */
#include "platform/web/WebDocument.h"

#include <litehtml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/net/URL.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {

namespace {

// The style every page starts from, beneath its own sheets.
constexpr const char* kDefaultStyleSheet = R"CSS(
html { display: block; }
head, script, style, title, meta, link, base, template, noscript, param, datalist { display: none; }
[hidden] { display: none; }
body { display: block; margin: 8px; }
address, article, aside, blockquote, center, details, dialog, dir, div, dl, fieldset, figcaption, figure, footer,
form, header, hgroup, legend, main, menu, nav, ol, p, pre, section, summary, ul, dt, dd, hr { display: block; }
p, dl, blockquote, figure, pre, ul, ol, menu, dir { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
pre { white-space: pre; }
pre, code, kbd, samp, tt { font-family: monospace; }
h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; }
h4 { font-size: 1em; margin-top: 1.33em; margin-bottom: 1.33em; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; }
ul, ol, menu, dir { padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
ul ul ul, ol ul ul, ul ol ul { list-style-type: square; }
ul ul, ol ol, ul ol, ol ul { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
colgroup { display: table-column-group; }
col { display: table-column; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
hr { border: 1px solid #a0a0a0; margin-top: 0.5em; margin-bottom: 0.5em; }
img { display: inline-block; }
button, select, textarea, km-input { display: inline-block; border: 1px solid #a0a0a0; padding: 2px 4px;
  background-color: #f4f4f4; color: #000000; font-size: 13px; white-space: nowrap; }
km-input { background-color: #ffffff; min-width: 120px; min-height: 16px; }
km-input[type="submit"], km-input[type="button"], km-input[type="reset"] { background-color: #f4f4f4; min-width: 0; }
km-input[type="checkbox"], km-input[type="radio"] { min-width: 0; width: 10px; height: 10px; min-height: 0;
  padding: 0; }
km-input[type="hidden"] { display: none; }
video, audio, canvas, iframe, object, embed { display: inline-block; }
)CSS";

// Names that take no end tag. boundedMarkup copies them without putting them on its stack of open
// elements; otherwise every <br> would add a level that nothing closes.
const std::set<std::string>& voidElements() {
    static const std::set<std::string> names = {"area",  "base",   "br",   "col",  "command", "embed",  "hr",    "img",
                                                "input", "keygen", "link", "meta", "param",   "source", "track", "wbr"};
    return names;
}

// Elements whose start tag ends an open one of the same kind.
bool closesItsKind(const std::string& name) {
    // Only the innermost open element is checked against this set: in <li>a<li>b the second tag
    // ends the first, while in <p><b>a<p> the open b hides the p from the check.
    static const std::set<std::string> names = {"p", "li", "dt", "dd", "option", "tr", "td", "th"};
    return names.count(name) != 0;
}

// A dt also ends a dd and a td also ends a th, in either order, because these pairs take turns in
// one list or row.
bool sameKind(const std::string& open, const std::string& name) {
    if (open == name) return true;
    auto pair = [&](const char* a, const char* b) { return (open == a && name == b) || (open == b && name == a); };
    return pair("dt", "dd") || pair("td", "th");
}

// Works byte by byte. The cast is needed because tolower is undefined for negative values, which a
// plain char of a UTF-8 sequence can have.
std::string lowered(std::string text) {
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Answers null when the reference cannot be made into an address; callers then fetch nothing and
// follow nothing. An empty base is passed on as no base at all.
std::shared_ptr<URL> resolve(const std::string& reference, const std::string& base) {
    auto baseURL = base.empty() ? nullptr : URL::create(base);
    auto url = URL::create(reference, baseURL);
    if (!url && !baseURL) url = URL::create(reference);
    return url;
}

// What a font handle stands for: the handle is the entry's position in Impl::fonts plus one. The
// metrics are kept because draw_text and the list markers place baselines and lines with them.
struct Font {
    UIFont font;
    unsigned decoration = 0;
    litehtml::font_metrics metrics;
};

// An entry is made Pending before its fetch starts and leaves that state once. A Failed entry
// stays in the map, so the address is not asked again until setPage clears the map.
struct Resource {
    enum State { Pending, Ready, Failed } state = Pending;
    std::string text;                     // a style sheet
    std::shared_ptr<const UIImage> image; // an image
};

// The attributes of a tag (the text after its name), names in lower case, values as written.
std::map<std::string, std::string> attributesOf(const std::string& tag) {
    std::map<std::string, std::string> attributes;
    size_t at = 0;
    auto space = [&](size_t i) { return std::isspace(static_cast<unsigned char>(tag[i])) != 0; };
    while (at < tag.size()) {
        // A slash or '>' between attributes separates like white space, so the end of <img src="a"
        // /> yields no attribute.
        while (at < tag.size() && (space(at) || tag[at] == '/' || tag[at] == '>'))
            ++at;
        size_t start = at;
        while (at < tag.size() && !space(at) && tag[at] != '=' && tag[at] != '>' && tag[at] != '/')
            ++at;
        std::string name = lowered(tag.substr(start, at - start));
        while (at < tag.size() && space(at))
            ++at;
        std::string value;
        if (at < tag.size() && tag[at] == '=') {
            ++at;
            while (at < tag.size() && space(at))
                ++at;
            if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
                char quote = tag[at++];
                // Without a closing quote the value runs to the end of the tag. The position then
                // lies one past the end, which the bounds checks of the loops accept.
                size_t close = std::min(tag.find(quote, at), tag.size());
                value = tag.substr(at, close - at);
                at = close + 1;
            } else {
                // An unquoted value ends at white space or '>' but not at a slash, so href=/a/b
                // keeps its whole path.
                size_t valueStart = at;
                while (at < tag.size() && !space(at) && tag[at] != '>')
                    ++at;
                value = tag.substr(valueStart, at - valueStart);
            }
        }
        // The name is empty for a stray '=', whose value is thrown away, or at the end of the
        // text, where the extra step ends the loop.
        if (name.empty()) {
            if (at == start) ++at;
            continue;
        }
        // emplace keeps the first of two attributes with the same name, as HTML does.
        attributes.emplace(name, value);
    }
    return attributes;
}

// An <input> as a static box showing its value (a password's as dots): an element of our own, since the layout
// engine gives void elements no content.
std::string staticInput(const std::string& tagRest) {
    // The trailing '>' and '/' come off so that the attributes can be put into a new start tag.
    // They are passed on as written, which lets selectors such as km-input[type="submit"] in the
    // default sheet match.
    std::string rest = tagRest;
    while (!rest.empty() && (rest.back() == '>' || rest.back() == '/'))
        rest.pop_back();
    auto attributes = attributesOf(rest);
    std::string type = lowered(attributes.count("type") ? attributes["type"] : "text");
    std::string value = attributes.count("value") ? attributes["value"] : "";
    // A placeholder stands in only for an empty value, and not for a password, where it would come
    // out as a row of dots.
    if (value.empty() && attributes.count("placeholder") && type != "password") value = attributes["placeholder"];
    if (type == "checkbox" || type == "radio") value.clear();
    std::string text;
    if (type == "password") {
        // One bullet per byte of the value, 32 at most: "abc" gives three.
        for (size_t i = 0; i < std::min<size_t>(value.size(), 32); ++i)
            text += "\xE2\x80\xA2";
    } else {
        // Only the angle brackets are escaped, so the text cannot open or close an element. An
        // ampersand stays as it is, because the value is still in source form and an entity such
        // as &amp; has yet to be decoded by the parser.
        for (char c : value.substr(0, 1024))
            text += c == '<' ? std::string("&lt;") : c == '>' ? std::string("&gt;") : std::string(1, c);
    }
    return "<km-input" + rest + ">" + text + "</km-input>";
}

} // namespace

// ---- the document container

struct WebDocument::Impl final : public litehtml::document_container {
    Fetcher fetcher;
    std::function<void()> changed;
    // Fetch callbacks hold this weakly. It expires with the Impl, which tells a late callback not
    // to touch the members.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Both markup strings are stored after boundedMarkup has cut them down, and build() parses
    // them as they are.
    std::string markup;
    std::string scriptMarkup;
    std::string url;
    std::string base;             // <base href>, resolved
    int depth = kWebPageMaxDepth; // how deep the page's elements go
    std::map<std::string, Resource> resources;
    // Addresses of the sheets requested in the current build, and their number below. Both start
    // afresh in build(), unlike resources, which lasts as long as the page.
    std::set<std::string> sheetsThisBuild;
    int sheetCount = 0;

    // Holds the parsed default sheet, which every build reuses. The document is given a pointer to
    // it, so it is declared first and thereby destroyed last.
    litehtml::context context;
    litehtml::document::ptr document;
    bool rebuild = true;  // the document is parsed again (a sheet arrived, new markup)
    bool relayout = true; // laid out again (an image arrived)
    // What needsLayout() answers: set along with the two flags above when content changes, cleared
    // by layout().
    bool anyChange = false;
    int laidOutWidth = -1;
    int viewWidth = 320, viewHeight = 480;

    std::vector<Font> fonts;
    CGContextRef cg;                                   // during draw
    int clipDepth = 0;                                 // set_clip calls not yet undone
    std::vector<std::pair<CGRect, std::string>> drawn; // text runs of the last draw, in page coordinates
    size_t drawnBytes = 0;
    // Page position of the corner being drawn. It is added to the positions litehtml passes in, to
    // turn them back into page coordinates.
    CGPoint drawOrigin = CGPointZero;
    // Set by on_anchor_click and collected by linkAt within the same call.
    std::optional<std::string> clicked;

    Impl(Fetcher f, std::function<void()> c) : fetcher(std::move(f)), changed(std::move(c)) {
        context.load_master_stylesheet(kDefaultStyleSheet);
    }
    ~Impl() { *alive = false; }

    std::string pageBase() const { return base.empty() ? url : base; }

    // A file address is allowed only when the page itself came from a file. The test looks at the
    // page's address and not at <base>, so an http page cannot reach files by declaring a file
    // base. Schemes other than these three are refused.
    bool mayFetch(const URL& target) const {
        std::string scheme = lowered(target.scheme());
        if (scheme == "http" || scheme == "https") return true;
        if (scheme == "file") {
            auto page = URL::create(url);
            return page && lowered(page->scheme()) == "file";
        }
        return false;
    }

    // The resource at the address: asked once; nullptr while it cannot be used.
    Resource* resource(const std::string& reference, const std::string& baseURL, bool image) {
        // An empty base means the page's own; sheets pass their address, so that their images
        // resolve against the sheet.
        auto target = resolve(reference, baseURL.empty() ? pageBase() : baseURL);
        if (!target) return nullptr;
        std::string key = target->absoluteString();
        auto found = resources.find(key);
        // Known addresses are answered before the limit is tested, so a page that has used up its
        // resources still gets those it has. The entry may be Pending or Failed, so callers must
        // check the state.
        if (found != resources.end()) return &found->second;
        if (!fetcher || resources.size() >= kWebMaxResources || !mayFetch(*target)) return nullptr;
        // The entry has to exist before the fetcher runs: a fetcher that answers at once finds it
        // Pending and fills it in.
        resources[key];
        std::weak_ptr<bool> live = alive;
        fetcher(key, [this, live, key, image](std::optional<std::string> body) {
            if (live.expired()) return;
            auto it = resources.find(key);
            // The entry is gone if setPage has cleared the map since the request. One that is no
            // longer Pending has had its answer, and a second one is ignored.
            if (it == resources.end() || it->second.state != Resource::Pending) return;
            Resource& r = it->second;
            // Failed is the starting assumption; a missing body, an image over the size limit and
            // data that does not decode all leave it so.
            r.state = Resource::Failed;
            if (body && image && body->size() <= kWebImageMaxBytes) {
                r.image = UIImage::imageWithData(reinterpret_cast<const uint8_t*>(body->data()), body->size(), 1);
                if (r.image) r.state = Resource::Ready;
            } else if (body && !image) {
                // Bounded once on arrival, against the depth of the page's markup, because the
                // cost of a selector grows with that depth.
                r.text = boundedStyleSheet(*body, depth);
                r.state = Resource::Ready;
            }
            // A sheet alters how elements are styled and needs a new parse, while an image only
            // alters sizes and needs a new layout. A failure changes nothing on the page, so the
            // owner is not called.
            if (r.state == Resource::Ready) {
                (image ? relayout : rebuild) = true;
                anyChange = true;
                if (changed) changed();
            }
        });
        // Looked up again because the fetcher is outside code that may have changed the map
        // meanwhile.
        auto it = resources.find(key);
        return it == resources.end() ? nullptr : &it->second;
    }

    void build() {
        // Cleared before parsing, so that a sheet arriving during the parse leaves the flag raised
        // for the next layout().
        rebuild = false;
        relayout = true;
        sheetsThisBuild.clear();
        sheetCount = 0;
        // Handles start again at 1 with each build, so the fonts go together with the document
        // that used them.
        fonts.clear();
        document.reset();
        document = litehtml::document::createFromUTF8(markup.c_str(), this, &context);
        // Script content is added to the finished tree rather than joined to the markup text. It
        // thus lands at the end of the body even when the markup leaves elements open.
        if (document && !scriptMarkup.empty()) {
            if (auto body = findTag(document->root(), "body")) {
                document->append_children_from_utf8(*body, scriptMarkup.c_str());
            }
        }
    }

    // Searches depth first and answers the first match, or null. Text nodes may have no tag name,
    // hence the check before the comparison.
    static litehtml::element::ptr findTag(const litehtml::element::ptr& el, const char* tag) {
        if (!el) return nullptr;
        const char* name = el->get_tagName();
        if (name && std::strcmp(name, tag) == 0) return el;
        for (size_t i = 0; i < el->get_children_count(); ++i) {
            if (auto found = findTag(el->get_child(int(i)), tag)) return found;
        }
        return nullptr;
    }

    void applyColor(const litehtml::web_color& color) {
        CGContextSetRGBFillColor(cg, color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f,
                                 color.alpha / 255.0f);
    }

    void addRoundedRect(const litehtml::position& p, const litehtml::border_radiuses& r) {
        CGFloat x = CGFloat(p.x), y = CGFloat(p.y), w = CGFloat(p.width), h = CGFloat(p.height);
        CGFloat limit = std::min(w, h) / 2;
        // Corners are circular: the smaller of the two radii counts, capped at half the shorter
        // side so that neighbouring corners cannot overlap. A 40 by 20 box with radius 30 gets
        // corners of 10.
        auto radius = [&](int a, int b) { return std::min(limit, CGFloat(std::max(0, std::min(a, b)))); };
        CGFloat tl = radius(r.top_left_x, r.top_left_y), tr = radius(r.top_right_x, r.top_right_y);
        CGFloat br = radius(r.bottom_right_x, r.bottom_right_y), bl = radius(r.bottom_left_x, r.bottom_left_y);
        CGContextBeginPath(cg);
        // The path starts where the last arc ends, just right of the top left corner; each arc
        // call also draws the straight edge leading up to it.
        CGContextMoveToPoint(cg, x + tl, y);
        CGContextAddArcToPoint(cg, x + w, y, x + w, y + h, tr);
        CGContextAddArcToPoint(cg, x + w, y + h, x, y + h, br);
        CGContextAddArcToPoint(cg, x, y + h, x, y, bl);
        CGContextAddArcToPoint(cg, x, y, x + w, y, tl);
        CGContextClosePath(cg);
    }

    // ---- litehtml::document_container

    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        Font f;
        // The family and the italic style are not used: size and boldness alone pick the font. CSS
        // bold is 700, so it passes the threshold of 600.
        f.font = UIFont{CGFloat(std::clamp(size, 1, 400)), weight >= 600};
        f.decoration = decoration;
        FontMetrics m = TextMeasurer::shared().metrics(f.font);
        // litehtml counts in whole pixels. Rounding up keeps a line box from being lower than its
        // glyphs, and the height is never less than ascent plus descent.
        f.metrics.ascent = int(std::ceil(pointsFromTextUnits(m.ascent)));
        f.metrics.descent = int(std::ceil(pointsFromTextUnits(m.descent)));
        f.metrics.height =
            std::max(int(std::ceil(pointsFromTextUnits(m.lineHeight))), f.metrics.ascent + f.metrics.descent);
        // Estimated as half the point size, so 16 gives 8; never below 1.
        f.metrics.x_height = std::max(1, int(f.font.pointSize / 2));
        // Spaces are drawn only in decorated text, where the underline has to run on between the
        // words.
        f.metrics.draw_spaces = decoration != 0;
        if (fm) *fm = f.metrics;
        fonts.push_back(f);
        return litehtml::uint_ptr(fonts.size());
    }
    void delete_font(litehtml::uint_ptr) override {}
    // Handle 0 and handles beyond the list give null, which callers treat as nothing to measure or
    // draw. The pointer is good only until create_font adds an entry or build() clears the list.
    const Font* font(litehtml::uint_ptr handle) const {
        return handle >= 1 && handle <= fonts.size() ? &fonts[handle - 1] : nullptr;
    }
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override {
        const Font* f = font(handle);
        if (!f || !text || !*text) return 0;
        // Measured with the same font, break mode and single line that draw_text uses, so that the
        // width laid out and the width drawn agree.
        TextBox box = TextMeasurer::shared().layout(text, f->font, -1, UILineBreakModeClip, 1);
        return wholePointsFromTextUnits(box.width);
    }
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                   litehtml::web_color color, const litehtml::position& pos) override {
        const Font* f = font(handle);
        if (!f || !text || !cg) return;
        std::string_view run(text);
        // Runs of white space alone are not recorded. The byte limit is tested before adding, so
        // the last run may go past it; text beyond it is still drawn, just not remembered.
        if (run.find_first_not_of(" \t\n\r\f") != std::string_view::npos && drawnBytes < 256 * 1024) {
            drawnBytes += run.size();
            drawn.emplace_back(CGRectMake(CGFloat(pos.x) + drawOrigin.x, CGFloat(pos.y) + drawOrigin.y,
                                          CGFloat(pos.width), CGFloat(std::max(pos.height, 1))),
                               std::string(run));
        }
        applyColor(color);
        // The rectangle is far larger than any run needs, because litehtml has already broken the
        // lines and nothing may be cut off here.
        UIStringDrawing::drawInContext(cg, run, CGRectMake(CGFloat(pos.x), CGFloat(pos.y), 100000, 100000), f->font,
                                       UILineBreakModeClip, UITextAlignmentLeft, 1);
        if (f->decoration & (litehtml::font_decoration_underline | litehtml::font_decoration_linethrough |
                             litehtml::font_decoration_overline)) {
            // A fourteenth of the point size but at least 1: size 28 gives 2. The underline goes
            // one point below the baseline, which lies at the ascent, and the strike line half an
            // x-height above it.
            CGFloat thickness = std::max<CGFloat>(1, f->font.pointSize / 14);
            CGFloat width = CGFloat(text_width(text, handle));
            auto line = [&](CGFloat y) { CGContextFillRect(cg, CGRectMake(CGFloat(pos.x), y, width, thickness)); };
            if (f->decoration & litehtml::font_decoration_underline) line(CGFloat(pos.y + f->metrics.ascent) + 1);
            if (f->decoration & litehtml::font_decoration_linethrough)
                line(CGFloat(pos.y + f->metrics.ascent) - CGFloat(f->metrics.x_height) / 2);
            if (f->decoration & litehtml::font_decoration_overline) line(CGFloat(pos.y));
        }
    }
    // CSS has 96 pixels and 72 points to the inch, so 12pt is 16px. The division drops fractions:
    // 10pt becomes 13.
    int pt_to_px(int pt) const override { return pt * 4 / 3; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "Noto Sans"; }

    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override {
        if (!cg) return;
        if (!marker.image.empty()) {
            // Until the image is there, or if it fails, the item falls through to its ordinary
            // marker.
            if (Resource* r = resource(marker.image, marker.baseurl ? marker.baseurl : "", true);
                r && r->state == Resource::Ready) {
                drawImage(*r->image, CGRectMake(CGFloat(marker.pos.x), CGFloat(marker.pos.y), CGFloat(marker.pos.width),
                                                CGFloat(marker.pos.height)));
                return;
            }
        }
        applyColor(marker.color);
        CGRect box = CGRectMake(CGFloat(marker.pos.x), CGFloat(marker.pos.y), CGFloat(marker.pos.width),
                                CGFloat(marker.pos.height));
        switch (marker.marker_type) {
        case litehtml::list_style_type_none:
            return;
        case litehtml::list_style_type_disc:
            CGContextFillEllipseInRect(cg, box);
            return;
        case litehtml::list_style_type_circle:
            // Takes over the colour applyColor has just set as the fill. The inset of half a point
            // keeps the line, 1 wide, inside the marker's box.
            CGContextSetStrokeColorWithColor(cg, CGContextGetFillColor(cg));
            CGContextSetLineWidth(cg, 1);
            CGContextStrokeEllipseInRect(cg, CGRectInset(box, 0.5f, 0.5f));
            return;
        case litehtml::list_style_type_square:
            CGContextFillRect(cg, box);
            return;
        default:
            break;
        }
        // Numbered and lettered items: the number and a dot, ending where the bullet would begin.
        const Font* f = font(marker.font);
        if (!f) return;
        std::string label;
        int index = std::max(1, marker.index);
        switch (marker.marker_type) {
        case litehtml::list_style_type_lower_alpha:
        case litehtml::list_style_type_lower_latin:
            // The letters start over after the 26th item: item 28 gives (28 - 1) % 26 = 1, again
            // "b". Styles without a case of their own, such as roman numerals, are numbered in
            // decimal.
            label = std::string(1, char('a' + (index - 1) % 26));
            break;
        case litehtml::list_style_type_upper_alpha:
        case litehtml::list_style_type_upper_latin:
            label = std::string(1, char('A' + (index - 1) % 26));
            break;
        default:
            label = std::to_string(index);
        }
        label += ".";
        CGFloat width = CGFloat(text_width(label.c_str(), marker.font));
        // Puts the label's baseline on the bottom edge of the marker's box.
        CGFloat top = CGFloat(marker.pos.y + marker.pos.height) - CGFloat(f->metrics.ascent);
        UIStringDrawing::drawInContext(cg, label, CGRectMake(CGFloat(marker.pos.x) - width, top, 100000, 100000),
                                       f->font, UILineBreakModeClip, UITextAlignmentLeft, 1);
    }

    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
        // The result is not needed here; asking is what starts the fetch. Later calls for the same
        // address find the entry.
        if (src && *src) resource(src, baseurl ? baseurl : "", true);
    }
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override {
        // An image that has not arrived measures zero by zero. Its arrival raises relayout, and
        // the next layout gets the real size.
        sz.width = sz.height = 0;
        if (!src || !*src) return;
        Resource* r = resource(src, baseurl ? baseurl : "", true);
        if (r && r->state == Resource::Ready && r->image) {
            CGSize size = r->image->size();
            sz.width = int(std::lround(size.width));
            sz.height = int(std::lround(size.height));
        }
    }

    void drawImage(const UIImage& image, CGRect rect) {
        // UIImage draws into the current graphics context, so ours is made current for the call
        // and taken off again after it.
        UIGraphicsPushContext(cg);
        image.drawInRect(rect);
        UIGraphicsPopContext();
    }

    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override {
        if (!cg) return;
        const auto& box = bg.clip_box;
        if (box.width <= 0 || box.height <= 0) return;
        CGContextSaveGState(cg);
        bool rounded = bg.border_radius.top_left_x > 0 || bg.border_radius.top_right_x > 0 ||
                       bg.border_radius.bottom_left_x > 0 || bg.border_radius.bottom_right_x > 0;
        // The rounded clip must be set before the colour and the image are painted, as it shapes
        // both. Restoring the state at the end removes it.
        if (rounded) {
            addRoundedRect(bg.border_box, bg.border_radius);
            CGContextClip(cg);
        }
        CGRect clip = CGRectMake(CGFloat(box.x), CGFloat(box.y), CGFloat(box.width), CGFloat(box.height));
        if (bg.color.alpha > 0) {
            applyColor(bg.color);
            CGContextFillRect(cg, clip);
        }
        Resource* r = bg.image.empty() ? nullptr : resource(bg.image, bg.baseurl, true);
        if (r && r->state == Resource::Ready && r->image && bg.image_size.width > 0 && bg.image_size.height > 0) {
            CGContextClipToRect(cg, clip);
            CGFloat w = CGFloat(bg.image_size.width), h = CGFloat(bg.image_size.height);
            CGFloat x0 = CGFloat(bg.position_x), y0 = CGFloat(bg.position_y);
            bool repeatX =
                bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
            bool repeatY =
                bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
            // Tiling covers only what can be seen, so a long page with a small pattern costs no
            // more than a screenful.
            CGRect visible = CGContextGetClipBoundingBox(cg);
            CGFloat left = x0, top = y0, right = x0 + w, bottom = y0 + h;
            if (repeatX) {
                // Moves back, or forward, by whole tiles to the last one that starts at or before
                // the visible edge. With x0 = 10, w = 4 and the edge at 0, ceil(2.5) = 3 tiles, so
                // it starts at -2; with x0 = 0, w = 30 and the edge at 100 it starts at 90.
                left = x0 - std::ceil((x0 - visible.origin.x) / w) * w;
                right = visible.origin.x + visible.size.width;
            }
            if (repeatY) {
                top = y0 - std::ceil((y0 - visible.origin.y) / h) * h;
                bottom = visible.origin.y + visible.size.height;
            }
            // Tiles too small to count are not drawn one by one.
            double tiles = std::ceil((right - left) / w) * std::ceil((bottom - top) / h);
            // A 1 by 1 image over 320 by 480 would take 153600 draws; above the limit the box
            // keeps just its background colour.
            if (tiles <= 4096) {
                for (CGFloat y = top; y < bottom; y += h) {
                    for (CGFloat x = left; x < right; x += w) {
                        drawImage(*r->image, CGRectMake(x, y, w, h));
                    }
                }
            }
        }
        CGContextRestoreGState(cg);
    }

    void draw_borders(litehtml::uint_ptr, const litehtml::borders& borders, const litehtml::position& p,
                      bool) override {
        if (!cg) return;
        // A side with any other style is painted as a solid bar, dashed and dotted ones included.
        auto visible = [](const litehtml::border& b) {
            return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden;
        };
        auto side = [&](const litehtml::border& b, CGRect rect) {
            if (!visible(b)) return;
            applyColor(b.color);
            CGContextFillRect(cg, rect);
        };
        CGFloat x = CGFloat(p.x), y = CGFloat(p.y), w = CGFloat(p.width), h = CGFloat(p.height);
        // The bars overlap in the corners, so the order counts: left and right are painted last
        // and take the corners.
        side(borders.top, CGRectMake(x, y, w, CGFloat(borders.top.width)));
        side(borders.bottom, CGRectMake(x, y + h - CGFloat(borders.bottom.width), w, CGFloat(borders.bottom.width)));
        side(borders.left, CGRectMake(x, y, CGFloat(borders.left.width), h));
        side(borders.right, CGRectMake(x + w - CGFloat(borders.right.width), y, CGFloat(borders.right.width), h));
    }

    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t* baseURL) override {
        if (!baseURL) return;
        // Resolved against the page's address and not an earlier base. An address that does not
        // resolve leaves the base as it was.
        if (auto resolved = resolve(baseURL, url)) base = resolved->absoluteString();
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t* href, const litehtml::element::ptr&) override {
        // Only the first link reported for a tap is kept. Nothing is loaded here: the address
        // waits for linkAt to hand it out.
        if (!href || clicked) return;
        if (auto target = resolve(href, pageBase())) clicked = target->absoluteString();
    }
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        bool start = true;
        for (auto& c : text) {
            auto u = static_cast<unsigned char>(c);
            // Bytes of multi-byte UTF-8 characters are left alone, since changing one would break
            // the character. They do count as part of a word, so the letter after them is not
            // capitalized.
            if (u >= 0x80) {
                start = false;
                continue;
            }
            if (tt == litehtml::text_transform_uppercase || (tt == litehtml::text_transform_capitalize && start)) {
                c = char(std::toupper(u));
            } else if (tt == litehtml::text_transform_lowercase) {
                c = char(std::tolower(u));
            }
            // A word begins after white space only: "well-known fact" becomes "Well-known Fact".
            start = std::isspace(u) != 0;
        }
    }
    void import_css(litehtml::tstring& text, const litehtml::tstring& href, litehtml::tstring& baseurl) override {
        // Empty text means no sheet. It is the answer for one still being fetched too; its arrival
        // causes a new build, in which this call finds it ready.
        text.clear();
        auto target = resolve(href, baseurl.empty() ? pageBase() : baseurl);
        if (!target) return;
        std::string key = target->absoluteString();
        // Each sheet once per build, and only so many: an import loop or a long chain ends here.
        if (sheetCount >= kWebMaxStyleSheets || !sheetsThisBuild.insert(key).second) return;
        // Sheets still under way count as well, so the limit falls on the same ones whether or not
        // they have arrived.
        ++sheetCount;
        Resource* r = resource(key, "", false);
        if (r && r->state == Resource::Ready) {
            text = r->text;
            // Addresses inside the sheet are relative to the sheet itself, so litehtml has to
            // resolve them against this from here on.
            baseurl = key;
        }
    }
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
        if (!cg) return;
        // Each saved state is counted and undone by del_clip. The clip is the plain rectangle,
        // whatever the radii.
        CGContextSaveGState(cg);
        ++clipDepth;
        CGContextClipToRect(cg, CGRectMake(CGFloat(pos.x), CGFloat(pos.y), CGFloat(pos.width), CGFloat(pos.height)));
    }
    void del_clip() override {
        // A call without a matching set_clip is ignored; restoring then would undo the state that
        // draw() itself saved.
        if (!cg || clipDepth == 0) return;
        --clipDepth;
        CGContextRestoreGState(cg);
    }
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, viewWidth, viewHeight);
    }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        // Null tells litehtml to make its own element for the tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        // Media queries are judged by the view's size, at the 96 pixels per inch that pt_to_px
        // also assumes.
        media.width = viewWidth;
        media.height = viewHeight;
        media.device_width = viewWidth;
        media.device_height = viewHeight;
        media.color = 8;
        media.color_index = 0;
        media.monochrome = 0;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }
};

// ---- the document

WebDocument::WebDocument(Fetcher fetcher, std::function<void()> changed)
    : mImpl(std::make_unique<Impl>(std::move(fetcher), std::move(changed))) {}

WebDocument::~WebDocument() = default;

void WebDocument::setPage(const std::string& markup, const std::string& url) {
    // Also records how deep the page goes, which later bounds the sheets it links to. Those are
    // fetched from build() on, so the depth is known in time.
    mImpl->markup = boundedMarkup(markup, &mImpl->depth);
    mImpl->url = url;
    mImpl->base.clear();
    mImpl->scriptMarkup.clear();
    // Forgets the old page's sheets and images, and with them its pending requests, whose
    // callbacks then find no entry. The old document stays in place, and can still be drawn, until
    // layout() builds the new one.
    mImpl->resources.clear();
    mImpl->rebuild = true;
    mImpl->anyChange = true;
}

void WebDocument::setScriptMarkup(const std::string& markup) {
    // Markup equal to what is already set raises no flag, so a script call that changes nothing
    // visible costs no new parse.
    std::string bounded = boundedMarkup(markup.substr(0, kWebScriptMarkupMaxBytes));
    // Script content sits in the body, a few levels below the page's own.
    if (bounded == mImpl->scriptMarkup) return;
    mImpl->scriptMarkup = bounded;
    mImpl->rebuild = true;
    mImpl->anyChange = true;
}

bool WebDocument::needsLayout() const {
    // A new view width does not show here; layout() finds that out by itself when called with it.
    return mImpl->anyChange;
}

CGSize WebDocument::layout(CGFloat width, CGFloat height) {
    Impl& d = *mImpl;
    // At least 1 in each direction, so a view without size still gives litehtml a usable width.
    int w = std::max(1, int(std::lround(width)));
    d.viewHeight = std::max(1, int(std::lround(height)));
    if (w != d.viewWidth) {
        // Set before build(), because media queries read the view's size while the markup is
        // parsed.
        d.viewWidth = w;
        d.relayout = true;
    }
    if (d.rebuild) d.build();
    // Rendering is skipped when neither content nor width has changed. A new height alone is only
    // stored for the next pass.
    if (d.document && (d.relayout || d.laidOutWidth != w)) {
        if (d.document->media_changed()) d.relayout = true;
        d.document->render(w);
        d.laidOutWidth = w;
    }
    d.relayout = false;
    d.anyChange = false;
    if (!d.document) return CGSizeMake(width, 0);
    // Never narrower than the view, but wider when something in the page does not fit, such as a
    // long word or a wide image. The caller can scroll or scale by that.
    return CGSizeMake(std::max(width, CGFloat(d.document->width())), CGFloat(std::max(0, d.document->height())));
}

void WebDocument::draw(const CGContextRef& context, CGRect visible) {
    Impl& d = *mImpl;
    // Cleared even if nothing can be drawn, so drawnText() does not answer with text from an
    // earlier draw.
    d.drawn.clear();
    d.drawnBytes = 0;
    if (!context || !d.document) return;
    d.cg = context;
    d.clipDepth = 0;
    CGContextSaveGState(context);
    // litehtml takes whole numbers. The origin is rounded down and the size up, plus 1 for what
    // the origin lost: y 100.25 with height 480 becomes 100 with height 481, which still covers
    // 580.25.
    litehtml::position clip(int(std::floor(visible.origin.x)), int(std::floor(visible.origin.y)),
                            int(std::ceil(visible.size.width)) + 1, int(std::ceil(visible.size.height)) + 1);
    d.drawOrigin = CGPointMake(CGFloat(clip.x), CGFloat(clip.y));
    litehtml::position sight(0, 0, clip.width, clip.height);
    // The page is shifted so that the visible corner falls on the context's origin. The clip is
    // therefore given from 0, 0 and not in page coordinates.
    d.document->draw(0, -clip.x, -clip.y, &sight);
    // Clips litehtml left open are undone first, so that the restore below matches the save above.
    while (d.clipDepth > 0)
        d.del_clip();
    CGContextRestoreGState(context);
    // Without a context the drawing callbacks return at once, so calls from litehtml outside a
    // draw paint nothing.
    d.cg.reset();
}

std::string WebDocument::drawnText(CGRect within) const {
    std::string text;
    for (const auto& [rect, run] : mImpl->drawn) {
        // Both rectangles are in page coordinates. The runs come in the order they were painted,
        // which need not be reading order.
        if (!CGRectIntersectsRect(rect, within)) continue;
        if (!text.empty()) text += ' ';
        text += run;
    }
    return text;
}

std::optional<std::string> WebDocument::linkAt(CGPoint point) {
    Impl& d = *mImpl;
    if (!d.document) return std::nullopt;
    litehtml::position::vector redraw;
    int x = int(std::floor(point.x)), y = int(std::floor(point.y));
    // Plays a whole click for litehtml, which calls on_anchor_click from within it. The final
    // mouse leave takes back the hover state, so styles for :hover do not stick after a tap. The
    // redraw boxes are not used.
    d.clicked.reset();
    d.document->on_mouse_over(x, y, x, y, redraw);
    d.document->on_lbutton_down(x, y, x, y, redraw);
    d.document->on_lbutton_up(x, y, x, y, redraw);
    d.document->on_mouse_leave(redraw);
    auto link = std::move(d.clicked);
    d.clicked.reset();
    return link;
}

namespace {

litehtml::element::ptr findAnchor(const litehtml::element::ptr& el, const std::string& name, int depth) {
    // Follows HTML's rule for fragments: any element with the id, or an <a> with that name,
    // whichever comes first in the document. The depth test bounds the recursion.
    if (!el || depth > kWebPageMaxDepth + 16) return nullptr;
    const char* id = el->get_attr("id");
    if (id && name == id) return el;
    const char* tag = el->get_tagName();
    const char* anchorName = el->get_attr("name");
    if (tag && anchorName && std::strcmp(tag, "a") == 0 && name == anchorName) return el;
    for (size_t i = 0; i < el->get_children_count(); ++i) {
        if (auto found = findAnchor(el->get_child(int(i)), name, depth + 1)) return found;
    }
    return nullptr;
}

} // namespace

std::optional<CGFloat> WebDocument::anchorTop(const std::string& fragment) {
    Impl& d = *mImpl;
    // The fragment is compared as given, so it must come without its '#'. There is no answer
    // before the first layout, as positions exist only once the document is built.
    if (!d.document || fragment.empty()) return std::nullopt;
    auto el = findAnchor(d.document->root(), fragment, 0);
    if (!el) return std::nullopt;
    return CGFloat(el->get_placement().y);
}

const char* WebDocument::defaultStyleSheet() {
    return kDefaultStyleSheet;
}

std::string WebDocument::baseURL() const {
    // A <base> in the markup is known only after layout() has parsed it; until then this is the
    // page's own address.
    return mImpl->pageBase();
}

namespace {

// Skips a comment or a quoted string starting at `at`; answers whether there was one.
bool skipQuoted(const std::string& css, size_t& at) {
    // The position must lie inside the text. A comment that is never closed takes everything up to
    // the end.
    if (css.compare(at, 2, "/*") == 0) {
        size_t end = css.find("*/", at + 2);
        at = end == std::string::npos ? css.size() : end + 2;
        return true;
    }
    if (css[at] == '"' || css[at] == '\'') {
        char quote = css[at++];
        // An unescaped line break ends a string left open, as in CSS, so one missing quote does
        // not swallow the rest of the sheet.
        while (at < css.size() && css[at] != quote && css[at] != '\n') {
            // An escape takes the next character with it, so \" does not end the string. It can
            // step past the end, which the min below corrects.
            at += css[at] == '\\' ? 2 : 1;
        }
        at = std::min(at + 1, css.size());
        return true;
    }
    return false;
}

// The ways a failing match of the selector can be tried on a page `depth` elements deep: the layout engine tries
// every ancestor (or earlier sibling) for each descendant (or sibling) combinator.
double selectorCost(const std::string& selector, int depth) {
    int combinators = 0, parts = 0;
    bool inWord = false;
    for (size_t i = 0; i < selector.size(); ++i) {
        char c = selector[i];
        // White space counts only after a word. In "div > p" the space before '>' is no combinator
        // of its own, and the one after it is skipped.
        if (c == '~' || (std::isspace(static_cast<unsigned char>(c)) && inWord)) {
            // A descendant combinator, unless white space only surrounds another combinator.
            size_t next = selector.find_first_not_of(" \t\r\n\f", i);
            if (c == '~' || (next != std::string::npos && selector[next] != '>' && selector[next] != '+' &&
                             selector[next] != '~')) {
                ++combinators;
            }
            inWord = false;
            ++parts;
        } else if (c == '>' || c == '+') {
            inWord = false;
            ++parts;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            inWord = true;
        }
    }
    // A chain this long is refused outright, by a cost no limit accepts.
    if (parts > 32) return 1e30;
    double ways = 1;
    // Counts the ways to pick k ancestors out of depth + 1. "div p a" has two such combinators; on
    // a page 10 deep that is 11, then 11 * 10 / 2 = 55.
    for (int k = 0; k < combinators; ++k)
        ways = ways * double(depth + 1 - k) / double(k + 1);
    return ways;
}

bool selectorsFit(const std::string& prelude, int depth) {
    if (prelude.size() > 1024) return false;
    size_t start = 0;
    while (start <= prelude.size()) {
        size_t comma = prelude.find(',', start);
        if (comma == std::string::npos) comma = prelude.size();
        // One costly selector drops the whole rule. At depth 30 two descendant combinators cost 31
        // * 30 / 2 = 465 and pass, while three cost 31 * 30 * 29 / 6 = 4495 and do not.
        if (selectorCost(prelude.substr(start, comma - start), depth) > 4096) return false;
        start = comma + 1;
    }
    return true;
}

// Copies the rules from `at` up to the '}' closing this level (consumed) or the end, dropping those the limits
// refuse.
void copyRules(const std::string& css, size_t& at, std::string& out, int level, int depth, int& rules) {
    while (at < css.size()) {
        if (std::isspace(static_cast<unsigned char>(css[at]))) {
            ++at;
            continue;
        }
        if (css.compare(at, 2, "/*") == 0 && skipQuoted(css, at)) continue;
        if (css[at] == '}') {
            ++at;
            return;
        }
        size_t start = at;
        while (at < css.size() && css[at] != '{' && css[at] != ';' && css[at] != '}') {
            // Comments and strings are passed over whole, so a semicolon in @import "a;b.css" does
            // not end the statement.
            if (!skipQuoted(css, at)) ++at;
        }
        std::string prelude = css.substr(start, at - start);
        if (at >= css.size()) return;
        // A statement without a block. Those beginning with '@', such as @import, are kept at the
        // top level only; others are dropped. A '}' is not consumed here, so that the loop's start
        // can close the level.
        if (css[at] != '{') {
            if (css[at] == ';') ++at;
            if (prelude.compare(0, 1, "@") == 0 && level == 0) out += prelude + ";";
            continue;
        }
        ++at;
        bool atRule = prelude.compare(0, 1, "@") == 0;
        bool group = atRule && (prelude.compare(0, 6, "@media") == 0 || prelude.compare(0, 9, "@supports") == 0);
        // Rules inside @media and @supports are checked one by one, against the same running
        // count. Groups nested deeper, and other rules beginning with '@', are passed over with
        // their whole block.
        if (group && level < 4) {
            std::string inner;
            copyRules(css, at, inner, level + 1, depth, rules);
            out += prelude + "{" + inner + "}";
            continue;
        }
        size_t blockStart = at;
        int nesting = 1;
        while (at < css.size() && nesting > 0) {
            // Braces inside strings and comments must not count, or the block would end in the
            // wrong place.
            if (skipQuoted(css, at)) continue;
            nesting += css[at] == '{' ? 1 : css[at] == '}' ? -1 : 0;
            ++at;
        }
        // Leaves out the closing brace, which is written anew below; a block cut off by the end of
        // the text is thereby closed.
        size_t blockEnd = nesting == 0 ? at - 1 : at;
        // The count goes up before the selectors are judged, so refused rules use up the limit
        // too.
        if (!atRule && ++rules <= kWebMaxStyleRules && selectorsFit(prelude, depth)) {
            out += prelude + "{" + css.substr(blockStart, blockEnd - blockStart) + "}";
        }
    }
}

} // namespace

std::string WebDocument::boundedStyleSheet(const std::string& css, int depth) {
    // Cut to size before scanning, which bounds the work as well as the result.
    std::string text = css.substr(0, kWebStyleSheetMaxBytes);
    std::string out;
    size_t at = 0;
    int rules = 0;
    copyRules(text, at, out, 0, std::clamp(depth, 1, kWebPageMaxDepth), rules);
    return out;
}

std::string WebDocument::boundedMarkup(const std::string& input, int* depth) {
    // A single pass copies the markup while keeping a stack of open elements. Tags nested too deep
    // are left out but the text in them stays, so the page loses structure rather than words.
    const std::string html = input.substr(0, kWebPageMaxBytes);
    std::vector<std::pair<size_t, size_t>> sheets; // the contents of <style> elements in the output
    size_t deepest = 0;
    std::string out;
    out.reserve(html.size());
    std::vector<std::string> open;
    // Start tags left out for depth whose end tags are still to come.
    size_t dropped = 0;
    size_t at = 0;
    auto nameAt = [&](size_t from) {
        size_t end = from;
        while (end < html.size() && !std::isspace(static_cast<unsigned char>(html[end])) && html[end] != '>' &&
               html[end] != '/')
            ++end;
        return lowered(html.substr(from, end - from));
    };
    // The end of a tag starting at `from` ('<'), past its '>', honouring quoted attribute values.
    auto tagEnd = [&](size_t from) {
        char quote = 0;
        for (size_t i = from + 1; i < html.size(); ++i) {
            char c = html[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i + 1;
            }
        }
        return html.size();
    };
    while (at < html.size()) {
        size_t lt = html.find('<', at);
        if (lt == std::string::npos) {
            out.append(html, at, std::string::npos);
            break;
        }
        out.append(html, at, lt - at);
        // Copied whole, so that tags inside a comment do not count. One that is never closed takes
        // the rest of the page.
        if (html.compare(lt, 4, "<!--") == 0) {
            size_t end = html.find("-->", lt + 4);
            end = end == std::string::npos ? html.size() : end + 3;
            out.append(html, lt, end - lt);
            at = end;
            continue;
        }
        bool closing = lt + 1 < html.size() && html[lt + 1] == '/';
        size_t nameStart = lt + (closing ? 2 : 1);
        // Not an element: a doctype or the like is copied up to its '>', and a bare '<', as in "a
        // < b", is copied as text.
        if (nameStart >= html.size() || !std::isalpha(static_cast<unsigned char>(html[nameStart]))) {
            if (!closing && nameStart < html.size() && (html[nameStart] == '!' || html[nameStart] == '?')) {
                size_t end = tagEnd(lt);
                out.append(html, lt, end - lt);
                at = end;
            } else {
                out += '<';
                at = lt + 1;
            }
            continue;
        }
        std::string name = nameAt(nameStart);
        size_t end = tagEnd(lt);
        if (closing) {
            auto match = std::find(open.rbegin(), open.rend(), name);
            // While tags are being left out, the next end tag belongs to the innermost of those,
            // so it is left out too. It must not close an element that was kept.
            if (dropped > 0) {
                --dropped;
            } else if (match != open.rend()) {
                // Closes the match and all that is open within it: </b> turns div, b, i into div.
                // The reverse iterator has to be moved on by one for base() to point at the match
                // itself. An end tag without a match is not copied.
                open.erase(std::next(match).base(), open.end());
                out.append(html, lt, end - lt);
            }
            at = end;
            continue;
        }
        bool selfClosing = end >= 2 && html[end - 1] == '>' && html[end - 2] == '/';
        if (name == "input") {
            // Six characters are the '<' and the name; what follows holds the attributes.
            out += staticInput(html.substr(lt + 6, end - lt - 6));
            at = end;
            continue;
        }
        if (voidElements().count(name) || selfClosing) {
            out.append(html, lt, end - lt);
            at = end;
            continue;
        }
        // Nothing is written for the element that ends here, as the parser ends it by itself. Only
        // the stack must follow, or a list of 200 items without </li> would seem 200 levels deep.
        if (closesItsKind(name) && !open.empty() && sameKind(open.back(), name)) open.pop_back();
        if (open.size() >= size_t(kWebPageMaxDepth)) {
            ++dropped;
        } else {
            open.push_back(name);
            out.append(html, lt, end - lt);
        }
        at = end;
        // The text of raw-text elements is passed over whole: it holds no tags.
        if (name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp") {
            std::string closer = "</" + name;
            // Only the page's side needs lowering, since the name is in lower case already.
            // Without an end tag the content reaches to the end of the page.
            auto found = std::search(html.begin() + long(at), html.end(), closer.begin(), closer.end(),
                                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
            size_t stop = size_t(found - html.begin());
            // The content is kept only if its start tag was; a script whose tag was left out would
            // otherwise show up as text.
            if (open.size() <= size_t(kWebPageMaxDepth) && !open.empty() && open.back() == name) {
                // The position is where the content will start in the output, so it is taken
                // before the append below.
                if (name == "style") sheets.emplace_back(out.size(), stop - at);
                out.append(html, at, stop - at);
            }
            // Stops at the end tag, which the next round handles like any other and takes off the
            // stack.
            at = stop;
        }
        deepest = std::max(deepest, open.size());
    }
    if (depth) *depth = int(deepest);
    if (sheets.empty()) return out;
    // The page's own sheets are held to the limits of linked ones, at the depth the page reaches.
    std::string withSheets;
    size_t copied = 0;
    // Done after the pass because the depth is known only then. The positions refer to the
    // unchanged output, so the result is put together in a second string. Each sheet starts its
    // own rule count.
    for (const auto& [start, length] : sheets) {
        withSheets.append(out, copied, start - copied);
        withSheets += boundedStyleSheet(out.substr(start, length), int(deepest));
        copied = start + length;
    }
    // The rest after the last sheet.
    withSheets.append(out, copied, std::string::npos);
    return withSheets;
}

} // namespace pf
