#pragma once

#include "platform/ui/base/UIFont.h"
#include "widgets/text/RTNode.h"

// A run of plain text in its font, drawn on one line in the context's fill colour, clipped to its frame.
class RTTextNode : public RTNode {
public:
    RTTextNode(pf::CGRect frame, std::string token, const pf::UIFont& font)
        : RTNode(frame, std::move(token)), _font(font) {}

    void drawWithOffset(pf::CGPoint offset, pf::CGRect rect) const override;

    const pf::UIFont& font() const { return _font; }
    void setFont(const pf::UIFont& font) { _font = font; }

protected:
    pf::UIFont _font;
};
