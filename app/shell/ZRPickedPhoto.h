#pragma once

#include <memory>
#include <string>

namespace pf {
class Dictionary;
class UIImage;
} // namespace pf

// A photo picked for an avatar, prepared for upload: the picker's edited picture cut to its centred square when its
// sides differ, scaled down to the largest side allowed when wider, and written as JPEG (quality 1.0); with a
// smaller copy for the screen. Both pictures and the path are empty when the photo is refused (the original or the
// edited picture smaller than the least side allowed) or could not be written.
struct ZRPickedPhoto {
    std::shared_ptr<const pf::UIImage> written;
    std::shared_ptr<const pf::UIImage> screenCopy;
    std::string path;

    // Any thread. `info` is the image picker's answer; the copy is `copySide` points square.
    static ZRPickedPhoto prepare(const std::shared_ptr<pf::Dictionary>& info, const std::string& path,
                                 double minSide, double maxSide, double copySide);
};
