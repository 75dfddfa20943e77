/*
 * Paints a numbered test picture into a pixel buffer and recovers the number from a portrait frame
 * or its square crop. Both directions work in 480 × 640 layout coordinates and convert to buffer
 * pixels last, so the same constants serve any scale. Drawing layers rectangles, later ones over
 * earlier ones; reading samples block centres and decides by brightness. The two must change
 * together, since the reader relies on the positions and bit order the painter used.
 */
#include "platform/av/core/sim/FrameCode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pf {
namespace {

constexpr int kBlock = 16;
// The code carries the low 16 bits of the number, so 65537 reads back as 1.
constexpr int kBits = 16;

struct Canvas {
    CVPixelBuffer& buffer;
    double sx;
    double sy;

    // Paints the block's first row and copies it to the others: the simulated camera draws every
    // frame of every clip through here.
    void fill(int x0, int y0, int w, int h, FrameCode::Colour c) {
        // Both edges are rounded from layout coordinates rather than adding a rounded width, so
        // neighbouring blocks share an edge: at scale 0.3, block 16-31 covers pixels 5-9 and the
        // next starts at 10.
        int left = static_cast<int>(std::lround(x0 * sx)), right = static_cast<int>(std::lround((x0 + w) * sx));
        int top = static_cast<int>(std::lround(y0 * sy)), bottom = static_cast<int>(std::lround((y0 + h) * sy));
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, static_cast<int>(buffer.width()));
        bottom = std::min(bottom, static_cast<int>(buffer.height()));
        if (left >= right || top >= bottom) {
            return;
        }
        const size_t stride = buffer.bytesPerRow();
        const size_t length = static_cast<size_t>(right - left) * 4;
        uint8_t* first = buffer.baseAddress() + static_cast<size_t>(top) * stride + static_cast<size_t>(left) * 4;
        const uint8_t pixel[4] = {c.b, c.g, c.r, 255};
        std::memcpy(first, pixel, 4);
        // The painted prefix doubles on each pass (4, 8, 16 bytes), and the min stops the last
        // copy at the row's end. Source and target never overlap, as memcpy requires.
        for (size_t done = 4; done < length;) {
            size_t n = std::min(done, length - done);
            std::memcpy(first + done, first, n);
            done += n;
        }
        for (int y = top + 1; y < bottom; ++y) {
            std::memcpy(first + static_cast<size_t>(y - top) * stride, first, length);
        }
    }
};

struct Sampler {
    const CVPixelBuffer& buffer;
    double sx;
    double sy;
    int rowOffset; // portrait rows above the picture's first row

    // The colour at the centre of a block given in portrait coordinates.
    FrameCode::Colour at(int x, int y) const {
        int px = static_cast<int>((x + kBlock / 2) * sx);
        // In a 480 × 480 crop, portrait row 304 is sampled at row 232; in a full portrait frame,
        // at row 312.
        int py = static_cast<int>((y - rowOffset + kBlock / 2) * sy);
        px = std::clamp<int>(px, 0, static_cast<int>(buffer.width()) - 1);
        py = std::clamp<int>(py, 0, static_cast<int>(buffer.height()) - 1);
        const uint8_t* p = buffer.baseAddress() + static_cast<size_t>(py) * buffer.bytesPerRow() + px * 4;
        return FrameCode::Colour{p[0], p[1], p[2]};
    }
};

bool near(FrameCode::Colour a, FrameCode::Colour b, int tolerance) {
    return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.r - b.r) <= tolerance;
}

int luma(FrameCode::Colour c) {
    // The weights sum to 256, so the shift leaves greys unchanged: 235 stays 235 and 16 stays 16.
    return (c.r * 77 + c.g * 150 + c.b * 29) >> 8;
}

} // namespace

void FrameCode::draw(CVPixelBuffer& buffer, int number, uint8_t grey, bool mirrored) {
    Canvas canvas{buffer, buffer.width() / static_cast<double>(kWidth), buffer.height() / static_cast<double>(kHeight)};
    canvas.fill(0, 0, kWidth, kHeight, Colour{grey, grey, grey});
    canvas.fill(0, 0, kWidth, kSquareTop, kMagenta);
    canvas.fill(0, kHeight - kSquareTop, kWidth, kSquareTop, kCyan);
    canvas.fill(0, kSquareTop + kTopBandRow, kWidth, kBlock, kGreen);
    canvas.fill(0, kSquareTop + kBottomBandRow, kWidth, kBlock, kGreen);
    // Mirroring moves whole blocks: column 96 becomes 368, which is where the closing guard sits
    // in an unmirrored picture.
    auto column = [&](int x, int w) { return mirrored ? kWidth - x - w : x; };
    canvas.fill(column(kOrientationColumn, 2 * kBlock), kSquareTop + kOrientationRow, 2 * kBlock, 2 * kBlock, kYellow);
    int y = kSquareTop + kCodeRow;
    canvas.fill(column(kCodeColumn, kBlock), y, kBlock, kBlock, kWhite);
    for (int bit = 0; bit < kBits; ++bit) {
        bool one = ((number >> (kBits - 1 - bit)) & 1) != 0;
        canvas.fill(column(kCodeColumn + (bit + 1) * kBlock, kBlock), y, kBlock, kBlock, one ? kWhite : kBlack);
    }
    canvas.fill(column(kCodeColumn + (kBits + 1) * kBlock, kBlock), y, kBlock, kBlock, kBlack);
}

FrameCode::Reading FrameCode::read(const CVPixelBuffer& buffer) {
    Reading reading;
    if (buffer.width() == 0 || buffer.height() == 0) {
        return reading;
    }
    bool square = buffer.width() == buffer.height();
    double sx = buffer.width() / static_cast<double>(kWidth);
    double sy = buffer.height() / static_cast<double>(square ? kWidth : kHeight);
    Sampler s{buffer, sx, sy, square ? kSquareTop : 0};
    int y = kSquareTop + kCodeRow;
    auto first = s.at(kCodeColumn, y);
    auto last = s.at(kCodeColumn + (kBits + 1) * kBlock, y);
    // A plain background of 96 or 160 under both guards satisfies neither test, so such a picture
    // keeps number -1.
    if (luma(first) > 128 && luma(last) < 64) {
        reading.mirrored = false;
    } else if (luma(first) < 64 && luma(last) > 128) {
        reading.mirrored = true;
    } else {
        return reading;
    }
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // The code is centred, so mirroring moves the top bit from index 1 to index 16; counting
        // the index down restores the order.
        int index = reading.mirrored ? kBits - bit : bit + 1;
        number = (number << 1) | (luma(s.at(kCodeColumn + index * kBlock, y)) > 128 ? 1 : 0);
    }
    reading.number = number;
    bool bands = near(s.at(kWidth / 2, kSquareTop + kTopBandRow), kGreen, 24) &&
                 near(s.at(kWidth / 2, kSquareTop + kBottomBandRow), kGreen, 24);
    // A full portrait frame shows the bands too, so the square test is what tells a crop from it.
    reading.cropOk = square && bands;
    return reading;
}

} // namespace pf
