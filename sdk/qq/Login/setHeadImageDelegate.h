#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class UIImage;
}

class SetHeadImageViewController;

// What the head-picture screen asks of the one who uploads its picture: the upload of the cut picture (its
// sequence number, or -1 when the picture is refused), and the close of the screen.
class setHeadImageDelegate {
public:
    virtual ~setHeadImageDelegate() = default;
    virtual int didFinishedSetUserLocalPic(const std::shared_ptr<SetHeadImageViewController>& screen,
                                           const std::shared_ptr<pf::UIImage>& image,
                                           const std::optional<std::string>& fileName) = 0;
    virtual bool didCancelled(std::int32_t seq) = 0;
};
