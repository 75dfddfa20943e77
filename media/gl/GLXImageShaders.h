#pragma once

#include "platform/gl/GLES2.h"

// The graph's built-in shader texts and the quad every filter draws.

// One input: attributes position and inputTextureCoordinate, varying textureCoordinate.
extern const char* const kGLXImageVertexShaderString;
// The input texture (inputImageTexture) as it is.
extern const char* const kGLXImagePassthroughFragmentShaderString;
// Two inputs: a second attribute inputTextureCoordinate2 and varying textureCoordinate2.
extern const char* const kGLXImageTwoInputTextureVertexShaderString;

// The whole target as a four-vertex triangle strip, and its texture coordinates (texture row 0 at the bottom of
// the target, as the graph stores frames), two floats a vertex.
extern const GLfloat kGLXImageQuadPositions[8];
extern const GLfloat kGLXImageQuadTextureCoordinates[8];
