#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The lines a server logs, kept for the test (the server's threads add them).
struct KeptLines {
    std::mutex mutex;
    std::vector<std::string> lines;

    std::function<void(const std::string&)> keep() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        };
    }
    // The lines that hold the text.
    int with(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
    std::string all() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        return text;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }
};
