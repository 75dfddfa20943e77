#pragma once

#include <memory>

#include "widgets/text/RTNode.h"

namespace pf {
class UIImage;
}

// A face run: its picture drawn in a square as high as the frame, centred across the frame's width and raised by two
// points. Without a picture the run keeps its width and draws nothing.
class RTImageNode : public RTNode {
public:
    RTImageNode(pf::CGRect frame, std::string token, std::shared_ptr<const pf::UIImage> image)
        : RTNode(frame, std::move(token)), _image(std::move(image)) {}

    void drawWithOffset(pf::CGPoint offset, pf::CGRect rect) const override;

    const std::shared_ptr<const pf::UIImage>& image() const { return _image; }
    void setImage(std::shared_ptr<const pf::UIImage> image) { _image = std::move(image); }

protected:
    std::shared_ptr<const pf::UIImage> _image;
};
