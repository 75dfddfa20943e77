/*
 * Redirects the process-wide home to a fresh temporary directory for the object's lifetime. The
 * previous home is saved before the switch, so nested instances must end in reverse order.
 */
#include "platform/testing/TempHome.h"

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace pf {

TempHome::TempHome() : mPreviousHome(Paths::homeDirectory()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/km-home-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("TempHome: cannot create " + pattern);
    mPath = buffer.data();
    for (const char* sub : {"Library/Caches", "Library/Preferences", "Documents", "tmp"})
        FileUtil::createDirectories(mPath + "/" + sub);
    Paths::setHome(mPath);
    UserDefaults::resetStandard();
}

TempHome::~TempHome() {
    UserDefaults::resetStandard();
    Paths::setHome(mPreviousHome);
    std::string error;
    // A failed removal is only printed, since throwing from a destructor would end the program.
    if (!FileUtil::remove(mPath, &error)) std::fprintf(stderr, "TempHome: %s\n", error.c_str());
}

} // namespace pf
