/*
 * Keeps the set of enabled names and the current sink as process-wide state under one mutex, and
 * passes a line on only if its name is in the set.
 */
#include "platform/foundation/Logger.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace pf {
namespace {

std::mutex gMutex;
std::set<std::string> gEnabled;
Logger::Sink gSink;

} // namespace

void Logger::setEnabled(const std::string& name, bool enabled) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (enabled)
        gEnabled.insert(name);
    else
        gEnabled.erase(name);
}

bool Logger::isEnabled(const std::string& name) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gEnabled.count(name) != 0;
}

void Logger::log(const std::string& name, const std::string& line) {
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gEnabled.count(name)) return;
        // Copied so the call runs outside the lock; a sink that calls Logger again would otherwise
        // deadlock.
        sink = gSink;
    }
    if (sink) {
        sink(name, line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void Logger::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSink = std::move(sink);
}

// The installed sink stays.
void Logger::reset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gEnabled.clear();
}

} // namespace pf
