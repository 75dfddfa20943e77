/*
 * Replaces the base's alpha by the matte's: opaque white gives 1, opaque pure red about 0.33,
 * black 0. The colour is not multiplied by the new alpha.
 */
#include "media/gl/GLXImageMaskFilter.h"

namespace {

const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;

uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;

void main()
{
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = vec4(c1.rgb, (c2.r + c2.g + c2.b) * 0.33333334 * c2.a);
}
)";

} // namespace

GLXImageMaskFilter::GLXImageMaskFilter() : GLXImageTwoInputFilter(kFragmentShader) {}
