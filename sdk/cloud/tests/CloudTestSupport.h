#pragma once

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace cloudtest {

// Sets an Info key for the test's lifetime (through the environment the bundle reads).
class InfoKey {
public:
    InfoKey(std::string key, const std::string& value) : mName("KM_INFO_" + std::move(key)) {
        setenv(mName.c_str(), value.c_str(), 1);
        pf::Bundle::resetMain();
    }
    ~InfoKey() {
        unsetenv(mName.c_str());
        pf::Bundle::resetMain();
    }

private:
    std::string mName;
};

// Collects the log lines of the test.
class LogCapture {
public:
    LogCapture() {
        pf::Logger::setSink([this](const std::string& name, const std::string& line) {
            std::lock_guard lock(mMutex);
            mLines.push_back(name + ": " + line);
        });
    }
    ~LogCapture() {
        pf::Logger::setSink({});
        pf::Logger::reset();
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mMutex);
        return mLines;
    }
    std::string all() const {
        std::string text;
        for (const auto& line : lines()) {
            text += line + "\n";
        }
        return text;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

} // namespace cloudtest
