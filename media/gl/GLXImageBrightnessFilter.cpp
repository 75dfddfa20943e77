/*
 * Draws the input with one constant added to red, green and blue: a brightness of 0.25 turns a
 * channel of 0.5 into 0.75.
 */
#include "media/gl/GLXImageBrightnessFilter.h"

#include "media/gl/GLShaderProgram.h"

namespace {

const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;

uniform sampler2D inputImageTexture;
uniform lowp float brightness;

void main()
{
    lowp vec4 c = texture2D(inputImageTexture, textureCoordinate);
    gl_FragColor = vec4(c.rgb + vec3(brightness), c.a);
}
)";

} // namespace

GLXImageBrightnessFilter::GLXImageBrightnessFilter() : GLXImageFilter(kFragmentShader) {}

bool GLXImageBrightnessFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageFilter::createShaderProgram()) {
        return false;
    }
    // The location belongs to the linked program, so it is looked up once the base class has one;
    // setUniformsForProgramAtIndex() then only uploads the stored value.
    mBrightnessUniform = mShaderProgram->locationForUniform("brightness");
    return true;
}

void GLXImageBrightnessFilter::setUniformsForProgramAtIndex(unsigned index) {
    GLXImageFilter::setUniformsForProgramAtIndex(index);
    glUniform1f(mBrightnessUniform, mBrightness);
}
