/*
 * Hands its base class a fragment shader that picks between two blends per colour channel.
 */
#include "media/gl/GLXImageOverlayBlendFilter.h"

namespace {

// With opaque inputs rest is 0: c1 0.25 and c2 0.8 take dark, 0.4; c1 0.75 takes light, 0.9. Both
// give c2 at c1 0.5, so there is no jump.
const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;

uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;

void main()
{
    mediump vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    mediump vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    mediump vec3 rest = c2.rgb * (1.0 - c1.a) + c1.rgb * (1.0 - c2.a);
    mediump vec3 dark = 2.0 * c2.rgb * c1.rgb + rest;
    mediump vec3 light = c2.a * c1.a - 2.0 * (c1.a - c1.rgb) * (c2.a - c2.rgb) + rest;
    mediump vec3 result = mix(light, dark, vec3(lessThan(2.0 * c1.rgb, vec3(c1.a))));
    gl_FragColor = vec4(result, 1.0);
}
)";

} // namespace

GLXImageOverlayBlendFilter::GLXImageOverlayBlendFilter() : GLXImageTwoInputFilter(kFragmentShader) {}
