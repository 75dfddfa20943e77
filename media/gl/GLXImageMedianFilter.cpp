/*
 * Finds a median without a full sort, by min and max exchanges in a fragment shader. A value with
 * five others at or above it, or at or below it, cannot be the middle of nine, so each round
 * discards one at either end before the next sample takes a free register.
 */
#include "media/gl/GLXImageMedianFilter.h"

namespace {

// The candidates go from six to five, four and three as samples arrive, and three low and three
// high values are dropped in all. The exchanges work per channel, so the resulting colour may mix
// channels of different neighbours.
const char* const kFragmentShader = R"(precision highp float;

varying vec2 textureCoordinate;
varying vec2 leftTextureCoordinate;
varying vec2 rightTextureCoordinate;

varying vec2 topTextureCoordinate;
varying vec2 topLeftTextureCoordinate;
varying vec2 topRightTextureCoordinate;

varying vec2 bottomTextureCoordinate;
varying vec2 bottomLeftTextureCoordinate;
varying vec2 bottomRightTextureCoordinate;

uniform sampler2D inputImageTexture;

// Puts the smaller of a and b (per channel) in a, the larger in b.
void order(inout vec3 a, inout vec3 b)
{
    vec3 low = min(a, b);
    b = max(a, b);
    a = low;
}

// The least of a, b and c into a.
void least(inout vec3 a, inout vec3 b, inout vec3 c)
{
    order(a, b);
    order(a, c);
}

// The greatest of a, b and c into c.
void greatest(inout vec3 a, inout vec3 b, inout vec3 c)
{
    order(b, c);
    order(a, c);
}

void main()
{
    vec3 r0 = texture2D(inputImageTexture, bottomLeftTextureCoordinate).rgb;
    vec3 r1 = texture2D(inputImageTexture, topRightTextureCoordinate).rgb;
    vec3 r2 = texture2D(inputImageTexture, topLeftTextureCoordinate).rgb;
    vec3 r3 = texture2D(inputImageTexture, bottomRightTextureCoordinate).rgb;
    vec3 r4 = texture2D(inputImageTexture, leftTextureCoordinate).rgb;
    vec3 r5 = texture2D(inputImageTexture, rightTextureCoordinate).rgb;

    // Six samples: the least goes to r0 and the greatest to r5; neither can be the median of nine.
    order(r0, r3);
    order(r1, r4);
    order(r2, r5);
    least(r0, r1, r2);
    greatest(r3, r4, r5);

    // Five left and a seventh sample: drop the least (to r1) and the greatest (to r5).
    r5 = texture2D(inputImageTexture, bottomTextureCoordinate).rgb;
    order(r1, r2);
    order(r3, r4);
    least(r1, r3, r5);
    greatest(r2, r4, r5);

    // Four left and an eighth: drop the least (to r2) and the greatest (to r5).
    r5 = texture2D(inputImageTexture, topTextureCoordinate).rgb;
    order(r2, r3);
    order(r4, r5);
    order(r2, r4);
    order(r3, r5);

    // Three left and the ninth: their middle one is the median.
    r5 = texture2D(inputImageTexture, textureCoordinate).rgb;
    greatest(r3, r4, r5);
    order(r3, r4);

    gl_FragColor = vec4(r4, 1.0);
}
)";

} // namespace

// Only a fragment shader is passed on, so the base's vertex shader has to write the nine
// coordinate varyings it reads.
GLXImageMedianFilter::GLXImageMedianFilter() : GLXImage3x3TextureSamplingFilter(kFragmentShader) {
    mHasOverriddenImageSizeFactor = false;
}
