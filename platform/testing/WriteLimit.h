#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace pf {

// Stops a writer in the middle of a write whatever the machine's speed: a process that called `endInAWriteOnLimit`
// ends by SIGXFSZ (leaving no core) in its first write past the bound that `limitWrites` gives it, by itself (pid 0)
// or from its parent, before any further byte of that file is written.
inline void endInAWriteOnLimit() {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

// False when the bound could not be given; another process then ends at once, so that a wait for it never hangs.
inline bool limitWrites(pid_t pid, rlim_t bytes) {
    const rlimit bound{bytes, bytes};
    if (::prlimit(pid, RLIMIT_FSIZE, &bound, nullptr) == 0) return true;
    if (pid != 0) ::kill(pid, SIGKILL);
    return false;
}

// Whether a process waited for ended in a write, past its bound.
inline bool endedInAWrite(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ; }

} // namespace pf
