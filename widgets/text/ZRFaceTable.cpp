/*
 * Answers face lookups by index from two constant tables that run in parallel, one of code points
 * and one of UTF-8 literals, so an entry added or moved in one needs the same change in the other.
 * Pictures are read from disk instead: the first request for a resources directory loads the whole
 * set under a lock, and later requests share that set.
 */
#include "widgets/text/ZRFaceTable.h"

#include <array>
#include <map>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"

namespace {

constexpr std::array<char32_t, ZRFaceTable::kFaceCount> kCodePoints = {
    0x1F60A, 0x1F60D, 0x1F618, 0x1F633, 0x1F621, 0x1F613, 0x1F632, 0x1F62D, 0x1F601, 0x1F631, 0x1F616, 0x1F609, 0x1F60F,
    0x1F61C, 0x1F630, 0x1F622, 0x1F61A, 0x1F604, 0x1F62A, 0x1F623, 0x1F614, 0x1F620, 0x1F60C, 0x1F61D, 0x1F602, 0x1F625,
    0x1F603, 0x1F628, 0x1F612, 0x1F637, 0x1F61E, 0x1F608, 0x1F47D, 0x1F444, 0x2764,  0x1F494, 0x1F498, 0x1F49D, 0x1F4A9,
    0x1F44D, 0x1F44E, 0x1F44A, 0x270C,  0x1F44C, 0x1F4AA, 0x1F446, 0x1F447, 0x1F448, 0x1F449, 0x1F491, 0x1F48F, 0x2600,
    0x2614,  0x1F319, 0x2728,  0x1F31F, 0x26A1,  0x2601,  0x2757,  0x1F4A6, 0x1F389, 0x1F3A5, 0x1F3A4,
};

constexpr std::array<const char*, ZRFaceTable::kFaceCount> kStrings = {
    "\U0001F60A", "\U0001F60D", "\U0001F618", "\U0001F633", "\U0001F621", "\U0001F613", "\U0001F632", "\U0001F62D",
    "\U0001F601", "\U0001F631", "\U0001F616", "\U0001F609", "\U0001F60F", "\U0001F61C", "\U0001F630", "\U0001F622",
    "\U0001F61A", "\U0001F604", "\U0001F62A", "\U0001F623", "\U0001F614", "\U0001F620", "\U0001F60C", "\U0001F61D",
    "\U0001F602", "\U0001F625", "\U0001F603", "\U0001F628", "\U0001F612", "\U0001F637", "\U0001F61E", "\U0001F608",
    "\U0001F47D", "\U0001F444", "\u2764",     "\U0001F494", "\U0001F498", "\U0001F49D", "\U0001F4A9", "\U0001F44D",
    "\U0001F44E", "\U0001F44A", "\u270C",     "\U0001F44C", "\U0001F4AA", "\U0001F446", "\U0001F447", "\U0001F448",
    "\U0001F449", "\U0001F491", "\U0001F48F", "\u2600",     "\u2614",     "\U0001F319", "\u2728",     "\U0001F31F",
    "\u26A1",     "\u2601",     "\u2757",     "\U0001F4A6", "\U0001F389", "\U0001F3A5", "\U0001F3A4",
};

using Pictures = std::array<std::shared_ptr<const pf::UIImage>, ZRFaceTable::kFaceCount>;

std::shared_ptr<const pf::UIImage> readPicture(const std::string& directory, std::size_t index) {
    // File numbers start at 1, so index 0 reads emoji_1 and index 62 reads emoji_63.
    const std::string stem = directory + "/emoji 63/emoji_" + std::to_string(index + 1);
    if (auto image = pf::UIImage::imageWithContentsOfFile(stem + "@2x.png")) return image;
    return pf::UIImage::imageWithContentsOfFile(stem + ".png");
}

} // namespace

// The view points into a string literal, so it stays valid for the whole run and can be kept
// without a copy.
std::string_view ZRFaceTable::faceString(std::size_t index) {
    return index < kFaceCount ? std::string_view(kStrings[index]) : std::string_view();
}

char32_t ZRFaceTable::faceCodePoint(std::size_t index) {
    return index < kFaceCount ? kCodePoints[index] : 0;
}

std::string ZRFaceTable::pictureName(std::size_t index) {
    return index < kFaceCount ? "emoji 63/emoji_" + std::to_string(index + 1) + ".png" : std::string();
}

std::shared_ptr<const pf::UIImage> ZRFaceTable::picture(std::size_t index) {
    if (index >= kFaceCount) return nullptr;
    // One set of pictures per resources directory (tests swap the main bundle), each read once.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Pictures>> loaded;
    const std::string directory = pf::Bundle::main()->resourcePath();
    std::shared_ptr<const Pictures> pictures;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A directory asked for the first time gets an empty slot here, which the block below
        // fills. The reference is used only while the lock is held.
        auto& slot = loaded[directory];
        if (!slot) {
            auto fresh = std::make_shared<Pictures>();
            // A picture that can't be read stays null in the set and is not tried again for this
            // directory.
            for (std::size_t i = 0; i < kFaceCount; ++i)
                (*fresh)[i] = readPicture(directory, i);
            slot = fresh;
        }
        // The shared pointer is copied so that the lock can go before the element is read; a
        // stored set is not changed afterwards.
        pictures = slot;
    }
    return (*pictures)[index];
}
