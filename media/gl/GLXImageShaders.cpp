/*
 * Holds the shader texts and quad arrays that filters share; the varying names must agree between
 * a vertex and a fragment shader for the pair to link.
 */
#include "media/gl/GLXImageShaders.h"

const char* const kGLXImageVertexShaderString = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;

varying vec2 textureCoordinate;

void main()
{
    gl_Position = position;
    textureCoordinate = inputTextureCoordinate.xy;
}
)";

const char* const kGLXImagePassthroughFragmentShaderString = R"(varying highp vec2 textureCoordinate;

uniform sampler2D inputImageTexture;

void main()
{
    gl_FragColor = texture2D(inputImageTexture, textureCoordinate);
}
)";

const char* const kGLXImageTwoInputTextureVertexShaderString = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;
attribute vec4 inputTextureCoordinate2;

varying vec2 textureCoordinate;
varying vec2 textureCoordinate2;

void main()
{
    gl_Position = position;
    textureCoordinate = inputTextureCoordinate.xy;
    textureCoordinate2 = inputTextureCoordinate2.xy;
}
)";

// Bottom left, bottom right, top left, top right: the strip's two triangles share the edge between
// the second and third vertex.
const GLfloat kGLXImageQuadPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat kGLXImageQuadTextureCoordinates[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
