/*
 * Writes a message with its source position to the kit's logger, and returns early outside debug
 * mode.
 */
#include "sdk/social/core/VDSocialLog.h"

#include "platform/foundation/Logger.h"
#include "sdk/cloud/core/CommonUtilitits.h"

#include <cstring>

namespace vdsocial {

void log(const char* file, int line, const std::string& message) {
    if (!CommonUtilitits::isDebugMode()) {
        return;
    }
    pf::Logger::setEnabled(kLogName, true);
    // Keeps the part after the last slash: "a/b/Unit.cpp" becomes "Unit.cpp".
    const char* slash = std::strrchr(file, '/');
    std::string unit = slash ? slash + 1 : file;
    pf::Logger::log(kLogName, "<" + unit + ":(" + std::to_string(line) + ")> " + message);
}

} // namespace vdsocial
