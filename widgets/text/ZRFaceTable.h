#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pf {
class UIImage;
}

// The 63 faces of the face keyboard, in index order. A pressed face goes into the text as its string, one Unicode
// emoji code point without a variation selector; the keyboard shows it as the picture "emoji 63/emoji_<i + 1>.png".
// The rich-text layout shows its face codes with the first 47 of the same pictures.
class ZRFaceTable {
public:
    static constexpr std::size_t kFaceCount = 63;

    // The face's text (UTF-8); empty for an index past the last face.
    static std::string_view faceString(std::size_t index);
    // The face's code point; 0 for an index past the last face.
    static char32_t faceCodePoint(std::size_t index);
    // The resource name of the face's picture ("emoji 63/emoji_1.png" for index 0); empty past the last face.
    static std::string pictureName(std::size_t index);
    // The face's picture from the main bundle's files (the scale-2 file when there is one), read once for each
    // resources directory and kept for the process; null past the last face or when the file is missing or broken.
    // Safe from any thread.
    static std::shared_ptr<const pf::UIImage> picture(std::size_t index);
};
