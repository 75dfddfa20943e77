/*
 * Turns a frame grey in one fragment shader; the three weights sum to 1, so white stays white and
 * pure green becomes a grey of 0.7154.
 */
#include "media/gl/GLXImageGrayscaleFilter.h"

namespace {

const char* const kFragmentShader = R"(precision highp float;

varying highp vec2 textureCoordinate;

uniform sampler2D inputImageTexture;

const highp vec3 luminanceWeighting = vec3(0.2125, 0.7154, 0.0721);

void main()
{
    lowp vec4 c = texture2D(inputImageTexture, textureCoordinate);
    float luminance = dot(c.rgb, luminanceWeighting);
    gl_FragColor = vec4(vec3(luminance), c.a);
}
)";

} // namespace

GLXImageGrayscaleFilter::GLXImageGrayscaleFilter() : GLXImageFilter(kFragmentShader) {}
