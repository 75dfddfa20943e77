#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

// The ffmpeg tools as an independent reader and fixture maker for media tests.
namespace pf {

class FFprobe {
public:
    // Every stream and format entry as "streams.stream.<i>.<key>" / "format.<key>" → value (quotes removed).
    static std::optional<std::map<std::string, std::string>> probe(const std::string& path);
    // Frame numbers (in decode order) of the video stream's key frames, and its frame count.
    static std::vector<int> keyFrames(const std::string& path, int* frameCount = nullptr);
    // Runs a command line; true when it exits with 0. Output is discarded.
    static bool run(const std::string& commandLine);
    // Runs `ffmpeg -hide_banner -loglevel error -y <arguments>`.
    static bool ffmpeg(const std::string& arguments);
    // Decodes a file's first audio stream to mono float samples at its own rate.
    static std::vector<float> decodeAudio(const std::string& path);
    // The shell-quoted form of a path.
    static std::string quote(const std::string& text);
};

} // namespace pf
