// What a library the process tests preload into demo_server (LD_PRELOAD) needs to stand in for calls of the C
// library: the C library's own function, and a setting read from the environment once at load (before the program's
// threads run). Built without the sanitizers, as the libraries are.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace preloading {

// The function of that name that the library stands in for (the next one after it: the C library's).
template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The environment's value of `name` copied into `value` (cut to its size); false, `value` left alone, where unset.
template <std::size_t size>
bool setting(const char* name, char (&value)[size]) {
    const char* set = std::getenv(name);
    if (!set) {
        return false;
    }
    std::strncpy(value, set, size - 1);
    return true;
}

} // namespace preloading
