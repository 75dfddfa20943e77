#pragma once
#include <cstdint>

#include "platform/av/core/CVPixelBuffer.h"

// The simulated camera's picture, made of flat 16-pixel blocks that survive H.264 within a few levels:
//   portrait 480 × 640: magenta rows 0-79 and cyan rows 560-639 (an aspect-fill crop to a square removes them),
//   green bands at rows 80-95 and 544-559 (an off crop cuts them), a grey background (96 back camera, 160 front),
//   a yellow orientation square at the top left of the square part, and the frame number in 16 blocks of
//   white/black between a white and a black guard block (a mirrored picture reads the guards reversed).
namespace pf {

class FrameCode {
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 640;
    static constexpr int kSquareTop = 80; // first row of the centred square
    static constexpr uint8_t kBackGrey = 96;
    static constexpr uint8_t kFrontGrey = 160;

    struct Reading {
        int number = -1; // -1 when no code was found
        bool mirrored = false;
        bool cropOk = false; // a square picture with both green bands and no magenta or cyan
    };

    // Draws frame `number` into a 480 × 640 BGRA buffer (any other size is scaled proportionally).
    static void draw(CVPixelBuffer& buffer, int number, uint8_t grey = kBackGrey, bool mirrored = false);
    // Reads a portrait frame or its centred square (any scale; turned pictures are not read).
    static Reading read(const CVPixelBuffer& buffer);

    struct Colour {
        uint8_t b, g, r;
    };
    static constexpr Colour kMagenta{255, 0, 255};
    static constexpr Colour kCyan{255, 255, 0};
    static constexpr Colour kGreen{0, 255, 0};
    static constexpr Colour kYellow{0, 255, 255};
    static constexpr Colour kWhite{235, 235, 235};
    static constexpr Colour kBlack{16, 16, 16};
    // Square rows of the bands and the code (relative to the square's top).
    static constexpr int kTopBandRow = 0;
    static constexpr int kBottomBandRow = 464;
    static constexpr int kCodeRow = 224;
    static constexpr int kCodeColumn = 96;
    static constexpr int kOrientationRow = 48;
    static constexpr int kOrientationColumn = 48;
};

} // namespace pf
