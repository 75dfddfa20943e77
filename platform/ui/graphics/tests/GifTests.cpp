/*
 * Checks GIF decoding by writing small files in memory with giflib, passing them to
 * ImageCodec::decode and comparing size, alpha and pixels. writeGif turns a list of frames into
 * bytes, which giflib delivers through appendBytes. Damaged files are made by patching or cutting
 * a good one, and two seed files are read from disk.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/ui/graphics/ImageCodec.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {
namespace {

// Colours of the test files' table: red, green, blue, white.
const GifColorType kColors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// A picture within the GIF, placed on the screen at left and top. The indices point into kColors
// and are given from top to bottom even for an interlaced frame; writeGif does the reordering.
struct Frame {
    int left, top, width, height;
    std::vector<uint8_t> indices; // row by row
    // An index into kColors, or -1 for none, in which case no control block is written.
    int transparent = -1;
    bool interlace = false;
};

// giflib's write callback. UserData is the vector handed to EGifOpen, and returning the full
// length reports that everything was written.
int appendBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A GIF file written by giflib with a four-colour global table.
std::vector<uint8_t> writeGif(int width, int height, const std::vector<Frame>& frames) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    // Selects GIF89a, the version that has the graphics control block used for transparency.
    EGifSetGifVersion(gif, true);
    ColorMapObject* colors = GifMakeMapObject(4, kColors);
    EGifPutScreenDesc(gif, width, height, 2, 0, colors);
    for (const Frame& f : frames) {
        if (f.transparent >= 0) {
            // Bit 0 of the first byte turns transparency on, the next two bytes are the delay and
            // the last is the clear index. The block applies to the picture that follows, so it
            // must be written before the picture's header.
            GifByteType control[4] = {1, 0, 0, GifByteType(f.transparent)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
        std::vector<int> order;
        if (f.interlace) {
            // giflib writes lines in the order given, so the four interlace passes are laid out
            // here: a height of 5 gives rows 0, 4, 2, 1, 3.
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int row = start[pass]; row < f.height; row += step[pass]) {
                    order.push_back(row);
                }
            }
        } else {
            for (int row = 0; row < f.height; ++row) {
                order.push_back(row);
            }
        }
        for (int row : order) {
            // Copied because EGifPutLine wants a pointer to changeable pixels.
            std::vector<GifPixelType> line(f.indices.begin() + row * f.width, f.indices.begin() + (row + 1) * f.width);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    EGifCloseFile(gif, &error);
    // giflib keeps its own copy of the table, so this one is freed separately.
    GifFreeMapObject(colors);
    return out;
}

// The pixel as 0xAARRGGBB.
uint32_t pixelAt(const CGImage& image, int x, int y) {
    // The bytes lie as blue, green, red, alpha. Rows are stepped by bytesPerRow, which needn't
    // equal width * 4.
    const uint8_t* p = image.pixels() + std::size_t(y) * image.bytesPerRow() + std::size_t(x) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(GifDecoding, FirstFrameOnTheScreenCanvas) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<Frame> frames;
        bool alpha;
        std::vector<uint32_t> expected; // row by row
    };
    // Index 3 is white in the table but comes out as 0 where it is the transparent colour. The 1
    // by 1 frame at (1, 1) leaves the other three pixels of the screen clear, so that picture has
    // alpha without any transparent index.
    const std::vector<Case> cases = {
        {"plain",
         3,
         2,
         {{0, 0, 3, 2, {0, 1, 2, 3, 2, 1}}},
         false,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00}},
        {"second frame ignored", 2, 1, {{0, 0, 2, 1, {1, 1}}, {0, 0, 2, 1, {2, 2}}}, false, {0xFF00FF00, 0xFF00FF00}},
        {"transparent colour", 2, 1, {{0, 0, 2, 1, {3, 0}, 3}}, true, {0x00000000, 0xFFFF0000}},
        {"frame smaller than the screen", 2, 2, {{1, 1, 1, 1, {2}}}, true, {0, 0, 0, 0xFF0000FF}},
        {"interlaced",
         1,
         5,
         {{0, 0, 1, 5, {0, 1, 2, 3, 0}, -1, true}},
         false,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = writeGif(c.width, c.height, c.frames);
        std::string error;
        auto decoded = ImageCodec::decode(bytes.data(), bytes.size(), &error);
        ASSERT_TRUE(decoded) << c.name << ": " << error;
        const CGImage& image = *decoded->image;
        ASSERT_EQ(image.width(), c.width) << c.name;
        ASSERT_EQ(image.height(), c.height) << c.name;
        EXPECT_EQ(image.hasAlpha(), c.alpha) << c.name;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                EXPECT_EQ(pixelAt(image, x, y), c.expected[std::size_t(y * c.width + x)])
                    << c.name << " " << x << "," << y;
            }
        }
    }
    std::vector<uint8_t> bytes = writeGif(4, 3, {{0, 0, 4, 3, std::vector<uint8_t>(12, 1)}});
    auto image = UIImage::imageWithData(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    // The default scale is 1, so points equal pixels.
    EXPECT_EQ(image->size(), CGSizeMake(4, 3));
    EXPECT_FALSE(UIImageJPEGRepresentation(image, 1.0)->length() == 0);
}

TEST(GifDecoding, BadFilesGiveNoPicture) {
    std::vector<uint8_t> good = writeGif(4, 4, {{0, 0, 4, 4, std::vector<uint8_t>(16, 2)}});
    std::vector<uint8_t> huge = good;
    // Bytes 6 to 9 hold the screen's width and height, low byte first: 0x4E20 is 20000.
    huge[6] = 0x20, huge[7] = 0x4E, huge[8] = 0x20, huge[9] = 0x4E; // 20000 x 20000
    std::vector<uint8_t> empty = good;
    empty[6] = empty[7] = 0;
    std::vector<uint8_t> bigFrame = writeGif(4, 4, {{0, 0, 4, 4, std::vector<uint8_t>(16, 2)}});
    // Starts after the 6 byte signature and the 7 byte screen header. The colour table holds only
    // 0 and 255, so the first 0x2C is the picture's header.
    for (std::size_t i = 13; i + 9 < bigFrame.size(); ++i) {
        if (bigFrame[i] == 0x2C) { // the picture's header: width and height at 5 to 8
            bigFrame[i + 5] = 0xFF, bigFrame[i + 6] = 0xFF, bigFrame[i + 7] = 0xFF, bigFrame[i + 8] = 0xFF;
            break;
        }
    }
    // Ends before the colour table that the screen header announces.
    const std::vector<uint8_t> header(good.begin(), good.begin() + 13);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"signature only", {'G', 'I', 'F', '8', '9', 'a'}},
        {"header without a picture", header},
        {"cut in the picture", std::vector<uint8_t>(good.begin(), good.end() - 6)},
        {"screen of 20000 x 20000", huge},
        {"screen without a size", empty},
        {"picture of 65535 x 65535", bigFrame},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ImageCodec::decode(c.bytes.data(), c.bytes.size(), &error)) << c.name;
        // A refusal must also give a reason.
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(GifDecoding, FuzzSeedsDecode) {
    struct Case {
        const char* file;
        int width, height;
        uint32_t topLeft;
        bool alpha;
    };
    for (const Case& c : {Case{"pixel.gif", 1, 1, 0x00000000, true}, Case{"interlaced.gif", 4, 4, 0xFFFF0000, true}}) {
        std::ifstream in(std::string(KM_SOURCE_DIR) + "/fuzz/seeds/fuzz_image_decoders/" + c.file, std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        auto decoded = ImageCodec::decode(bytes.data(), bytes.size(), &error);
        ASSERT_TRUE(decoded) << c.file << ": " << error;
        EXPECT_EQ(decoded->image->width(), c.width) << c.file;
        EXPECT_EQ(decoded->image->height(), c.height) << c.file;
        EXPECT_EQ(pixelAt(*decoded->image, 0, 0), c.topLeft) << c.file;
        EXPECT_EQ(decoded->image->hasAlpha(), c.alpha) << c.file;
    }
}

} // namespace
} // namespace pf
