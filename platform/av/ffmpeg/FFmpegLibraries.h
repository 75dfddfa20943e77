#pragma once

#include <string>

namespace pf {

// FFmpeg's libraries (libavformat, libavcodec, libavutil, libswscale, libswresample) are loaded on first use, not
// at program start: they bring about a hundred shared libraries of codecs, protocols and hardware interfaces, whose
// loading and relocation cost a program a large share of its start-up, while most starts never touch a movie
// (a program that never uses media never loads them). The first call of any FFmpeg function, from any thread,
// loads them all and binds every function this backend calls; later calls go straight to FFmpeg. Log output is
// turned off once loaded.
//
// Loads them now, if not yet done; answers whether they are loaded, with the loader's reason when not. A call of an
// FFmpeg function when they cannot be loaded ends the program with that reason on the standard error.
bool loadFFmpegLibraries(std::string* error = nullptr);

// Starts loading them on a thread of its own and returns at once: a program that will soon use media (the app's
// first screen opens a sound file) spends its own start-up meanwhile, and a first call waits only for what is left.
// Call it once the environment is set (the libraries read it as they load).
void preloadFFmpegLibraries();

} // namespace pf
