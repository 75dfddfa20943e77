#pragma once

#include <string>

#include "platform/ui/base/CGGeometry.h"

// One placed run of a rich text: the exact piece of the text it shows and its frame in the rich text's own
// coordinates. The plain run draws nothing.
class RTNode {
public:
    RTNode(pf::CGRect frame, std::string token) : _token(std::move(token)), _frame(frame) {}
    virtual ~RTNode() = default;

    // Draws the run moved by the offset when the moved frame meets the dirty rectangle.
    virtual void drawWithOffset(pf::CGPoint offset, pf::CGRect rect) const;

    const std::string& token() const { return _token; }
    void setToken(std::string token) { _token = std::move(token); }
    pf::CGRect frame() const { return _frame; }
    void setFrame(pf::CGRect frame) { _frame = frame; }

protected:
    std::string _token;
    pf::CGRect _frame;
};
