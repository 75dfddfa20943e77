#pragma once

// OpenGL ES 2 with the BGRA extensions under their short names, so texture uploads and readbacks in BGRA order are
// written as on the device.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#ifndef GL_BGRA
#define GL_BGRA GL_BGRA_EXT
#endif
