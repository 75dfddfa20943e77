#pragma once

// Writes one line of the database layer's diagnostics to the standard error stream.
void DBLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
