/*
 * Builds small pictures in memory, encodes them as PNG or JPEG, sometimes damages the bytes, and
 * checks what the codec, UIImage and the drawing contexts make of them. Expected pixels are
 * written as 0xAARRGGBB numbers, while the buffers hold the same values as B, G, R, A bytes with
 * the top row first. The drawing tests open an image context, draw, take the picture and only then
 * close the context. The named-image tests work in a temporary bundle directory and reset
 * process-wide state (environment, main bundle, device profile, name cache) before and after they
 * run.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/ImageCodec.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {
namespace {

// Pixels from 0xAARRGGBB values (premultiplied).
CGImageRef picture(int w, int h, const std::vector<uint32_t>& argb, bool alpha = true) {
    // Each value is split lowest byte first, so memory holds B, G, R, A: 0x80400000 becomes 00 00
    // 40 80. The caller has to supply w * h values, row by row from the top, with no colour
    // greater than its alpha.
    std::vector<uint8_t> bytes;
    for (uint32_t v : argb) {
        bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    return CGImage::adopt(w, h, std::move(bytes), alpha);
}

// A smooth opaque picture with structure in every channel.
CGImageRef gradientPicture(int w, int h) {
    // Red rises from left to right, green from top to bottom, and blue stays at 0x40. Dividing by
    // w - 1 and h - 1 makes both ramps end at exactly 255, so each side must be at least 2. With
    // 32 columns, x = 1 gives 255 / 31 = 8 and x = 31 gives 255.
    std::vector<uint32_t> px;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            px.push_back(0xFF000000u | uint32_t(x * 255 / (w - 1)) << 16 | uint32_t(y * 255 / (h - 1)) << 8 | 0x40);
        }
    }
    // The picture is declared to have no alpha, which holds because each pixel was given alpha
    // 0xFF.
    return picture(w, h, px, false);
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file can
// be read as soon as this returns. An empty vector still creates the file, with zero bytes, as
// BadInputGivesNoPicture needs.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The CRC-32 that PNG chunks carry, worked out bit by bit. A PNG header that was edited without a
// matching checksum could be refused for the checksum alone, and a test of its size would then
// prove nothing.
uint32_t crc32(const uint8_t* p, std::size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) {
            // The lowest bit decides whether the polynomial is mixed in after the shift; eight
            // rounds use up one input byte.
            c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
        }
    }
    return ~c;
}

// Highest byte first, the order PNG uses for its integers: 20000 is stored as 00 00 4E 20.
void putU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The JPEG without its quantization tables (DQT segments): a sound header, a stream that cannot be decompressed.
std::vector<uint8_t> withoutQuantizationTables(const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> broken;
    for (std::size_t i = 0; i < jpeg.size();) {
        // The bound keeps the two length bytes readable. Inside compressed scan data a 0xFF is
        // followed by 00 or a restart marker, so this search for FF DB does not match there.
        if (i + 3 < jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB) {
            // The segment's length is big-endian and counts its own two bytes but not the marker,
            // hence the extra 2: a length of 67 skips 69 bytes. Several tables in a row are
            // dropped one after another, since the loop looks again at the new position.
            i += 2 + (std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
            continue;
        }
        broken.push_back(jpeg[i++]);
    }
    return broken;
}

// The pixels cover opaque, half, quarter and zero alpha. PNG stores colours that are not
// premultiplied, so encoding has to divide by alpha and decoding has to multiply again: red 0x40
// at alpha 0x80 is about 128 in the file and must come back as 0x40, not one off.
TEST(ImageCodec, PngRoundTripsExactly) {
    CGImageRef original = picture(3, 2, {0xFFFF0000, 0x80400000, 0x00000000, 0xFF00FF00, 0x40102030, 0xFFFFFFFF});
    std::vector<uint8_t> png = ImageCodec::encodePNG(*original);
    auto decoded = ImageCodec::decode(png.data(), png.size());
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->image->width(), 3);
    ASSERT_EQ(decoded->image->height(), 2);
    // 24 bytes are 3 x 2 pixels of 4 bytes each. The size assertions above come first because they
    // make this range valid for the decoded picture.
    EXPECT_EQ(std::vector<uint8_t>(decoded->image->pixels(), decoded->image->pixels() + 24),
              std::vector<uint8_t>(original->pixels(), original->pixels() + 24));
}

// Takes the way an application would, through UIImage and Data, in both directions.
TEST(ImageCodec, JpegAtFullQualityStaysClose) {
    CGImageRef original = gradientPicture(32, 24);
    auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithCGImage(original), 1.0f);
    ASSERT_NE(jpeg, nullptr);
    auto image = UIImage::imageWithData(jpeg);
    ASSERT_NE(image, nullptr);
    int worst = 0;
    for (int i = 0; i < 32 * 24 * 4; ++i) {
        // JPEG rounds in its colour conversion and its transform, so the largest error over all
        // channel bytes is bounded instead of required to be zero. The alpha bytes take part too,
        // and a lost 0xFF would show at once.
        worst = std::max(worst, std::abs(int(image->CGImage()->pixels()[i]) - int(original->pixels()[i])));
    }
    EXPECT_LE(worst, 3);
    EXPECT_FALSE(image->CGImage()->hasAlpha());
    // A lower quality gives a smaller file.
    EXPECT_LT(UIImageJPEGRepresentation(image, 0.3f)->length(), jpeg->length());
}

// A JPEG's image is made from its header: the picture is decompressed when its pixels are first read, once, whichever
// threads ask for them together, into the same pixels an image made from the bitmap has.
TEST(ImageCodec, JpegPixelsAreDecompressedAtTheirFirstRead) {
    std::vector<uint8_t> jpeg = ImageCodec::encodeJPEG(*gradientPicture(48, 40), 0.9);
    auto image = UIImage::imageWithData(jpeg.data(), jpeg.size());
    ASSERT_NE(image, nullptr);
    CGImageRef bitmap = image->CGImage();
    // This has to be asked before anything reads a pixel, because pixels() and pixel() are what
    // bring the buffer into being. The question is repeated after size and alpha to show that
    // those two do not trigger it.
    EXPECT_FALSE(bitmap->hasPixels());
    EXPECT_EQ(image->size(), CGSizeMake(48, 40));
    EXPECT_FALSE(bitmap->hasAlpha());
    EXPECT_FALSE(bitmap->hasPixels()) << "its size and alpha are known without the pixels";

    std::vector<const uint8_t*> seen(8);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop variable moves on while the thread runs.
        // Each thread writes its own element of a vector that is already at full size, so the
        // results need no lock.
        readers.emplace_back([&, i] { seen[i] = bitmap->pixels(); });
    }
    // Joining comes before seen is read; without it the comparisons below would race with the
    // writes.
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_TRUE(bitmap->hasPixels());
    for (const uint8_t* pixels : seen) {
        // One address for all eight readers means that one buffer was made, not one for each
        // thread.
        EXPECT_EQ(pixels, seen[0]);
    }
    // The same bytes as the picture decompressed at once and copied out of a context it was drawn into.
    auto again = UIImage::imageWithData(jpeg.data(), jpeg.size());
    // The context has the picture's size at scale 1 and is opaque, so each source pixel lands on
    // one target pixel and the bytes can be compared exactly.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(48, 40), true, 1);
    again->drawInRect(CGRectMake(0, 0, 48, 40));
    // The picture has to be taken while its context is still the current one, that is before the
    // End call.
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_NE(drawn, nullptr);
    // 48 * 40 * 4 = 7680 bytes, the whole picture. The line after it reads the bottom right pixel
    // through the accessor.
    EXPECT_TRUE(std::equal(seen[0], seen[0] + 48 * 40 * 4, drawn->CGImage()->pixels()));
    EXPECT_EQ(bitmap->pixel(47, 39), drawn->CGImage()->pixel(47, 39));
}

// A stream that breaks after a sound header gives an image all the same (its size is known), whose rows the decoder
// could not make are opaque grey: here every row, the quantization tables being gone.
TEST(ImageCodec, AJpegBrokenAfterItsHeaderDrawsGrey) {
    std::vector<uint8_t> jpeg = ImageCodec::encodeJPEG(*gradientPicture(16, 8), 0.9);
    std::vector<uint8_t> broken = withoutQuantizationTables(jpeg);
    // Shows that at least one table was really cut out. Otherwise a sound picture would be tested
    // below.
    ASSERT_LT(broken.size(), jpeg.size());
    auto image = UIImage::imageWithData(broken.data(), broken.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSizeMake(16, 8));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The fatal form stops at the first wrong pixel, so a failure gives one position and
            // not up to 128 of them.
            ASSERT_EQ(image->CGImage()->pixel(x, y), 0xFF808080u) << x << "," << y;
        }
    }
}

// A CMYK JPEG of one ink everywhere, written by libjpeg itself (the values stored as given).
std::vector<uint8_t> cmykJpeg(int w, int h, const uint8_t ink[4]) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    // Starting from null lets jpeg_mem_dest allocate the output with malloc and replace it as it
    // grows. Pointer and size are final only after jpeg_finish_compress.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that is set first. Colour space and quality
    // follow, because this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    // The file stays in CMYK without a conversion to YCCK, so its components are the ink bytes
    // themselves.
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // One row serves for the whole picture since all rows are alike; jpeg_write_scanlines moves
    // next_scanline on, which ends the loop.
    std::vector<uint8_t> row(size_t(w) * 4);
    for (int x = 0; x < w; ++x)
        std::copy(ink, ink + 4, row.begin() + x * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    // jpeg_destroy_compress does not release the memory destination's buffer, so it is freed here,
    // after the copy.
    std::free(buffer);
    return out;
}

// A CMYK picture becomes opaque colours (inverted inks times black), also when its stream breaks after the header.
TEST(ImageCodec, CmykJpegsBecomeOpaqueColours) {
    const uint8_t ink[4] = {200, 100, 50, 128}; // stored c, m, y, k
    std::vector<uint8_t> jpeg = cmykJpeg(16, 8, ink);
    auto image = UIImage::imageWithData(jpeg.data(), jpeg.size());
    ASSERT_NE(image, nullptr);
    // The whole picture is one ink, so any pixel would serve. The products come to 200 * 128 / 255
    // = 100 for red, 50 for green and 25 for blue, with 3 allowed for JPEG rounding.
    const uint32_t p = image->CGImage()->pixel(5, 5);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(int(p >> 16 & 0xFF), 200 * 128 / 255, 3); // red from c
    EXPECT_NEAR(int(p >> 8 & 0xFF), 100 * 128 / 255, 3);  // green from m
    EXPECT_NEAR(int(p & 0xFF), 50 * 128 / 255, 3);        // blue from y
    std::vector<uint8_t> broken = withoutQuantizationTables(jpeg);
    auto grey = UIImage::imageWithData(broken.data(), broken.size());
    ASSERT_NE(grey, nullptr);
    // The last pixel of the last row: the grey filling has to reach the end of the picture for
    // CMYK as well.
    EXPECT_EQ(grey->CGImage()->pixel(15, 7), 0xFF808080u);
}

TEST(ImageCodec, ExifOrientationBecomesTheImages) {
    std::vector<uint8_t> jpeg = ImageCodec::encodeJPEG(*gradientPicture(8, 4), 0.9);
    // APP1 "Exif" with a big-endian IFD0 holding orientation 6 (right), right after the SOI marker.
    std::vector<uint8_t> exif = {0xFF, 0xE1, 0, 34,   'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                 0,    1,    1, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
    // Offset 2 is just behind the two SOI bytes. The length 34 counts its own 2 bytes, 6 of
    // identifier, 8 of TIFF header, 2 of entry count, 12 of the single entry and 4 of the next
    // IFD's offset.
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    auto image = UIImage::imageWithData(jpeg.data(), jpeg.size());
    ASSERT_NE(image, nullptr);
    // The bitmap remains 8 x 4. The orientation is a quarter turn, so size() reports the sides
    // exchanged, as the picture is seen.
    EXPECT_EQ(image->imageOrientation(), UIImageOrientationRight);
    EXPECT_EQ(image->size(), CGSizeMake(4, 8));
    // Written out again, the picture is upright: 4 wide, 8 high.
    auto upright = UIImage::imageWithData(UIImagePNGRepresentation(image));
    // The turn now has to be in the pixels themselves, since the orientation reads Up and the size
    // is still 4 x 8.
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(upright->imageOrientation(), UIImageOrientationUp);
    EXPECT_EQ(upright->size(), CGSizeMake(4, 8));
}

// Starts from one sound PNG and one sound JPEG and spoils copies of them, so that each case
// differs from a valid file in one respect.
TEST(ImageCodec, BadInputGivesNoPicture) {
    std::vector<uint8_t> png = ImageCodec::encodePNG(*gradientPicture(16, 16));
    std::vector<uint8_t> jpeg = ImageCodec::encodeJPEG(*gradientPicture(16, 16), 0.8);
    std::vector<uint8_t> hugePng = png;
    // A PNG has 8 signature bytes, then the IHDR chunk: length at 8, type at 12, width at 16,
    // height at 20 and checksum at 29. The checksum covers the type and 13 data bytes, 17 in all,
    // and is renewed after both edits so that only the size is out of bounds.
    putU32(&hugePng[16], 20000);
    putU32(&hugePng[20], 20000);
    putU32(&hugePng[29], crc32(&hugePng[12], 17));
    std::vector<uint8_t> hugeJpeg = jpeg;
    // Looks for the baseline frame header FF C0. Two length bytes and one precision byte follow
    // the marker, which puts the height at i + 5 and the width at i + 7. The search starts behind
    // SOI and stops at the first match, leaving later bytes alone.
    for (std::size_t i = 2; i + 8 < hugeJpeg.size(); ++i) {
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) {
            hugeJpeg[i + 5] = 0x4E, hugeJpeg[i + 6] = 0x20; // height 20000
            hugeJpeg[i + 7] = 0x4E, hugeJpeg[i + 8] = 0x20; // width 20000
            break;
        }
    }
    std::vector<uint8_t> corruptPng = png;
    // Signature and IHDR take the first 33 bytes and stay whole, so the damage is met after the
    // size has been read. The exclusive or with a nonzero value changes each byte it touches.
    for (std::size_t i = 40; i < corruptPng.size() - 20; ++i) {
        corruptPng[i] ^= 0x5A;
    }
    std::vector<uint8_t> corruptJpeg = jpeg;
    for (std::size_t i = jpeg.size() / 3; i < jpeg.size(); ++i) {
        corruptJpeg[i] = 0xFF;
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated PNG", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2))},
        {"corrupt PNG", corruptPng},
        {"PNG of 20000 x 20000", hugePng},
        {"truncated JPEG header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40)},
        {"JPEG of 20000 x 20000", hugeJpeg},
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    // Each input goes both through the codec, which has to name an error, and through UIImage,
    // which has to return null. For the empty case data() may be a null pointer, passed with size
    // 0.
    for (const Case& c : cases) {
        // A new string for each case, so that a message left by one cannot satisfy the check of
        // the next.
        std::string error;
        EXPECT_FALSE(ImageCodec::decode(c.bytes.data(), c.bytes.size(), &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(UIImage::imageWithData(c.bytes.data(), c.bytes.size()), nullptr) << c.name;
    }
    // A JPEG spoiled or cut after its header gives a picture or none (libjpeg fills what is cut), without harm when
    // its pixels are read.
    auto spoiled = ImageCodec::decode(corruptJpeg.data(), corruptJpeg.size());
    if (spoiled) {
        EXPECT_EQ(spoiled->image->width(), 16);
        // Reading the last pixel makes the decoder go through the damaged part. Whatever colour
        // comes out, it has to be opaque.
        EXPECT_EQ(spoiled->image->pixel(15, 15) >> 24, 0xFFu);
    }
    // The last 30 bytes hold the end marker and the tail of the scan data. Unlike the spoiled
    // file, this one must give a picture.
    auto cut = ImageCodec::decode(jpeg.data(), jpeg.size() - 30);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->image->height(), 16);
    EXPECT_EQ(cut->image->pixel(15, 15) >> 24, 0xFFu);
    TempHome home;
    EXPECT_EQ(UIImage::imageWithContentsOfFile(home.path()), nullptr); // a directory
    writeFile(home.file("empty.png"), {});
    EXPECT_EQ(UIImage::imageWithContentsOfFile(home.file("empty.png")), nullptr);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(home.file("missing.png")), nullptr);
    // The typed null pointer selects the overload that takes Data, not the one that takes bytes
    // and a size.
    EXPECT_EQ(UIImage::imageWithData(std::shared_ptr<const Data>()), nullptr);
}

TEST(FlipRule, PngInABgraBitmapContextIsTopRowFirstPremultiplied) {
    // Top row red, green; bottom row blue, white at half alpha.
    CGImageRef source = picture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80808080});
    std::vector<uint8_t> png = ImageCodec::encodePNG(*source);
    auto image = UIImage::imageWithData(png.data(), png.size());
    ASSERT_NE(image, nullptr);
    // The test owns this memory and the context draws into it; 2 pixels of 4 bytes make the 8
    // bytes per row passed below.
    std::vector<uint8_t> buffer(2 * 2 * 4, 0);
    CGContextRef context = CGBitmapContextCreate(buffer.data(), 2, 2, 8, 8, CGColorSpaceCreateDeviceRGB(),
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    ASSERT_NE(context, nullptr);
    CGContextDrawImage(context, CGRectMake(0, 0, 2, 2), image->CGImage());
    CGBitmapContextGetData(context);
    // Red 0xFFFF0000 reads 0, 0, 255, 255 in memory, and white at half alpha is 128 four times
    // because its colours are premultiplied. The top row comes first.
    std::vector<uint8_t> want = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 128, 128, 128, 128};
    EXPECT_EQ(buffer, want);
    // Other layouts are refused.
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 2, 2, 8, 8, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast),
              nullptr);
    // Two pixels need 8 bytes in a row, so a row of 4 is too short even though the layout flags
    // are right.
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 2, 2, 8, 4, CGColorSpaceCreateDeviceRGB(),
                                    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little),
              nullptr);
}

TEST(FlipRule, DrawImageIsUpsideDownInImageContextsAndUIImageIsUpright) {
    auto image = UIImage::imageWithCGImage(picture(1, 2, {0xFFFF0000, 0xFF0000FF})); // red over blue
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(1, 2), false, 1);
    // An image context has y growing downwards while CGContextDrawImage places a picture for y
    // growing upwards, so the blue bottom row ends up on top.
    CGContextDrawImage(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 1, 2), image->CGImage());
    auto flipped = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(flipped->CGImage()->pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(flipped->CGImage()->pixel(0, 1), 0xFFFF0000u);

    // A second context of the same kind, so that nothing of the flipped drawing remains and only
    // the drawing call differs.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(1, 2), false, 1);
    image->drawInRect(CGRectMake(0, 0, 1, 2));
    auto upright = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(upright->CGImage()->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(upright->CGImage()->pixel(0, 1), 0xFF0000FFu);

    // A bitmap context draws y-up: a picture comes out upright in memory, a fill at y 0 lands on the bottom row.
    auto bitmap = CGBitmapContextCreate(nullptr, 1, 2, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    // The context was made with null data and 0 bytes per row, so it provides its own memory and
    // row length.
    CGContextSetRGBFillColor(bitmap, 0, 1, 0, 1);
    CGContextFillRect(bitmap, CGRectMake(0, 0, 1, 1));
    CGImageRef pixels = CGBitmapContextCreateImage(bitmap);
    // Height 1 at y 0 covers the lower of the two rows, which is row 1 in memory. Row 0 was never
    // painted and is still fully transparent.
    EXPECT_EQ(pixels->pixel(0, 0), 0u);
    EXPECT_EQ(pixels->pixel(0, 1), 0xFF00FF00u);
}

// Gives each test a bundle directory of its own and leaves no trace of it in the process. The
// environment variable is set before the main bundle is reset, so that a bundle looked up
// afterwards finds the new directory, and the name cache is emptied so that no earlier picture
// answers for a name.
class NamedImages : public ::testing::Test {
protected:
    void SetUp() override {
        dir = home.file("bundle");
        ::mkdir(dir.c_str(), 0755);
        ::setenv("KM_RESOURCES_DIR", dir.c_str(), 1);
        Bundle::resetMain();
        UIImage::clearNamedCache();
    }
    // Runs after a failed assertion too. The device profile is reset here because a test may have
    // installed another screen scale, which would change which files later tests load.
    void TearDown() override {
        ::unsetenv("KM_RESOURCES_DIR");
        Bundle::resetMain();
        DeviceProfile::resetCurrent();
        UIImage::clearNamedCache();
    }
    // A name may contain a subdirectory, which must exist already because opening a file creates
    // none. Both sides must be at least 2 for gradientPicture.
    void put(const std::string& name, int w, int h) {
        writeFile(dir + "/" + name, ImageCodec::encodePNG(*gradientPicture(w, h)));
    }
    TempHome home;
    std::string dir;
};

TEST_F(NamedImages, DoubleScaleFilesManifestPlaceholdersAndTheCache) {
    // The files differ in size, so the size of a loaded picture tells which file it came from.
    put("icon.png", 4, 4);
    put("icon@2x.png", 8, 8);
    put("only1x.png", 5, 3);
    ::mkdir((dir + "/menu").c_str(), 0755);
    put("menu/side.png", 2, 6);
    // The manifest has a comment, one entry of name, width and height in points, and a line that
    // is no entry. The malformed line must not keep the entry from being used.
    std::ofstream(dir + "/images.manifest") << "# placeholders\nbanner 30 20\nbad line\n";

    auto icon = UIImage::imageNamed("icon");
    ASSERT_NE(icon, nullptr);
    // The @2x file was chosen: its 8 pixels at scale 2 make 4 points, the same size in points as
    // the plain file has.
    EXPECT_EQ(icon->scale(), 2);
    EXPECT_EQ(icon->size(), CGSizeMake(4, 4));
    EXPECT_EQ(UIImage::imageNamed("icon"), icon); // one object
    EXPECT_EQ(UIImage::imageNamed("icon.png")->scale(), 2);
    // There is no @2x file for this name, so the plain one is used at scale 1 and 5 x 3 pixels are
    // 5 x 3 points.
    EXPECT_EQ(UIImage::imageNamed("only1x.png")->size(), CGSizeMake(5, 3));
    EXPECT_EQ(UIImage::imageNamed("menu/side.png")->size(), CGSizeMake(2, 6));
    auto banner = UIImage::imageNamed("banner");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->size(), CGSizeMake(30, 20));
    // The placeholder is 30 points wide and is made for a screen of scale 2, hence 60 pixels.
    EXPECT_EQ(banner->CGImage()->width(), 60);
    EXPECT_EQ(UIImage::imageNamed("missing"), nullptr);
    EXPECT_EQ(UIImage::imageNamed(""), nullptr);

    // On a screen of scale 1 the plain file is taken.
    DeviceProfile profile = DeviceProfile::fromInfo();
    profile.screenScale = 1;
    DeviceProfile::setCurrent(profile);
    // Without this the picture cached above at scale 2 would be returned for the same name.
    UIImage::clearNamedCache();
    EXPECT_EQ(UIImage::imageNamed("icon")->scale(), 1);
    EXPECT_EQ(UIImage::imageNamed("icon")->CGImage()->width(), 4);
}

TEST(UIImage, CapsAndSizes) {
    auto image = UIImage::imageWithCGImage(picture(10, 6, std::vector<uint32_t>(60, 0xFFFFFFFF)), 2);
    EXPECT_EQ(image->size(), CGSizeMake(5, 3));
    // The caps leave one point in the middle to stretch: the right cap is 5 - 2 - 1 = 2 and the
    // bottom cap 3 - 1 - 1 = 1, which gives the insets 1, 2, 1, 2 (top, left, bottom, right).
    auto stretchable = image->stretchableImageWithLeftCapWidth(2, 1);
    EXPECT_EQ(stretchable->leftCapWidth(), 2);
    EXPECT_EQ(stretchable->topCapHeight(), 1);
    EXPECT_EQ(stretchable->capInsets(), UIEdgeInsetsMake(1, 2, 1, 2));
    // The stretchable picture is a new object over the same bitmap; no pixels are copied, and the
    // original stays unstretchable.
    EXPECT_EQ(stretchable->CGImage(), image->CGImage());
    auto resizable = image->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 1, 1, 1));
    EXPECT_TRUE(resizable->isStretchable());
    EXPECT_FALSE(image->isStretchable());
    auto turned = UIImage::imageWithCGImage(image->CGImage(), 2, UIImageOrientationLeftMirrored);
    // Left orientations exchange the sides: 10 x 6 pixels at scale 2 are 5 x 3 points, seen as 3 x
    // 5.
    EXPECT_EQ(turned->size(), CGSizeMake(3, 5));
    // The rectangle is clipped to the picture: from x = 8 only columns 8 and 9 are left of the 10
    // asked for. One that lies wholly outside gives null.
    EXPECT_EQ(CGImageCreateWithImageInRect(image->CGImage(), CGRectMake(8, 4, 10, 10))->width(), 2);
    EXPECT_EQ(CGImageCreateWithImageInRect(image->CGImage(), CGRectMake(20, 20, 1, 1)), nullptr);
}

} // namespace
} // namespace pf
