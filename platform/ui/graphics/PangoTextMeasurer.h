#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/graphics/CGContext.h"

namespace pf {

// Text measured by Pango in the pinned fonts (FontConfiguration) at 72 dpi, without hinting or glyph rounding, so
// sizes are the same on every machine. Each thread has its own Pango context; answers are cached by the whole
// request, a bounded number of them, since lists measure the same texts on every reload.
class PangoTextMeasurer : public TextMeasurer {
public:
    // nullptr when the pinned fonts are missing.
    static std::shared_ptr<PangoTextMeasurer> create(std::size_t cacheCapacity = 256);

    FontMetrics metrics(const UIFont& font) override;
    TextBox layout(std::string_view utf8, const UIFont& font, int32_t wrapWidth, UILineBreakMode mode,
                   int maxLines) override;

    // The same layout without the cache.
    TextBox layoutUncached(std::string_view utf8, const UIFont& font, int32_t wrapWidth, UILineBreakMode mode,
                           int maxLines);
    // The layout as drawing into the context lays it out (under the context's transform).
    TextBox layoutInContext(const CGContextRef& context, std::string_view utf8, const UIFont& font, int32_t wrapWidth,
                            UILineBreakMode mode, int maxLines);
    // A run of the text set on one unwrapped line: one face, one direction.
    struct Run {
        struct Glyph {
            std::size_t byte = 0; // where in the text the character (or cluster) it draws starts
            int32_t x = 0;        // where on the line it is drawn, in text units
            bool unknown = false; // no face has the character: it is drawn as a box of its code
        };
        std::string family;
        std::size_t start = 0, end = 0; // byte range in the text
        bool rightToLeft = false;
        std::vector<Glyph> glyphs; // left to right as drawn
    };
    // The runs of the text, left to right as drawn.
    std::vector<Run> runs(std::string_view utf8, const UIFont& font);
    // The families of the faces the text is set in, run by run.
    std::vector<std::string> familiesUsed(std::string_view utf8, const UIFont& font);
    // The families the thread's font map offers.
    std::vector<std::string> fontMapFamilies();

    std::size_t cacheSize() const;

    explicit PangoTextMeasurer(std::size_t cacheCapacity);

private:
    struct Entry {
        std::string key;
        TextBox box;
    };
    std::size_t mCapacity;
    mutable std::mutex mMutex;
    std::list<Entry> mLru;
    std::unordered_map<std::string, std::list<Entry>::iterator> mIndex;
};

} // namespace pf
