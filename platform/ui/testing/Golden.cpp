/*
 * Compares pictures and texts with stored goldens and explains a mismatch. matches() decodes the
 * stored PNG, has compare() measure the differing pixels and, when they are too many or too far
 * off, writes the three panels sideBySide() builds; textMatches() compares bytes and turns to
 * lineDiff() for the explanation. Both look at UPDATE_GOLDENS before reading a golden, and when it
 * is 1 they overwrite the files and return without comparing. Failure files go to shotsFolder()
 * under the running test's name. Nothing is kept in memory between calls, so the files on disk are
 * what links one run to the next.
 */
#include "platform/ui/testing/Golden.h"

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <pango/pango.h>
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/testing/KeptFiles.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// FreeType reports its version through a library instance, so one is opened just for the question
// and closed again. If it cannot be opened the answer is "?", which keeps the versions line
// complete.
std::string freetypeVersion() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return "?";
    }
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Answers false, leaving `out` as it was, when the file cannot be opened. An empty file is a
// success with an empty string.
bool readBytes(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Replaces whatever the file held. A path that cannot be opened, such as one in a folder that does
// not exist, leaves the stream failed and so answers false; no folder is created here.
bool writeBytes(const std::string& path, const void* bytes, size_t length) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), std::streamsize(length));
    return bool(out);
}

// One 8-bit channel of a 0xAARRGGBB pixel; shift is 0 for blue, 8 for green, 16 for red and 24 for
// alpha. channel(0xFF102030, 8) is 0x20, that is 32.
int channel(uint32_t pixel, int shift) {
    return int((pixel >> shift) & 0xFF);
}

// Golden | picture | difference (red where a channel is off by more than 2/255, brighter the farther off; the
// picture faded elsewhere), one pixel size for all three (the larger of the two).
std::shared_ptr<const UIImage> sideBySide(const CGImage& a, const CGImage& b, CGFloat scale) {
    // Width and height are maximised separately: a 10x20 golden and a 12x18 picture give panels of
    // 12x20 and a canvas of 36x20. With unequal sizes pixel() is therefore asked for points beyond
    // the smaller picture.
    int w = std::max(a.width(), b.width()), h = std::max(a.height(), b.height());
    std::vector<uint8_t> pixels(size_t(w) * 3 * size_t(h) * 4, 0);
    // Stores the low byte first, so 0xRRGGBB lands in memory as blue, green, red. Alpha is forced
    // to 255, which makes the panels opaque; a difference in alpha still shows, through the red of
    // the third panel.
    auto put = [&](int x, int y, uint32_t v) {
        uint8_t* p = &pixels[(size_t(y) * size_t(w) * 3 + size_t(x)) * 4];
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = 255;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t pa = a.pixel(x, y), pb = b.pixel(x, y);
            put(x, y, pa);
            put(w + x, y, pb);
            int off = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                off = std::max(off, std::abs(channel(pa, shift) - channel(pb, shift)));
            }
            // The faded picture takes its brightness from the green channel alone, squeezed into
            // 192 to 255: green 0 gives 192, 128 gives 224 and 255 gives 255. That leaves it pale
            // enough for the red marks to stand out.
            uint32_t grey = uint32_t(192 + (channel(pb, 8) >> 2));
            // The multiplication by 0x101 puts one value into both green and blue. Off by 3 gives
            // 160 - 12 = 148, the pale red 0xFF9494; from 40 upwards the value is clamped to 0,
            // which is pure red.
            uint32_t d =
                off > 2 ? (0xFF0000u | uint32_t(std::max(0, 160 - off * 4)) * 0x101u) : (grey << 16 | grey << 8 | grey);
            put(2 * w + x, y, d);
        }
    }
    auto image = CGImage::adopt(w * 3, h, std::move(pixels), false);
    return UIImage::imageWithCGImage(image, scale);
}

// A final line break adds no empty line, while empty lines inside the text are kept: "a\n\nb\n"
// gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// KM_UI_SHOTS, else the folder failed tests keep their files in.
std::string shotsFolder() {
    std::string dir = UIDriver::shotsDirectory();
    if (dir.empty()) {
        dir = keptFilesFolder();
    }
    // Callers append "/" themselves, so trailing slashes go; a folder that is just "/" is kept.
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

std::string testName() {
    if (auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        return std::string(info->test_suite_name()) + "." + info->name();
    }
    return "test";
}

} // namespace

// These calls ask the libraries loaded at run time, not the headers compiled against. The result
// is recorded and shown in failures but has no say in whether a picture matches.
std::string Golden::libraryVersions() {
    return std::string("cairo ") + cairo_version_string() + ", pango " + pango_version_string() + ", harfbuzz " +
           hb_version_string() + ", freetype " + freetypeVersion() + ", pixman " + pixman_version_string();
}

Golden::Comparison Golden::compare(const UIImage& expected, const UIImage& actual) {
    Comparison c;
    auto a = expected.CGImage(), b = actual.CGImage();
    // The untouched Comparison has sameSize false, so its matches() is false and the counts stay
    // 0.
    if (!a || !b || a->width() != b->width() || a->height() != b->height()) {
        return c;
    }
    c.sameSize = true;
    c.pixels = size_t(a->width()) * size_t(a->height());
    for (int y = 0; y < a->height(); ++y) {
        for (int x = 0; x < a->width(); ++x) {
            uint32_t pa = a->pixel(x, y), pb = b->pixel(x, y);
            if (pa == pb) {
                continue;
            }
            int off = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                off = std::max(off, std::abs(channel(pa, shift) - channel(pb, shift)));
            }
            // A pixel is judged by its worst channel and counted at most once. 0xFF102030 against
            // 0xFF132040 is off by 16 in blue and 3 in red, so off is 16. Differences of 1 or 2
            // raise largestOff without counting the pixel.
            c.largestOff = std::max(c.largestOff, off);
            if (off > 2) {
                ++c.offPixels;
            }
        }
    }
    return c;
}

::testing::AssertionResult Golden::matches(const std::string& folder, const std::string& name,
                                           const std::shared_ptr<const UIImage>& actual) {
    // Checked ahead of the update branch, so a missing picture fails there too and leaves the
    // golden as it was.
    if (!actual) {
        return ::testing::AssertionFailure() << "no picture to compare with golden " << name;
    }
    std::string path = folder + "/" + name + ".png";
    std::string versionsPath = folder + "/" + name + ".versions";
    const char* update = std::getenv("UPDATE_GOLDENS");
    // Just the exact value "1" turns updating on; "0", "true" or an empty value compares as usual.
    if (update && std::string(update) == "1") {
        auto png = UIImagePNGRepresentation(actual);
        std::string versions = libraryVersions() + "\n";
        if (!png || !writeBytes(path, png->bytes(), png->length()) ||
            !writeBytes(versionsPath, versions.data(), versions.size())) {
            return ::testing::AssertionFailure() << "could not write golden " << path;
        }
        return ::testing::AssertionSuccess() << "golden " << path << " rewritten";
    }
    std::string bytes;
    std::shared_ptr<const UIImage> expected;
    if (readBytes(path, bytes)) {
        // The golden takes the scale of the picture under test, as compare() works on pixels and
        // not on points. A file that opens but does not decode ends in the same failure as a
        // missing one.
        expected =
            UIImage::imageWithData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), actual->scale());
    }
    if (!expected) {
        return ::testing::AssertionFailure()
               << "golden " << path << " missing or unreadable (UPDATE_GOLDENS=1 makes it)";
    }
    Comparison c = compare(*expected, *actual);
    if (c.matches()) {
        return ::testing::AssertionSuccess();
    }
    std::string recorded;
    // The result is ignored on purpose: without a versions file `recorded` stays empty and the
    // message says that none were recorded.
    readBytes(versionsPath, recorded);
    while (!recorded.empty() && (recorded.back() == '\n' || recorded.back() == '\r')) {
        recorded.pop_back();
    }
    std::string diffPath = shotsFolder() + "/" + testName() + "-" + name + "-golden.png";
    auto diff = UIImagePNGRepresentation(sideBySide(*expected->CGImage(), *actual->CGImage(), actual->scale()));
    // The difference picture is an extra. If it cannot be encoded or written, the check still
    // fails with its full message, less the line naming the file.
    bool written = diff && writeBytes(diffPath, diff->bytes(), diff->length());
    auto failure = ::testing::AssertionFailure() << "picture differs from golden " << path << ": ";
    if (!c.sameSize) {
        failure << "size " << actual->CGImage()->width() << "x" << actual->CGImage()->height() << " against "
                << expected->CGImage()->width() << "x" << expected->CGImage()->height();
    } else {
        failure << c.offPixels << " of " << c.pixels << " pixels off by more than 2/255 (at most 0.5 % allowed), "
                << "largest difference " << c.largestOff << "/255 (at most 32)";
    }
    failure << "\n  golden made with: " << (recorded.empty() ? "(no versions recorded)" : recorded)
            << "\n  this run uses:    " << libraryVersions();
    if (written) {
        failure << "\n  golden | picture | difference: " << diffPath;
    }
    return failure;
}

std::string Golden::lineDiff(const std::string& golden, const std::string& text) {
    // Longest common subsequence of lines; screens describe in a few hundred lines at most.
    auto a = splitLines(golden), b = splitLines(text);
    size_t n = a.size(), m = b.size();
    // The extra row and column stay 0 and stand for "no lines left", so the recurrence needs no
    // special case at the ends.
    std::vector<std::vector<uint32_t>> common(n + 1, std::vector<uint32_t>(m + 1, 0));
    // Filled from the end, so common[i][j] is the length of the longest common subsequence of a
    // from i and b from j. The test `i-- > 0` lets an unsigned index reach 0 and stop without
    // wrapping.
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::string out;
    size_t i = 0, j = 0;
    // Walks forward, dropping a line from the side that keeps the longer common rest. Golden A, B,
    // C against text A, C, D gives "  A", "- B", "  C", "+ D". On a tie the golden's line goes
    // first, so a changed line reads as "-" and then "+".
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            out += "  " + a[i++] + "\n";
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            out += "- " + a[i++] + "\n";
        } else {
            out += "+ " + b[j++] + "\n";
        }
    }
    return out;
}

::testing::AssertionResult Golden::textMatches(const std::string& folder, const std::string& name,
                                               const std::string& text) {
    std::string path = folder + "/" + name + ".txt";
    const char* update = std::getenv("UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        if (!writeBytes(path, text.data(), text.size())) {
            return ::testing::AssertionFailure() << "could not write text golden " << path;
        }
        return ::testing::AssertionSuccess() << "text golden " << path << " rewritten";
    }
    std::string golden;
    if (!readBytes(path, golden)) {
        return ::testing::AssertionFailure() << "text golden " << path << " missing (UPDATE_GOLDENS=1 makes it)";
    }
    // The comparison is byte for byte, so a differing final line break fails although lineDiff()
    // then shows no "-" or "+" line.
    if (golden == text) {
        return ::testing::AssertionSuccess();
    }
    std::string diff = lineDiff(golden, text);
    std::string base = shotsFolder() + "/" + testName() + "-" + name;
    // The diff is written after the text has succeeded, and the message names the two files when
    // both were written.
    bool written = writeBytes(base + ".txt", text.data(), text.size()) &&
                   writeBytes(base + ".diff", diff.data(), diff.size());
    auto failure = ::testing::AssertionFailure() << "text differs from golden " << path << " (- golden, + text):\n"
                                                 << diff;
    if (written) {
        failure << "  text and diff written as " << base << ".txt and .diff";
    }
    return failure;
}

} // namespace pf
