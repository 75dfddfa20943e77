#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/graphics/CGContext.h"

namespace pf {

// The limits a page is held to before its markup reaches the layout engine, so that any markup is laid out and
// drawn in bounded time and memory:
// - markup beyond kWebPageMaxBytes is cut off (the page is drawn up to there);
// - elements opened deeper than kWebPageMaxDepth are dropped with their end tags (their text is kept, at the depth
//   of the deepest element kept);
// - a style sheet is read up to kWebStyleSheetMaxBytes and kWebMaxStyleRules rules, @media and @supports nested
//   at most 4 deep; a rule is dropped when a selector of it is longer than 1 KB or 32 parts, or when its
//   descendant and sibling combinators could make a failing match try more than 4,096 ways on the page (the layout
//   engine tries every ancestor for each, so `div div div p` on a page 128 elements deep is dropped, on a page 20
//   deep kept); one build of the page reads at most kWebMaxStyleSheets
//   sheets (linked and imported together) and reads each address once, so import loops end;
// - a page fetches at most kWebMaxResources style sheets and images; an image of more than kWebImageMaxBytes is
//   not drawn;
// - an <input> is drawn as a static box with its value (dots for a password), at most 1 KB of it;
// - what scripts add to the body is drawn up to kWebScriptMarkupMaxBytes of markup.
inline constexpr std::size_t kWebPageMaxBytes = 1024 * 1024;
inline constexpr int kWebPageMaxDepth = 128;
inline constexpr std::size_t kWebStyleSheetMaxBytes = 512 * 1024;
inline constexpr int kWebMaxStyleSheets = 32;
inline constexpr int kWebMaxStyleRules = 4096;
inline constexpr std::size_t kWebMaxResources = 256;
inline constexpr std::size_t kWebImageMaxBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kWebScriptMarkupMaxBytes = 256 * 1024;

// A page's markup laid out by litehtml and drawn on the platform's drawing: text in the pinned fonts through the
// shared text measurer and the labels' text drawing, boxes, borders and images through CGContext. Style sheets and
// images are asked of the fetcher (once per address) and taken in when they arrive; `changed` is then called so
// the owner lays the page out again once. Lengths are CSS pixels, one point each.
class WebDocument {
public:
    // Answers the body of a resource, or nothing when it cannot be had; may answer at once or later, on the main
    // thread.
    using Completion = std::function<void(std::optional<std::string> body)>;
    using Fetcher = std::function<void(const std::string& url, Completion done)>;

    WebDocument(Fetcher fetcher, std::function<void()> changed);
    ~WebDocument();
    WebDocument(const WebDocument&) = delete;
    WebDocument& operator=(const WebDocument&) = delete;

    // A new page: its markup (held to the limits above) at its address. Forgets the resources of the last page.
    void setPage(const std::string& markup, const std::string& url);
    // Markup that scripts put into the body, drawn after the page's own body content.
    void setScriptMarkup(const std::string& markup);

    // Lays the page out for a view of the size (again only when the width or the page changed); answers the
    // page's size, at least the width given.
    CGSize layout(CGFloat width, CGFloat height);
    // Whether something arrived or changed since the last layout.
    bool needsLayout() const;
    // Draws the part of the page in `visible` (page coordinates) with its top left corner at the context's origin.
    void draw(const CGContextRef& context, CGRect visible);
    // The text the last draw drew within the rectangle (page coordinates), its runs joined by spaces (for tests and
    // descriptions).
    std::string drawnText(CGRect within) const;

    // The link at a point of the page, resolved against the page's address; nothing when there is none.
    std::optional<std::string> linkAt(CGPoint point);
    // The top of the element whose id (or an anchor whose name) is the fragment.
    std::optional<CGFloat> anchorTop(const std::string& fragment);
    // The page's address (its <base> when it has one) that links resolve against.
    std::string baseURL() const;

    // The style sheet beneath every page's own.
    static const char* defaultStyleSheet();
    // The markup as the layout engine sees it: cut to kWebPageMaxBytes and kWebPageMaxDepth.
    // Its <style> elements are held to the style sheets' limits at the depth the page reaches, which is put in
    // `depth` when given.
    static std::string boundedMarkup(const std::string& markup, int* depth = nullptr);
    // A style sheet as the layout engine sees it: cut to kWebStyleSheetMaxBytes, at most kWebMaxStyleRules rules,
    // without the rules whose selectors could make matching on a page `depth` elements deep too costly.
    static std::string boundedStyleSheet(const std::string& css, int depth);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace pf
