/*
 * Passes each pixel, alpha included, through a 4 x 4 matrix and blends the result with the
 * untouched pixel. The matrix is kept by rows and flattened into GL's layout at each draw.
 */
#include "media/gl/GLXImageColorMatrixFilter.h"

#include "media/gl/GLShaderProgram.h"

namespace {

// With intensity 0.5, a channel of 0.4 that the matrix turns into 0.8 comes out as 0.6; at 0 the
// matrix has no effect.
const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;

uniform sampler2D inputImageTexture;

uniform lowp mat4 colorMatrix;
uniform lowp float intensity;

void main()
{
    lowp vec4 c = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 transformed = c * colorMatrix;
    gl_FragColor = intensity * transformed + (1.0 - intensity) * c;
}
)";

} // namespace

GLXImageColorMatrixFilter::GLXImageColorMatrixFilter() : GLXImageFilter(kFragmentShader) {
    mColorMatrix = identityMatrix();
}

mat4x4 GLXImageColorMatrixFilter::identityMatrix() {
    return mat4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

bool GLXImageColorMatrixFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageFilter::createShaderProgram()) {
        return false;
    }
    mColorMatrixUniform = mShaderProgram->locationForUniform("colorMatrix");
    mIntensityUniform = mShaderProgram->locationForUniform("intensity");
    return true;
}

void GLXImageColorMatrixFilter::setUniformsForProgramAtIndex(unsigned index) {
    GLXImageFilter::setUniformsForProgramAtIndex(index);
    // The rows go in as GL's columns: the shader's row vector times the matrix then dots the colour with each row.
    GLfloat values[16];
    // Row 1, for example, fills values[4] to values[7], which GL reads as its second column.
    for (int row = 0; row < 4; ++row) {
        const vec4& v = mColorMatrix.v[row];
        values[row * 4] = v.r;
        values[row * 4 + 1] = v.g;
        values[row * 4 + 2] = v.b;
        values[row * 4 + 3] = v.a;
    }
    // OpenGL ES 2 accepts only GL_FALSE for the transpose argument, so the layout has to be right
    // already.
    glUniformMatrix4fv(mColorMatrixUniform, 1, GL_FALSE, values);
    glUniform1f(mIntensityUniform, mIntensity);
}
