#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/services/ZRRichTextInterface.h"
#include "platform/ui/base/UIColor.h"

namespace pf {
class String;
}
class RTImageNode;
class RTLinkNode;
class RTTextNode;

// A short text (a comment, a notice, a video title, a campaign text) cut into runs of plain text, links (mentions:
// "@" and a nickname; web addresses) and face codes, placed in lines of a fixed width so that its height is known
// before anything is drawn. Records lay it out once, on whichever thread builds them, and keep it; the rich-text
// label draws it on the main thread and asks it which link lies under a tap. One thread at a time; the shared parts
// (the compiled expressions, the face pictures) are immutable.
//
// Lengths and positions count UTF-16 units; pieces are cut only between code points. A code point wider than a
// whole line is placed alone on its line, clipped when drawn. The height is the bottom of the last run, and at least
// the bottom of its line (its y + the height of "i"), so n lines measure n line steps less one point.
class UIRichText : public ZRRichTextInterface {
public:
    // Keeps the string object itself; the 14-point system font. Not marked for layout until the width or font
    // changes.
    static std::shared_ptr<UIRichText> initWithText(std::shared_ptr<const pf::String> text);
    static std::shared_ptr<UIRichText> initWithText(const std::string& text);
    explicit UIRichText(std::shared_ptr<const pf::String> text);
    ~UIRichText() override;

    // Stored (and the layout marked) only when the whole-point width changes.
    void setContrainedWidth(float width) override;
    // Stored (and the layout marked) only when the font differs.
    void setFont(const pf::UIFont& font) override;
    // Does not mark the layout: set it before the first layout.
    void setLinkPrefix(bool linkPrefix) override { _linkPrefix = linkPrefix; }
    bool linkPrefix() const { return _linkPrefix; }
    // Lines past the last one are left out, and the last one ends with "…" right after what fits before it: the
    // runs that would reach past the width with it are shortened (a text or link run to its longest prefix that
    // leaves room, whole code points) or left out (a face, a run with nothing left).
    void setMaximumLines(int lines) override;
    int maximumLines() const { return _maximumLines; }
    void layoutIfNeeded() override;
    // Lays the text out now, marked or not.
    void layoutFrames();
    bool needsLayout() const { return _needsLayout; }

    const std::shared_ptr<const pf::String>& text() const { return _text; }
    const std::string& utf8Text() const;
    const pf::UIFont& font() const { return _font; }
    // The constrained width and the laid-out height.
    pf::CGSize size() const override { return _size; }
    // The size of "i" in the font, as of the last layout.
    pf::CGSize minCharSize() const override { return _minCharSize; }

    // Draws the text runs in the text colour, the link runs in the tag colour, then the faces, each moved by the
    // offset and only where it meets the dirty rectangle, into the current context. Does not lay out.
    void drawWithTextColor(const pf::UIColor& textColor, const pf::UIColor& tagColor, pf::CGPoint offset,
                           pf::CGRect rect) const;
    // The link under the point (in the rich text's coordinates): the link frame that holds it when grown by the
    // least d of 0 to 5 points across and 2d up and down, the earlier link at equal growth. Does not lay out.
    std::optional<std::string> linkAtPoint(pf::CGPoint point) const;

    const std::vector<std::shared_ptr<RTTextNode>>& textNodes() const { return _textNodes; }
    const std::vector<std::shared_ptr<RTLinkNode>>& linkNodes() const { return _linkNodes; }
    const std::vector<std::shared_ptr<RTImageNode>>& imageNodes() const { return _imageNodes; }
    const std::vector<pf::CGRect>& linkFrames() const { return _linkFrames; }
    int linksCount() const { return _linksCount; }

private:
    class Layout;

    std::shared_ptr<const pf::String> _text;
    std::vector<std::shared_ptr<RTTextNode>> _textNodes;
    std::vector<std::shared_ptr<RTLinkNode>> _linkNodes;
    std::vector<std::shared_ptr<RTImageNode>> _imageNodes;
    std::vector<pf::CGRect> _linkFrames;
    int _linksCount = 0;
    pf::UIFont _font;
    pf::CGSize _minCharSize;
    pf::CGSize _size;
    bool _linkPrefix = false;
    int _maximumLines = 0;
    bool _needsLayout = false;
};

// Makes the client core's records build their rich texts as UIRichText (in place of the plain stand-in). Called at
// the app's start-up, before the network thread builds records, and by tests.
void registerRichTextLayout();
