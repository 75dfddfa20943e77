#pragma once

// Ways to crash, built without sanitizers so the fault itself reaches the process.
namespace telvan_crash {
void nullDereference();
void callAbort();
void divideByZero();
void busError(const char* path);
void trap();
void throwUncaught();
void throwUncaughtPlatformException();
} // namespace telvan_crash
