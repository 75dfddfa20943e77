/*
 * Blends each pixel with its own grey value in a fragment shader, the amount being sent as a
 * uniform.
 */
#include "media/gl/GLXImageSaturationFilter.h"

#include "media/gl/GLShaderProgram.h"

namespace {

// mix gives luminance * (1 - saturation) + colour * saturation: pure red has luminance 0.2125, so
// at 0.5 it becomes (0.60625, 0.10625, 0.10625).
const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;

uniform sampler2D inputImageTexture;
uniform lowp float saturation;

const mediump vec3 luminanceWeighting = vec3(0.2125, 0.7154, 0.0721);

void main()
{
    lowp vec4 c = texture2D(inputImageTexture, textureCoordinate);
    lowp float luminance = dot(c.rgb, luminanceWeighting);
    gl_FragColor = vec4(mix(vec3(luminance), c.rgb, saturation), c.a);
}
)";

} // namespace

GLXImageSaturationFilter::GLXImageSaturationFilter() : GLXImageFilter(kFragmentShader) {}

bool GLXImageSaturationFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageFilter::createShaderProgram()) {
        return false;
    }
    mSaturationUniform = mShaderProgram->locationForUniform("saturation");
    return true;
}

// The value is sent at each call, so a new saturation needs no new program.
void GLXImageSaturationFilter::setUniformsForProgramAtIndex(unsigned index) {
    GLXImageFilter::setUniformsForProgramAtIndex(index);
    glUniform1f(mSaturationUniform, mSaturation);
}
