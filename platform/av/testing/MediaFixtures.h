#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/av/core/CMTime.h"

// Media made for tests: camera clips through our writer, and files the ffmpeg tool encodes from the same synthetic
// pictures and tone.
namespace pf {

class Dictionary;

class MediaFixtures {
public:
    struct Clip {
        int frames = 60;
        double tone = 1000;
        uint8_t grey = 96;
        int firstNumber = 0;
        bool audio = true;
        CMTime base = kCMTimeZero; // the host-clock time of frame 0
        bool realTime = false;
    };

    // The clip writer's output settings: H.264 Baseline 4.1 at 8,388,608 bit/s, key frames at most 30 apart,
    // aspect fill to width × height; AAC mono 44,100 Hz at 131,072 bit/s.
    static std::shared_ptr<Dictionary> cameraVideoSettings(int width = 480, int height = 480);
    static std::shared_ptr<Dictionary> cameraAudioSettings(double sampleRate = 44100);

    // Writes portrait camera frames (frame codes firstNumber..) at 30 fps and the microphone's tone, in time order,
    // through an asset writer with the settings above. True when the writer completed.
    static bool writeCameraClip(const std::string& path, const Clip& clip);

    // Encodes `frames` synthetic pictures (width × height, frame codes from 0) and the tone with the ffmpeg tool:
    // `videoArguments` go before the output name (codec, tags, metadata). True when the tool succeeded.
    static bool encodeWithTool(const std::string& path, int frames, int width, int height, double tone,
                               const std::string& videoArguments);
};

} // namespace pf
