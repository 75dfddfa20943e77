#pragma once

// What the demo's fuzz targets share: the seed they start from, and how a broken property ends the run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/foundation/FileUtil.h"

namespace demo_fuzzing {

// The media server's address the targets' states are written on.
inline constexpr const char* kMedia = "http://127.0.0.1:9";

// The demo's seed (KM_DEMO_SEED), its media placeholder pointed at kMedia.
inline std::string seedText() {
    std::string seed = pf::FileUtil::readFile(KM_DEMO_SEED).value_or("");
    for (auto at = seed.find("${MEDIA}"); at != std::string::npos; at = seed.find("${MEDIA}", at)) {
        seed.replace(at, 8, kMedia);
    }
    return seed;
}

// Ends the run on a broken property, naming the target, what broke and (the start of) what showed it.
[[noreturn]] inline void fail(const char* target, const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n%s\n", target, what, detail.substr(0, 4000).c_str());
    std::abort();
}

} // namespace demo_fuzzing
