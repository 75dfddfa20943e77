#pragma once

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIFont.h"

// The laid-out model of one text (plain runs, links, face pictures) that records keep for their cells. Made with the
// 14-point system font, not yet laid out; a change of the whole-number width or of the font marks it for layout.
// Built on whichever thread builds the record (replies are built on the network thread).
class ZRRichTextInterface {
public:
    virtual ~ZRRichTextInterface() = default;

    virtual void setContrainedWidth(float width) = 0;
    virtual void setFont(const pf::UIFont& font) = 0;
    // The first word (a commenter's name before the comment) is laid out as a link.
    virtual void setLinkPrefix(bool linkPrefix) = 0;
    // At most this many lines (0: any number); a text cut short ends its last line with "…". A change marks the
    // layout.
    virtual void setMaximumLines(int lines) = 0;
    // Lays the text out when it is marked; afterwards size() and minCharSize() are valid.
    virtual void layoutIfNeeded() = 0;
    // The laid-out text in points; the height is 0 for an empty text.
    virtual pf::CGSize size() const = 0;
    // The one-letter text "i" in the font: the height of one line.
    virtual pf::CGSize minCharSize() const = 0;
};
