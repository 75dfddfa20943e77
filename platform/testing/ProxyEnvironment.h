#pragma once

#include <cstdlib>

namespace pf {

// Takes the proxy settings out of the environment, so loopback traffic of tests and benchmarks goes straight to
// its server whatever the machine's settings.
inline void unsetProxyEnvironment() {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "auto_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "ALL_PROXY", "AUTO_PROXY"})
        ::unsetenv(name);
}

} // namespace pf
