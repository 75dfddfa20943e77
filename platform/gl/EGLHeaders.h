#pragma once

// EGL without the X11 types: the display is surfaceless.
#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
