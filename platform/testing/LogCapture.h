#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace pf {

// Collects the log lines written while it lives ("name: line"), from any thread; resets the logger after.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Every line, each ended by a line break.
    std::string all() const;

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

} // namespace pf
