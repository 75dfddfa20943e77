/*
 * Installs a logger sink that appends to a list under a mutex; readers get copies.
 */
#include "platform/testing/LogCapture.h"

#include "platform/foundation/Logger.h"

namespace pf {

LogCapture::LogCapture() {
    Logger::setSink([this](const std::string& name, const std::string& line) {
        std::lock_guard lock(mMutex);
        mLines.push_back(name + ": " + line);
    });
}

LogCapture::~LogCapture() {
    // The sink captures this object's address, so it must be replaced before the members are
    // destroyed.
    Logger::setSink({});
    Logger::reset();
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mMutex);
    return mLines;
}

std::string LogCapture::all() const {
    std::string text;
    for (const auto& line : lines())
        text += line + "\n";
    return text;
}

} // namespace pf
