#pragma once
#include <vector>

#include "platform/av/core/AVAssetReader.h"
#include "platform/av/core/CMTimeRange.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/ui/graphics/CGImage.h"

// Reading back what a test wrote: every frame's frame code and every audio sample of a file, and pixels of a frame.
namespace pf {

// Decoded content of a file: frames (as frame codes) and mono float audio.
struct Decoded {
    std::vector<int> codes;
    std::vector<bool> cropOk;
    std::vector<bool> mirrored;
    std::vector<CMTime> times;
    std::vector<CVPixelBufferRef> frames;
    std::vector<float> audio;
    CMTime firstAudioTime = kCMTimeInvalid;
    AVAssetReaderStatus status = AVAssetReaderStatus::Unknown;
};
// Reads the first video and the first audio track of a file through the backend in force.
Decoded decodeAll(const std::string& path, CMTimeRange range = CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity),
                  bool keepFrames = false);

// The colour (B, G, R) at a pixel.
struct Pixel {
    int b, g, r;
};
Pixel pixelAt(const CVPixelBuffer& buffer, int x, int y);

// The frame code a picture carries (a frame grabbed from a movie as a picture); -1 when none is found.
int frameCodeOf(const CGImage& picture);

} // namespace pf
