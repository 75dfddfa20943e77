/*
 * Supplies the two-input filter with a fragment shader that adds two pictures, limiting the sum
 * according to their alphas.
 */
#include "media/gl/GLXImageAddBlendFilter.h"

namespace {

// With both alphas 1, channels 0.7 and 0.5 reach the limit and give 1.0, while 0.3 and 0.4 simply
// give 0.7. The two formulas agree exactly at the threshold, so no step shows.
const char* const kFragmentShader = R"(precision mediump float;

varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;

uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;

mediump float addChannel(mediump float base, mediump float baseAlpha, mediump float over, mediump float overAlpha)
{
    if (over * baseAlpha + base * overAlpha >= overAlpha * baseAlpha) {
        return overAlpha * baseAlpha + over * (1.0 - baseAlpha) + base * (1.0 - overAlpha);
    }
    return over + base;
}

void main()
{
    mediump vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    mediump vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = vec4(addChannel(c1.r, c1.a, c2.r, c2.a), addChannel(c1.g, c1.a, c2.g, c2.a),
                        addChannel(c1.b, c1.a, c2.b, c2.a), c2.a + c1.a - c2.a * c1.a);
}
)";

} // namespace

GLXImageAddBlendFilter::GLXImageAddBlendFilter() : GLXImageTwoInputFilter(kFragmentShader) {}
