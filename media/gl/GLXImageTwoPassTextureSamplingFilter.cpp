/*
 * Turns a spacing counted in texels into the texture-coordinate offsets of two one-directional
 * sampling passes. A change of spacing or size recomputes the four stored offsets without touching
 * GL; they reach the programs only when the base's render asks for the uniforms of a pass. The
 * uniform locations therefore have to be found after both programs are linked and before the first
 * render.
 */
#include "media/gl/GLXImageTwoPassTextureSamplingFilter.h"

#include "media/gl/GLShaderProgram.h"

bool GLXImageTwoPassTextureSamplingFilter::createShaderProgram() {
    if (mShaderProgram && mShaderProgram2) {
        return true;
    }
    if (!GLXImageTwoPassFilter::createShaderProgram()) {
        return false;
    }
    locateOffsetUniforms();
    setVerticalTexelSpacing(1.0f);
    setHorizontalTexelSpacing(1.0f);
    return true;
}

void GLXImageTwoPassTextureSamplingFilter::locateOffsetUniforms() {
    if (mShaderProgram) {
        mVerticalPassTexelWidthOffsetUniform = mShaderProgram->locationForUniform("texelWidthOffset");
        mVerticalPassTexelHeightOffsetUniform = mShaderProgram->locationForUniform("texelHeightOffset");
    }
    if (mShaderProgram2) {
        mHorizontalPassTexelWidthOffsetUniform = mShaderProgram2->locationForUniform("texelWidthOffset");
        mHorizontalPassTexelHeightOffsetUniform = mShaderProgram2->locationForUniform("texelHeightOffset");
    }
}

void GLXImageTwoPassTextureSamplingFilter::setupFilterForSize(pf::CGSize size) {
    // Without a size (no context yet) the offsets stay 0 until the node is prepared.
    mVerticalPassTexelWidthOffset = 0;
    // Texture coordinates run from 0 to 1, so one texel is 1 / size: spacing 1 on a 480 x 640
    // image gives 1 / 640 = 0.0015625 down and 1 / 480, about 0.00208, across. The test keeps a
    // zero size from dividing.
    mVerticalPassTexelHeightOffset = size.height > 0 ? mVerticalTexelSpacing / size.height : 0;
    mHorizontalPassTexelWidthOffset = size.width > 0 ? mHorizontalTexelSpacing / size.width : 0;
    mHorizontalPassTexelHeightOffset = 0;
}

void GLXImageTwoPassTextureSamplingFilter::setVerticalTexelSpacing(float spacing) {
    mVerticalTexelSpacing = spacing;
    setupFilterForSize(contextSize());
}

void GLXImageTwoPassTextureSamplingFilter::setHorizontalTexelSpacing(float spacing) {
    mHorizontalTexelSpacing = spacing;
    setupFilterForSize(contextSize());
}

void GLXImageTwoPassTextureSamplingFilter::setUniformsForProgramAtIndex(unsigned index) {
    // The base call comes first because glUniform1f writes to the program in use, which must by
    // then be the one for this pass.
    GLXImageTwoPassFilter::setUniformsForProgramAtIndex(index);
    if (index == 0) {
        glUniform1f(mVerticalPassTexelWidthOffsetUniform, mVerticalPassTexelWidthOffset);
        glUniform1f(mVerticalPassTexelHeightOffsetUniform, mVerticalPassTexelHeightOffset);
    } else {
        glUniform1f(mHorizontalPassTexelWidthOffsetUniform, mHorizontalPassTexelWidthOffset);
        glUniform1f(mHorizontalPassTexelHeightOffsetUniform, mHorizontalPassTexelHeightOffset);
    }
}
