/*
 * Hands its base class a fragment shader that multiplies two inputs.
 */
#include "media/gl/GLXImageMultiplyBlendFilter.h"

namespace {

// Opaque inputs of 0.5 and 0.4 give 0.2; an overlay of all zeros leaves c1 unchanged.
const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;

uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;

void main()
{
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = c2 * c1 + c2 * (1.0 - c1.a) + c1 * (1.0 - c2.a);
}
)";

} // namespace

GLXImageMultiplyBlendFilter::GLXImageMultiplyBlendFilter() : GLXImageTwoInputFilter(kFragmentShader) {}
