/*
 * Gates each line on debug mode and switches the logger on just before writing, so no separate
 * setup call is needed.
 */
#include "sdk/cloud/core/NimbraLog.h"

#include "platform/foundation/Logger.h"
#include "sdk/cloud/core/CommonUtilitits.h"

#include <cstring>

namespace nimbra {

namespace {
bool enableIfDebug() {
    if (!CommonUtilitits::isDebugMode()) {
        return false;
    }
    pf::Logger::setEnabled(kLogName, true);
    return true;
}
} // namespace

void log(const char* file, int line, const std::string& message) {
    if (!enableIfDebug()) {
        return;
    }
    const char* slash = std::strrchr(file, '/');
    std::string unit = slash ? slash + 1 : file;
    pf::Logger::log(kLogName, "<" + unit + ":(" + std::to_string(line) + ")> " + message);
}

void logPlain(const std::string& message) {
    if (enableIfDebug()) {
        pf::Logger::log(kLogName, message);
    }
}

std::string redacted(const std::string& secret) {
    std::string text = "<";
    text += std::to_string(secret.size());
    text += " bytes>";
    return text;
}

} // namespace nimbra
