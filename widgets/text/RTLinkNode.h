#pragma once

#include "widgets/text/RTTextNode.h"

// A run of a link (a mention or a web address). Every piece of a link cut across lines carries the whole link.
class RTLinkNode : public RTTextNode {
public:
    RTLinkNode(pf::CGRect frame, std::string token, const pf::UIFont& font, std::string link)
        : RTTextNode(frame, std::move(token), font), _link(std::move(link)) {}

    // Whether the frame holds the point.
    bool hitTest(pf::CGPoint point) const { return pf::CGRectContainsPoint(_frame, point); }

    const std::string& link() const { return _link; }
    void setLink(std::string link) { _link = std::move(link); }

protected:
    std::string _link;
};
