/*
 * Checks how freed pixel memory is handed out again, first on pools of the test's own and then
 * through the image decoder and the shared pool. A buffer is a shared pointer whose release gives
 * the memory back, so the tests recognise reuse by comparing addresses and follow the pool's
 * holdings through idleBytes(). The last test decodes one picture into the memory another has just
 * left and compares it with the same picture decoded after a purge.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/ui/graphics/ImageCodec.h"
#include "platform/ui/graphics/PixelBufferPool.h"

namespace pf {
namespace {

// The tests expect a freed buffer of this size to be kept, so it must not fall below
// PixelBufferPool::kSmallest.
constexpr std::size_t kSize = 64 * 1024;

TEST(PixelBufferPool, AFreedBufferServesTheNextTakeOfItsSizeOnly) {
    PixelBufferPool pool(1 << 20);
    auto first = pool.take(kSize);
    ASSERT_TRUE(first);
    // The address is kept for comparison alone and is not read through once the buffer has been
    // released.
    const uint8_t* address = first.get();
    first.reset();
    EXPECT_EQ(pool.idleBytes(), kSize);

    // Although larger by just 4096 bytes, this request must not take the idle buffer or disturb
    // it: the idle count stays at kSize.
    auto other = pool.take(kSize + 4096);
    EXPECT_NE(other.get(), address);
    EXPECT_EQ(pool.idleBytes(), kSize);

    auto again = pool.take(kSize);
    EXPECT_EQ(again.get(), address);
    EXPECT_EQ(pool.idleBytes(), 0u);
    EXPECT_FALSE(pool.take(0));
}

TEST(PixelBufferPool, KeepsAtMostItsCapacityLettingTheOldestGo) {
    PixelBufferPool pool(3 * kSize);
    std::vector<std::shared_ptr<uint8_t>> buffers;
    std::vector<const uint8_t*> addresses;
    for (int i = 0; i < 4; ++i) {
        buffers.push_back(pool.take(kSize));
        addresses.push_back(buffers.back().get());
    }
    for (auto& buffer : buffers)
        buffer.reset(); // freed in order: the first one no longer fits
    EXPECT_EQ(pool.idleBytes(), 3 * kSize);
    // Sets are compared because the order in which the kept buffers come back is not part of the
    // promise.
    std::set<const uint8_t*> kept;
    for (int i = 0; i < 3; ++i) {
        buffers.push_back(pool.take(kSize));
        kept.insert(buffers.back().get());
    }
    // The fourth release would make 4 * kSize, above the capacity of 3 * kSize, so the buffer
    // freed first is given up and the addresses at 1 to 3 remain.
    EXPECT_EQ(kept, std::set<const uint8_t*>(addresses.begin() + 1, addresses.end()));
    EXPECT_EQ(pool.idleBytes(), 0u);
    // Gives the three buffers back, which fills the pool again. The check after the two refused
    // sizes therefore still finds 3 * kSize.
    buffers.clear();

    // Too large for the pool, or small enough for the allocator's own reuse: never kept.
    pool.take(4 * kSize).reset();
    pool.take(PixelBufferPool::kSmallest - 1).reset();
    EXPECT_EQ(pool.idleBytes(), 3 * kSize);
    pool.purge();
    EXPECT_EQ(pool.idleBytes(), 0u);
}

TEST(PixelBufferPool, ABufferMayOutliveItsPoolAndThreadsShareOne) {
    std::shared_ptr<uint8_t> survivor;
    {
        PixelBufferPool pool(1 << 20);
        survivor = pool.take(kSize);
    }
    // The pool is gone by now. Writing the whole length and then releasing the buffer shows that
    // both its memory and its way of being freed outlast the pool.
    std::memset(survivor.get(), 0x5A, kSize);
    survivor.reset();

    PixelBufferPool shared(8 * kSize);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, t] {
            for (int i = 0; i < 200; ++i) {
                // The sizes go round 1, 2 and 3 times kSize, and t shifts the start, so the
                // threads ask for equal and for different sizes at once. Each buffer goes back at
                // the end of its round.
                auto buffer = shared.take(kSize * std::size_t(1 + (i + t) % 3));
                buffer.get()[0] = uint8_t(i);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(shared.idleBytes(), shared.capacity());
}

// The write callback of giflib. UserData is the pointer given to EGifOpen, here the output vector;
// returning the full length reports that all bytes were written.
int appendBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A GIF of one full-screen frame, colour index (x + y) % 4, index 3 transparent.
std::vector<uint8_t> transparentGif(int width, int height) {
    static const GifColorType kColors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    // Selects GIF89a, the format that has the graphics control extension used for transparency.
    EGifSetGifVersion(gif, true);
    ColorMapObject* colors = GifMakeMapObject(4, kColors);
    EGifPutScreenDesc(gif, width, height, 2, 0, colors);
    // The lowest bit of the first byte turns transparency on, the two zeros are the delay, and 3
    // is the transparent colour index. The extension has to be written before the image it applies
    // to.
    GifByteType control[4] = {1, 0, 0, 3};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    // With no colour map of its own, the frame uses the global one written with the screen
    // description.
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(std::size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            line[std::size_t(x)] = GifPixelType((x + y) % 4);
        EGifPutLine(gif, line.data(), width);
    }
    // Closing writes the trailer through appendBytes, so out is complete only after this. The
    // colour map was made here and is freed here.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(colors);
    return out;
}

// Premultiplied pixels from a function of the position giving 0xAARRGGBB straight.
CGImageRef painted(int width, int height, uint32_t (*colour)(int x, int y)) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t v = colour(x, y);
            const unsigned a = v >> 24;
            // Adding 127 before the division rounds to the nearest value: colour 128 at alpha 2
            // gives (256 + 127) / 255 = 1. At alpha 255 the colour is unchanged.
            auto premultiplied = [a](uint32_t c) { return uint8_t((c * a + 127) / 255); };
            bytes.insert(bytes.end(), {premultiplied(v & 0xFF), premultiplied((v >> 8) & 0xFF),
                                       premultiplied((v >> 16) & 0xFF), uint8_t(a)});
        }
    }
    return CGImage::adopt(width, height, std::move(bytes), true);
}

uint32_t bright(int, int) {
    return 0xFFF0E0D0;
}
// For 96 x 64 pixels the factors keep each channel within a byte: red reaches 190, green 189 and
// blue 158.
uint32_t gradient(int x, int y) {
    return 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 3) << 8 | uint32_t((x + y) & 0xFF);
}
// Alpha runs from 0 in the left column to 190 in the last of 96, so the picture has both wholly
// transparent and partly covered pixels.
uint32_t fading(int x, int y) {
    return uint32_t(x * 2) << 24 | uint32_t(y * 3) << 16 | 0x8040;
}

// Makes a copy, so the bytes remain valid after the image has gone and its memory has been reused.
std::vector<uint8_t> bytesOf(const CGImage& image) {
    return {image.pixels(), image.pixels() + std::size_t(image.bytesPerRow()) * std::size_t(image.height())};
}

// A decoded picture lands in the memory another picture of its size left: it shows its own pixels only, every byte
// written (opaque fills, transparent areas and premultiplication included).
TEST(PixelBufferPool, RecycledMemoryNeverShowsAnotherPicturesPixels) {
    const int w = 96, h = 64;
    const auto opaqueJpeg = ImageCodec::encodeJPEG(*painted(w, h, bright), 0.9);
    const auto opaquePng = ImageCodec::encodePNG(*painted(w, h, bright));
    struct Case {
        const char* name;
        std::vector<uint8_t> picture;
    };
    // The opaque PNG is adopted again without alpha, because painted() declares alpha for whatever
    // it makes.
    const std::vector<Case> cases = {
        {"JPEG", ImageCodec::encodeJPEG(*painted(w, h, gradient), 0.9)},
        {"opaque PNG", ImageCodec::encodePNG(*CGImage::adopt(w, h, bytesOf(*painted(w, h, gradient)), false))},
        {"PNG with alpha", ImageCodec::encodePNG(*painted(w, h, fading))},
        {"GIF with a transparent colour", transparentGif(w, h)},
    };
    auto decode = [](const std::vector<uint8_t>& bytes) {
        auto decoded = ImageCodec::decode(bytes.data(), bytes.size());
        return decoded ? decoded->image : nullptr;
    };
    for (const Case& c : cases) {
        // The expected bytes have to come from memory that the pool did not hand on from an
        // earlier case.
        PixelBufferPool::shared().purge();
        auto fresh = decode(c.picture);
        ASSERT_TRUE(fresh) << c.name;
        const auto expected = bytesOf(*fresh);
        for (const auto* before : {&opaqueJpeg, &opaquePng}) {
            // The reference picture is released before the purge. In the other order its buffer
            // would enter the emptied pool and could be taken in place of the one under test.
            fresh.reset();
            PixelBufferPool::shared().purge();
            auto previous = decode(*before);
            ASSERT_TRUE(previous) << c.name;
            // Reading the pixels makes a JPEG decompress now, so its buffer exists and is filled
            // with the bright picture before it is released.
            const uint8_t* memory = previous->pixels();
            previous.reset();
            auto recycled = decode(c.picture);
            ASSERT_TRUE(recycled) << c.name;
            // Without this match the comparison of bytes would prove nothing about recycled
            // memory.
            EXPECT_EQ(recycled->pixels(), memory) << c.name << ": not decoded into the freed memory";
            EXPECT_TRUE(bytesOf(*recycled) == expected) << c.name << " after another picture";
        }
    }
}

} // namespace
} // namespace pf
