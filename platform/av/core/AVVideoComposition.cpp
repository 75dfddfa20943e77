#include "platform/av/core/AVVideoComposition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/av/core/AVAssetTrack.h"

namespace pf {
namespace {

template <typename T> T latestAt(const std::vector<std::pair<CMTime, T>>& settings, CMTime time, T fallback) {
    T value = fallback;
    CMTime best = kCMTimeInvalid;
    for (const auto& [at, v] : settings) {
        if (CMTimeCompare(at, time) <= 0 && (CMTIME_IS_INVALID(best) || CMTimeCompare(at, best) >= 0)) {
            best = at;
            value = v;
        }
    }
    return value;
}

// Channels `first` and `first + 2` of a BGRA pixel, in bits 0 and 32: each lane holds a bilinear sum of a channel
// (at most 255 × 65536) without reaching the other.
inline uint64_t lanes(const uint8_t* pixel, int first) {
    return static_cast<uint64_t>(pixel[first]) | (static_cast<uint64_t>(pixel[first + 2]) << 32);
}

// Rounding of a lane's sum before its shift by 16, in both lanes.
constexpr uint64_t kRound = (uint64_t{1} << 15) | (uint64_t{1} << 47);

} // namespace

CGAffineTransform AVVideoCompositionLayerInstruction::transformAtTime(CMTime time) const {
    return latestAt(mTransforms, time, CGAffineTransform{});
}

float AVVideoCompositionLayerInstruction::opacityAtTime(CMTime time) const {
    return latestAt(mOpacities, time, 1.0f);
}

std::shared_ptr<AVMutableVideoCompositionLayerInstruction>
AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(
    const std::shared_ptr<AVAssetTrack>& track) {
    auto layer = std::make_shared<AVMutableVideoCompositionLayerInstruction>();
    layer->mTrackID = track ? track->trackID() : 0;
    return layer;
}

void AVMutableVideoCompositionLayerInstruction::setTransform(const CGAffineTransform& transform, CMTime atTime) {
    mTransforms.emplace_back(CMTIME_IS_VALID(atTime) ? atTime : kCMTimeZero, transform);
}

void AVMutableVideoCompositionLayerInstruction::setOpacity(float opacity, CMTime atTime) {
    mOpacities.emplace_back(CMTIME_IS_VALID(atTime) ? atTime : kCMTimeZero, opacity);
}

std::shared_ptr<AVVideoCompositionInstruction> AVVideoComposition::instructionAtTime(CMTime time) const {
    for (const auto& instruction : mInstructions) {
        if (CMTimeRangeContainsTime(instruction->timeRange(), time)) {
            return instruction;
        }
    }
    return nullptr;
}

namespace {

// Walks each canvas pixel's centre through the inverse of `transform` into the source (sw × sh pixels) in 16.16 fixed
// point (an affine map steps evenly along a row), and calls draw(x, y, x0, y0, x1, y1, wx, wy) with the four source
// pixels around it and 8-bit weights, for each canvas pixel within half a pixel of the source. The canvas is walked in
// square tiles: a turned picture walks down the source's columns, and a tile keeps the rows it reads in the cache.
template <typename Draw>
void walkTransformed(int sw, int sh, int cw, int ch, const CGAffineTransform& transform, Draw&& draw) {
    CGAffineTransform inv = CGAffineTransformInvert(transform);
    const int64_t one = 1 << 16;
    const int64_t maxX = static_cast<int64_t>(sw - 1) * one, maxY = static_cast<int64_t>(sh - 1) * one;
    const auto stepX = static_cast<int64_t>(std::llround(inv.a * one));
    const auto stepY = static_cast<int64_t>(std::llround(inv.b * one));
    constexpr int kTile = 32;
    for (int tileY = 0; tileY < ch; tileY += kTile) {
        const int endY = std::min(tileY + kTile, ch);
        for (int tileX = 0; tileX < cw; tileX += kTile) {
            const int endX = std::min(tileX + kTile, cw);
            for (int y = tileY; y < endY; ++y) {
                double py = y + 0.5;
                // The row's start as every tile of the row computes it, then stepped to the tile: the same samples
                // as one walk along the whole row.
                auto fx =
                    static_cast<int64_t>(std::llround((inv.a * 0.5 + inv.c * py + inv.tx - 0.5) * one)) + stepX * tileX;
                auto fy =
                    static_cast<int64_t>(std::llround((inv.b * 0.5 + inv.d * py + inv.ty - 0.5) * one)) + stepY * tileX;
                for (int x = tileX; x < endX; ++x, fx += stepX, fy += stepY) {
                    if (fx < -one / 2 || fy < -one / 2 || fx > maxX + one / 2 || fy > maxY + one / 2) {
                        continue;
                    }
                    int64_t cx = std::clamp<int64_t>(fx, 0, maxX), cy = std::clamp<int64_t>(fy, 0, maxY);
                    int x0 = static_cast<int>(cx >> 16), y0 = static_cast<int>(cy >> 16);
                    int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
                    auto wx = static_cast<uint32_t>((cx & 0xffff) >> 8), wy = static_cast<uint32_t>((cy & 0xffff) >> 8);
                    draw(x, y, x0, y0, x1, y1, wx, wy);
                }
            }
        }
    }
}

} // namespace

void renderTransformed(const CVPixelBuffer& source, const CGAffineTransform& transform, CVPixelBuffer& canvas,
                       float opacity) {
    const uint8_t* src = source.baseAddress();
    const size_t srcRow = source.bytesPerRow();
    uint8_t* dst = canvas.baseAddress();
    const size_t dstRow = canvas.bytesPerRow();
    const int sw = static_cast<int>(source.width()), sh = static_cast<int>(source.height());
    const int cw = static_cast<int>(canvas.width()), ch = static_cast<int>(canvas.height());
    const int alpha = static_cast<int>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 256));
    // The canvas pixel drawn and the four source pixels it samples between.
    auto pixelAt = [&](int x, int y) { return dst + static_cast<size_t>(y) * dstRow + static_cast<size_t>(x) * 4; };
    auto corners = [&](int x0, int y0, int x1, int y1) {
        return std::array<const uint8_t*, 4>{src + y0 * srcRow + x0 * 4, src + y0 * srcRow + x1 * 4,
                                             src + y1 * srcRow + x0 * 4, src + y1 * srcRow + x1 * 4};
    };
    if (alpha == 256) {
        // Opaque: the four channels in two lanes of 64 bits each (channels 0 and 2, 1 and 3), the same sums as per
        // channel below.
        walkTransformed(sw, sh, cw, ch, transform,
                        [&](int x, int y, int x0, int y0, int x1, int y1, uint32_t wx, uint32_t wy) {
                            uint8_t* out = pixelAt(x, y);
                            auto [p00, p01, p10, p11] = corners(x0, y0, x1, y1);
                            const uint64_t a = 256 - wx, b = wx, c = 256 - wy, d = wy;
                            uint64_t even = ((lanes(p00, 0) * a + lanes(p01, 0) * b) * c +
                                             (lanes(p10, 0) * a + lanes(p11, 0) * b) * d + kRound) >>
                                            16;
                            uint64_t odd = ((lanes(p00, 1) * a + lanes(p01, 1) * b) * c +
                                            (lanes(p10, 1) * a + lanes(p11, 1) * b) * d + kRound) >>
                                           16;
                            out[0] = static_cast<uint8_t>(even);
                            out[1] = static_cast<uint8_t>(odd);
                            out[2] = static_cast<uint8_t>(even >> 32);
                            out[3] = static_cast<uint8_t>(odd >> 32);
                        });
        return;
    }
    walkTransformed(sw, sh, cw, ch, transform,
                    [&](int x, int y, int x0, int y0, int x1, int y1, uint32_t wx, uint32_t wy) {
                        uint8_t* out = pixelAt(x, y);
                        auto [p00, p01, p10, p11] = corners(x0, y0, x1, y1);
                        for (int c = 0; c < 4; ++c) {
                            uint32_t top = p00[c] * (256 - wx) + p01[c] * wx;
                            uint32_t bottom = p10[c] * (256 - wx) + p11[c] * wx;
                            uint32_t value = (top * (256 - wy) + bottom * wy + (1u << 15)) >> 16;
                            out[c] = static_cast<uint8_t>((value * alpha + out[c] * (256 - alpha)) >> 8);
                        }
                    });
}

void renderPlaneTransformed(const uint8_t* source, size_t sourceStride, int sourceWidth, int sourceHeight,
                            const CGAffineTransform& transform, uint8_t* canvas, size_t canvasStride, int canvasWidth,
                            int canvasHeight) {
    const CGAffineTransform inv = CGAffineTransformInvert(transform);
    const bool upright = inv.b == 0 && inv.c == 0;
    const bool turned = inv.a == 0 && inv.d == 0;
    if (!upright && !turned) {
        walkTransformed(sourceWidth, sourceHeight, canvasWidth, canvasHeight, transform,
                        [&](int x, int y, int x0, int y0, int x1, int y1, uint32_t wx, uint32_t wy) {
                            const uint8_t* r0 = source + static_cast<size_t>(y0) * sourceStride;
                            const uint8_t* r1 = source + static_cast<size_t>(y1) * sourceStride;
                            uint32_t top = r0[x0] * (256 - wx) + r0[x1] * wx;
                            uint32_t bottom = r1[x0] * (256 - wx) + r1[x1] * wx;
                            canvas[static_cast<size_t>(y) * canvasStride + x] =
                                static_cast<uint8_t>((top * (256 - wy) + bottom * wy + (1u << 15)) >> 16);
                        });
        return;
    }
    // Upright or turned a quarter, with scale and shift: one source coordinate depends on the canvas column only, the
    // other on the row only, so both are worked out once (the same fixed-point values the walk above steps through).
    struct Tap {
        int first = -1; // -1: outside the source
        int second = 0;
        uint32_t weight = 0;
    };
    const int64_t one = 1 << 16;
    const auto tap = [&](int64_t f, int size) {
        Tap t;
        const int64_t max = static_cast<int64_t>(size - 1) * one;
        if (f < -one / 2 || f > max + one / 2) {
            return t;
        }
        int64_t c = std::clamp<int64_t>(f, 0, max);
        t.first = static_cast<int>(c >> 16);
        t.second = std::min(t.first + 1, size - 1);
        t.weight = static_cast<uint32_t>((c & 0xffff) >> 8);
        return t;
    };
    // Along a row the walk steps one source coordinate (x when upright, y when turned); the other is the row's.
    const int stepSize = upright ? sourceWidth : sourceHeight;
    const int rowSize = upright ? sourceHeight : sourceWidth;
    const auto step = static_cast<int64_t>(std::llround((upright ? inv.a : inv.b) * one));
    const auto start =
        static_cast<int64_t>(std::llround(((upright ? inv.a : inv.b) * 0.5 + (upright ? inv.tx : inv.ty) - 0.5) * one));
    std::vector<Tap> columns(static_cast<size_t>(std::max(canvasWidth, 0)));
    for (int x = 0; x < canvasWidth; ++x) {
        columns[static_cast<size_t>(x)] = tap(start + step * x, stepSize);
    }
    for (int y = 0; y < canvasHeight; ++y) {
        const double py = y + 0.5;
        const Tap row = tap(
            static_cast<int64_t>(std::llround((upright ? inv.d * py + inv.ty - 0.5 : inv.c * py + inv.tx - 0.5) * one)),
            rowSize);
        if (row.first < 0) {
            continue;
        }
        uint8_t* out = canvas + static_cast<size_t>(y) * canvasStride;
        if (upright) {
            const uint8_t* r0 = source + static_cast<size_t>(row.first) * sourceStride;
            const uint8_t* r1 = source + static_cast<size_t>(row.second) * sourceStride;
            const uint32_t wy = row.weight;
            for (int x = 0; x < canvasWidth; ++x) {
                const Tap& c = columns[static_cast<size_t>(x)];
                if (c.first < 0) {
                    continue;
                }
                uint32_t top = r0[c.first] * (256 - c.weight) + r0[c.second] * c.weight;
                uint32_t bottom = r1[c.first] * (256 - c.weight) + r1[c.second] * c.weight;
                out[x] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + (1u << 15)) >> 16);
            }
        } else {
            const int x0 = row.first, x1 = row.second;
            const uint32_t wx = row.weight;
            for (int x = 0; x < canvasWidth; ++x) {
                const Tap& c = columns[static_cast<size_t>(x)];
                if (c.first < 0) {
                    continue;
                }
                const uint8_t* r0 = source + static_cast<size_t>(c.first) * sourceStride;
                const uint8_t* r1 = source + static_cast<size_t>(c.second) * sourceStride;
                uint32_t top = r0[x0] * (256 - wx) + r0[x1] * wx;
                uint32_t bottom = r1[x0] * (256 - wx) + r1[x1] * wx;
                out[x] = static_cast<uint8_t>((top * (256 - c.weight) + bottom * c.weight + (1u << 15)) >> 16);
            }
        }
    }
}

} // namespace pf
