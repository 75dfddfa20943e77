#pragma once

#include <memory>
#include <string>

#include "media/gl/GLXImageFilter.h"

// A filter that renders in two passes: the first program draws the input into an auxiliary render target, the
// second draws that into the output. The input is let go after the first pass; after the render the node holds only
// its output.
class GLXImageTwoPassFilter : public GLXImageFilter {
public:
    GLXImageTwoPassFilter(std::string firstStageVertexShaderString, std::string firstStageFragmentShaderString,
                          std::string secondStageVertexShaderString, std::string secondStageFragmentShaderString);
    // Both stages with the one-input default vertex shader.
    GLXImageTwoPassFilter(std::string firstStageFragmentShaderString, std::string secondStageFragmentShaderString);

    // The first program (the base's), then the second.
    bool createShaderProgram() override;
    // Adds position (0) and inputTextureCoordinate (1) to the second program.
    virtual void initializeSecondaryAttributes();
    // Index 0: the first program with its remembered uniforms; any other index: the second program with its own.
    void setUniformsForProgramAtIndex(unsigned index) override;
    void renderToTexture() override;

    const std::shared_ptr<GLShaderProgram>& shaderProgram2() const { return mShaderProgram2; }
    const std::shared_ptr<GLXFramebuffer>& auxiliaryFramebuffer() const { return mAuxiliaryFramebuffer; }

    const char* className() const override { return "GLXImageTwoPassFilter"; }

protected:
    // Always: the second program is the node's own, never readied before.
    bool needsWarmUp() const override { return true; }
    // Builds the second program from its texts and readies it; false when it does not link.
    bool createSecondShaderProgram();

    std::string mVertexShaderString2;
    std::string mFragmentShaderString2;
    std::shared_ptr<GLShaderProgram> mShaderProgram2;
    std::shared_ptr<GLXFramebuffer> mAuxiliaryFramebuffer;
    GLint mPositionAttribute2 = -1;
    GLint mTextureCoordinateAttribute2 = -1;
    GLint mInputTextureUniform2 = -1;
    GLint mInputTextureUniform2_2 = -1;
};
