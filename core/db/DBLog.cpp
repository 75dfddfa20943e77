/*
 * Formats a printf-style message straight to stderr and adds the newline itself, so callers pass
 * none.
 */
#include "core/db/DBLog.h"

#include <cstdarg>
#include <cstdio>

void DBLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}
