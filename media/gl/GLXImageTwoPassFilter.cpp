/*
 * Draws one input image through two shader programs in turn, with a framebuffer fetched from the
 * context between them. createShaderProgram readies both programs; renderToTexture then draws the
 * input into the auxiliary framebuffer, lets the input go, and draws the auxiliary texture into a
 * newly fetched output framebuffer. setUniformsForProgramAtIndex runs before either draw, which
 * gives subclasses a place to add uniforms of their own. GL calls act on the current context, so
 * building and rendering both need the graph's context to be current.
 */
#include "media/gl/GLXImageTwoPassFilter.h"

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageShaders.h"

GLXImageTwoPassFilter::GLXImageTwoPassFilter(std::string firstStageVertexShaderString,
                                             std::string firstStageFragmentShaderString,
                                             std::string secondStageVertexShaderString,
                                             std::string secondStageFragmentShaderString)
    : GLXImageFilter(std::move(firstStageVertexShaderString), std::move(firstStageFragmentShaderString)),
      mVertexShaderString2(std::move(secondStageVertexShaderString)),
      mFragmentShaderString2(std::move(secondStageFragmentShaderString)) {}

GLXImageTwoPassFilter::GLXImageTwoPassFilter(std::string firstStageFragmentShaderString,
                                             std::string secondStageFragmentShaderString)
    : GLXImageTwoPassFilter(kGLXImageVertexShaderString, std::move(firstStageFragmentShaderString),
                            kGLXImageVertexShaderString, std::move(secondStageFragmentShaderString)) {}

bool GLXImageTwoPassFilter::createShaderProgram() {
    // Both programs must exist for the build to be skipped; a first program alone still leads on
    // to the second.
    if (mShaderProgram && mShaderProgram2) {
        return true;
    }
    if (!GLXImageFilter::createShaderProgram()) {
        return false;
    }
    return createSecondShaderProgram();
}

bool GLXImageTwoPassFilter::createSecondShaderProgram() {
    mShaderProgram2 = GLShaderProgram::create(mVertexShaderString2, mFragmentShaderString2);
    // Attribute slots take effect at linking, so they are added before link(), and the locations
    // are read only after it has succeeded.
    initializeSecondaryAttributes();
    if (!mShaderProgram2->link()) {
        return false;
    }
    mPositionAttribute2 = GLint(mShaderProgram2->locationForAttribute("position"));
    mTextureCoordinateAttribute2 = GLint(mShaderProgram2->locationForAttribute("inputTextureCoordinate"));
    mInputTextureUniform2 = mShaderProgram2->locationForUniform("inputImageTexture");
    // For a program without this sampler GL reports -1, a location that glUniform calls ignore.
    mInputTextureUniform2_2 = mShaderProgram2->locationForUniform("inputImageTexture2");
    mShaderProgram2->use();
    glEnableVertexAttribArray(GLuint(mPositionAttribute2));
    glEnableVertexAttribArray(GLuint(mTextureCoordinateAttribute2));
    return true;
}

void GLXImageTwoPassFilter::initializeSecondaryAttributes() {
    mShaderProgram2->addAttribute("position");
    mShaderProgram2->addAttribute("inputTextureCoordinate");
}

void GLXImageTwoPassFilter::setUniformsForProgramAtIndex(unsigned index) {
    const auto& program = index == 0 ? mShaderProgram : mShaderProgram2;
    if (program) {
        program->restoreUniformValues();
    }
}

void GLXImageTwoPassFilter::renderToTexture() {
    auto context = mContext.lock();
    if (!context) {
        return;
    }
    bool drawable =
        mShaderProgram && mShaderProgram->initialized() && mShaderProgram2 && mShaderProgram2->initialized();

    // First pass: the input into the auxiliary target.
    if (mAuxiliaryFramebuffer) {
        mAuxiliaryFramebuffer->unlock();
    }
    mAuxiliaryFramebuffer = context->fetchFramebufferWithOption(2);
    mAuxiliaryFramebuffer->activate();
    // The glUniform1i below writes to the program in use, so this call has to come first and leave
    // the first pass's program current.
    setUniformsForProgramAtIndex(0);
    glClearColor(mBackgroundColor.r, mBackgroundColor.g, mBackgroundColor.b, mBackgroundColor.a);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without two ready programs both draws are skipped, yet both targets are still fetched and
    // cleared, so the node leaves an output of plain opaque black.
    if (drawable) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, mInputFramebuffer ? mInputFramebuffer->texture() : 0);
        glUniform1i(mInputTextureUniform, 2);
        pointAttribute(mPositionAttribute, kGLXImageQuadPositions);
        pointAttribute(mTextureCoordinateAttribute, kGLXImageQuadTextureCoordinates);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // The input is given up once drawn and before the output is fetched, so this node does not
    // hold input, auxiliary and output framebuffers all at once.
    releaseFramebuffer(mInputFramebuffer);

    // Second pass: the auxiliary texture into the output.
    if (mOutputFramebuffer) {
        mOutputFramebuffer->unlock();
    }
    mOutputFramebuffer = context->fetchFramebufferWithOption(2);
    mOutputFramebuffer->activate();
    setUniformsForProgramAtIndex(1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (drawable) {
        // Unit 3 here, unit 2 in the first pass; the sampler uniform takes the unit's index, not
        // the texture's name.
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, mAuxiliaryFramebuffer->texture());
        glUniform1i(mInputTextureUniform2, 3);
        pointAttribute(mPositionAttribute2, kGLXImageQuadPositions);
        pointAttribute(mTextureCoordinateAttribute2, kGLXImageQuadTextureCoordinates);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // Held until the draw that samples it has been issued; given back earlier, it could be handed
    // out again as a target.
    releaseFramebuffer(mAuxiliaryFramebuffer);
}
