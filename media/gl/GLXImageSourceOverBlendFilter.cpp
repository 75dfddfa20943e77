/*
 * Hands the two-input base a shader that averages both textures; the overlay's alpha does not
 * weigh its colour, so 0.2 and 0.8 give 0.5 whatever the alphas.
 */
#include "media/gl/GLXImageSourceOverBlendFilter.h"

namespace {

const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;

uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;

void main()
{
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate);
    gl_FragColor = mix(c1, c2, 0.5);
}
)";

} // namespace

GLXImageSourceOverBlendFilter::GLXImageSourceOverBlendFilter() : GLXImageTwoInputFilter(kFragmentShader) {}
