#pragma once

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/LogCapture.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace cloudtest {

using pf::InfoKey;
using pf::LogCapture;

// Runs a python3 script of the tests folder with the bytes on its standard input; its output, or nothing when it
// exits with an error.
inline std::optional<std::string> runPython(const std::string& script, const std::string& input) {
    char path[] = "/tmp/cloud_py_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        return std::nullopt;
    }
    bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(fd);
    std::string command = std::string("python3 ") + KM_SOURCE_DIR + "/sdk/cloud/tests/" + script + " < " + path;
    FILE* pipe = written ? popen(command.c_str(), "r") : nullptr;
    std::string out;
    char buffer[4096];
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    int status = pipe ? pclose(pipe) : -1;
    unlink(path);
    if (status != 0) {
        return std::nullopt;
    }
    return out;
}

// A main bundle of the test's own: an Info.plist and, when given, the bytes of "VUzudConfig.plist".
class TestBundle {
public:
    TestBundle(const pf::TempHome& home, const std::optional<std::string>& config) : mDir(home.file("bundle")) {
        std::filesystem::create_directories(mDir);
        EXPECT_TRUE(pf::PropertyList::writeToFile(pf::dict({{"CFBundleIdentifier", pf::str("com.example.test")}}),
                                                  mDir + "/Info.plist"));
        if (config) {
            std::ofstream(mDir + "/VUzudConfig.plist", std::ios::binary) << *config;
        }
        const char* previous = std::getenv("KM_RESOURCES_DIR");
        mPrevious = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("KM_RESOURCES_DIR", mDir.c_str(), 1);
        pf::Bundle::resetMain();
    }
    ~TestBundle() {
        if (mPrevious) {
            setenv("KM_RESOURCES_DIR", mPrevious->c_str(), 1);
        } else {
            unsetenv("KM_RESOURCES_DIR");
        }
        pf::Bundle::resetMain();
    }

private:
    std::string mDir;
    std::optional<std::string> mPrevious;
};

} // namespace cloudtest
