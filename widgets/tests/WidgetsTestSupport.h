#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/testing/TempHome.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
class UIImage;
}

namespace widgets_test {

// The folder of the widgets' goldens.
std::string goldens();

// A main bundle made of the source's Info dictionary and string table and a few pictures drawn for the tests (each at
// scale 2, "<name>@2x.png"), installed for the object's life:
//   "test/star.png"    25 x 25, an orange disc with a white bar     "test/star_on.png"  the same in blue
//   "test/back.png"    13 x 22, a white chevron                     "test/back_on.png"  the same in light blue
//   "test/pill.png"    31 x 30, a rounded grey box with a border    "test/pill_on.png"  the same darker
//   "test/bar.png"     40 x 30, a rounded accent box
class TestBundle {
public:
    TestBundle();
    ~TestBundle();
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;
    const std::string& directory() const { return mDirectory; }

private:
    pf::TempHome mHome;
    std::string mDirectory;
};

// A disc of the colour on a clear ground with a white vertical bar in its middle, size x size points at the scale.
std::shared_ptr<const pf::UIImage> discImage(float size, const pf::UIColor& color, float scale = 2);

// The fixed-advance measurer, except that the texts listed measure as wide as given (on one line).
class StubWidthMeasurer : public pf::FixedAdvanceMeasurer {
public:
    explicit StubWidthMeasurer(std::map<std::string, double> widths) : mWidths(std::move(widths)) {}
    pf::TextBox layout(std::string_view utf8, const pf::UIFont& font, int32_t wrapWidth, pf::UILineBreakMode mode,
                       int maxLines) override;

private:
    std::map<std::string, double> mWidths;
};

// The colour of the picture's pixel (in pixels from the top left corner), 0..255 per channel, unpremultiplied.
struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};
Pixel pixelAt(const pf::UIImage& image, int x, int y);
// Whether two channels' values are within the tolerance of each other, channel by channel.
bool near(const Pixel& p, int r, int g, int b, int a, int tolerance = 3);
std::string toString(const Pixel& p);

} // namespace widgets_test
