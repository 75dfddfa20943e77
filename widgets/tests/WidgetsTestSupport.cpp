/*
 * Draws small pictures, writes them as PNG files next to copies of the source's Info.plist and
 * Localizable.strings, and points the main bundle at that folder while a TestBundle lives. The
 * drawing helpers open an image context, draw into the current one and end it by taking the image.
 * KM_RESOURCES_DIR, the main bundle and the named-picture cache are shared by the whole process,
 * so two bundles alive at once would disturb one another. The remaining code supports the checks:
 * a text measurer with chosen widths, and pixels read back as plain colours to compare within a
 * tolerance.
 */
#include "WidgetsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

namespace widgets_test {
namespace {

// The border is the rim of a full fill that the second fill, inset by 1 point, leaves uncovered,
// so the corners are square: a 31 x 30 box keeps 29 x 28 of fill.
std::shared_ptr<const pf::UIImage> roundedBox(pf::CGSize size, const pf::UIColor& fill, const pf::UIColor& border) {
    pf::UIGraphicsBeginImageContextWithOptions(size, false, 2);
    auto c = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetFillColorWithColor(c, border);
    pf::CGContextFillRect(c, pf::CGRectMake(0, 0, size.width, size.height));
    pf::CGContextSetFillColorWithColor(c, fill);
    pf::CGContextFillRect(c, pf::CGRectMake(1, 1, size.width - 2, size.height - 2));
    return pf::UIGraphicsEndImageContextTakingImage();
}

std::shared_ptr<const pf::UIImage> chevron(const pf::UIColor& color) {
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(13, 22), false, 2);
    auto c = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetStrokeColorWithColor(c, color);
    pf::CGContextSetLineWidth(c, 3);
    pf::CGContextMoveToPoint(c, 11, 2);
    pf::CGContextAddLineToPoint(c, 2, 11);
    pf::CGContextAddLineToPoint(c, 11, 20);
    pf::CGContextStrokePath(c);
    return pf::UIGraphicsEndImageContextTakingImage();
}

void write(const std::string& directory, const std::string& name, const std::shared_ptr<const pf::UIImage>& image) {
    // The name may hold a folder, as "test/star" does, so the parent is made too; "@2x" states the
    // scale of 2 the pictures are drawn at.
    std::string path = directory + "/" + name + "@2x.png";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto png = pf::UIImagePNGRepresentation(image);
    if (!png || !pf::FileUtil::writeFileAtomically(
                    path, std::string(reinterpret_cast<const char*>(png->bytes()), png->length()))) {
        ADD_FAILURE() << "cannot write " << path;
    }
}

pf::UIColor rgb(int r, int g, int b) {
    return pf::UIColor::colorWithRed(float(r) / 255, float(g) / 255, float(b) / 255, 1);
}

} // namespace

std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/widgets/tests/goldens";
}

// mHome is declared before mDirectory and so exists when the folder's path is taken from it.
TestBundle::TestBundle() : mDirectory(mHome.file("resources")) {
    std::filesystem::create_directories(mDirectory);
    const std::string source = std::string(KM_SOURCE_DIR) + "/resources/";
    for (const char* file : {"Info.plist", "Localizable.strings"}) {
        std::filesystem::copy_file(source + file, mDirectory + "/" + file);
    }
    write(mDirectory, "test/star", discImage(25, rgb(250, 140, 40)));
    write(mDirectory, "test/star_on", discImage(25, rgb(62, 169, 231)));
    write(mDirectory, "test/back", chevron(pf::UIColor::whiteColor()));
    write(mDirectory, "test/back_on", chevron(rgb(158, 218, 255)));
    write(mDirectory, "test/pill", roundedBox(pf::CGSizeMake(31, 30), rgb(90, 90, 90), rgb(160, 160, 160)));
    write(mDirectory, "test/pill_on", roundedBox(pf::CGSizeMake(31, 30), rgb(60, 60, 60), rgb(160, 160, 160)));
    write(mDirectory, "test/bar", roundedBox(pf::CGSizeMake(40, 30), rgb(254, 85, 65), rgb(227, 76, 59)));
    ::setenv("KM_RESOURCES_DIR", mDirectory.c_str(), 1);
    // Dropped after the variable is set, so that a bundle or picture looked up earlier does not
    // stand in for the new folder's.
    pf::Bundle::resetMain();
    pf::UIImage::clearNamedCache();
}

TestBundle::~TestBundle() {
    ::unsetenv("KM_RESOURCES_DIR");
    pf::Bundle::resetMain();
    pf::UIImage::clearNamedCache();
}

std::shared_ptr<const pf::UIImage> discImage(float size, const pf::UIColor& color, float scale) {
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(size, size), false, scale);
    auto c = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetFillColorWithColor(c, color);
    pf::CGContextFillEllipseInRect(c, pf::CGRectMake(0, 0, size, size));
    pf::CGContextSetFillColorWithColor(c, pf::UIColor::whiteColor());
    pf::CGContextFillRect(c, pf::CGRectMake(size * 0.4f, size * 0.2f, size * 0.2f, size * 0.6f));
    return pf::UIGraphicsEndImageContextTakingImage();
}

pf::TextBox StubWidthMeasurer::layout(std::string_view utf8, const pf::UIFont& font, int32_t wrapWidth,
                                      pf::UILineBreakMode mode, int maxLines) {
    pf::TextBox box = pf::FixedAdvanceMeasurer::layout(utf8, font, wrapWidth, mode, maxLines);
    auto it = mWidths.find(std::string(utf8));
    // A listed text that the base class broke into several lines keeps its measured widths; a
    // negative wrapWidth sets no limit.
    if (it != mWidths.end() && box.lines.size() == 1) {
        int32_t width = pf::textUnitsFromPoints(it->second);
        if (wrapWidth >= 0) {
            width = std::min(width, wrapWidth);
        }
        box.lines[0].w = width;
        box.width = width;
    }
    return box;
}

Pixel pixelAt(const pf::UIImage& image, int x, int y) {
    const uint32_t v = image.CGImage()->pixel(x, y);
    Pixel p;
    p.a = int(v >> 24);
    // The channels are stored multiplied by alpha; adding half of alpha rounds the division: c =
    // 64 at a = 128 gives (16320 + 64) / 128 = 128. Clear pixels give 0 instead of dividing by
    // zero.
    auto un = [&](uint32_t c) { return p.a == 0 ? 0 : int((c * 255 + uint32_t(p.a) / 2) / uint32_t(p.a)); };
    p.r = un((v >> 16) & 0xff);
    p.g = un((v >> 8) & 0xff);
    p.b = un(v & 0xff);
    return p;
}

bool near(const Pixel& p, int r, int g, int b, int a, int tolerance) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance &&
           std::abs(p.a - a) <= tolerance;
}

std::string toString(const Pixel& p) {
    std::ostringstream s;
    s << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
    return s.str();
}

} // namespace widgets_test
