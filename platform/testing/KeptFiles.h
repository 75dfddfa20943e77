#pragma once

#include <cstdlib>
#include <string>

#include "platform/foundation/FileUtil.h"

namespace pf {

// The folder a failed test keeps the pictures and logs that show what it saw in, for a person to read once the run is
// over: KM_TEST_KEEP, which CTest's registration sets to the build folder's Testing/kept (the run's temporary folder,
// which the test scripts remove at their end, holds nothing kept), made when missing; TMPDIR (or /tmp) without it.
inline std::string keptFilesFolder() {
    const char* keep = std::getenv("KM_TEST_KEEP");
    if (keep && *keep && FileUtil::createDirectories(keep)) {
        return keep;
    }
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

} // namespace pf
