/*
 * Runs the ffprobe and ffmpeg command lines through the shell and turns their output into maps,
 * frame numbers and samples. probe(), keyFrames() and decodeAudio() read a pipe through capture(),
 * while run() and ffmpeg() look at the exit status alone. Paths pass through quote() before they
 * join a command.
 */
#include "platform/av/testing/FFprobe.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pf {
namespace {

std::optional<std::string> capture(const std::string& commandLine) {
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string out;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, n);
    }
    // The pipe is read to its end first, so the child can't block on a full pipe. A failing exit
    // status discards whatever was read.
    int rc = pclose(pipe);
    if (rc != 0) {
        return std::nullopt;
    }
    return out;
}

} // namespace

std::string FFprobe::quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // A single quote can't be escaped inside single quotes, so the string is closed, an
            // escaped quote added and the string reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::optional<std::map<std::string, std::string>> FFprobe::probe(const std::string& path) {
    auto text = capture("ffprobe -v error -of flat=s=. -show_streams -show_format " + quote(path) + " 2>/dev/null");
    if (!text) {
        return std::nullopt;
    }
    std::map<std::string, std::string> out;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        out[line.substr(0, eq)] = value;
    }
    return out;
}

std::vector<int> FFprobe::keyFrames(const std::string& path, int* frameCount) {
    auto text = capture("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 " + quote(path) +
                        " 2>/dev/null");
    std::vector<int> keys;
    int index = 0;
    if (text) {
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty()) {
                continue;
            }
            // Each packet prints one line of flags, with K for a key frame: K__, ___, ___, K__
            // gives keys 0 and 3 and a count of 4. A failed command gives no keys and a count of
            // 0.
            if (line.find('K') != std::string::npos) {
                keys.push_back(index);
            }
            ++index;
        }
    }
    if (frameCount != nullptr) {
        *frameCount = index;
    }
    return keys;
}

bool FFprobe::run(const std::string& commandLine) {
    return std::system((commandLine + " >/dev/null 2>&1").c_str()) == 0;
}

bool FFprobe::ffmpeg(const std::string& arguments) {
    // The arguments reach the shell as they stand, so paths in them need quote() first.
    return run("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments);
}

std::vector<float> FFprobe::decodeAudio(const std::string& path) {
    auto text = capture("ffmpeg -nostdin -v error -i " + quote(path) + " -map 0:a:0 -ac 1 -f f32le - 2>/dev/null");
    std::vector<float> samples;
    if (text) {
        // Four bytes make one sample; an incomplete one at the end is dropped. Copying bytes
        // avoids reading floats from a string that may not be aligned for them.
        samples.resize(text->size() / sizeof(float));
        std::copy(text->data(), text->data() + samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
    }
    return samples;
}

} // namespace pf
