#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/gl/GLXImageFilter.h"

// A node of two inputs: the source it was attached to first gives the base picture (inputImageTexture, at
// textureCoordinate), the other one the overlay (inputImageTexture2, at textureCoordinate2). It waits until both
// have delivered a frame, then renders when the base frame's time lies in its range and both inputs are there, and
// otherwise hands the base input on; it pushes at the base frame's time (the overlay's when that is invalid).
//
// A source that delivers again before the other one has, or hands over a second framebuffer, replaces what it gave
// before and that framebuffer's lock is given back.
class GLXImageTwoInputFilter : public GLXImageFilter {
public:
    // The two-input default vertex shader with the fragment shader.
    explicit GLXImageTwoInputFilter(std::string fragmentShaderString);
    GLXImageTwoInputFilter(std::string vertexShaderString, std::string fragmentShaderString);
    ~GLXImageTwoInputFilter() override;

    bool createShaderProgram() override;
    // The base's attributes, then inputTextureCoordinate2 (2).
    void initializeAttributes() override;

    void didAddToImageOutput(GLXImageOutput& output) override;
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput& output) override;
    void newFrameReadyAtTime(pf::CMTime time, GLXImageOutput& output) override;
    bool finishProcessing() override;
    void cancelProcessing() override;
    void renderToTexture() override;
    // The first input's layout, then the second's.
    std::string inputLayouts() const override;

    const std::shared_ptr<GLXFramebuffer>& inputFramebuffer2() const { return mInputFramebuffer2; }
    pf::CMTime frameTime1() const { return mFrameTime1; }
    pf::CMTime frameTime2() const { return mFrameTime2; }
    bool hasReceivedFrame1() const { return mHasReceivedFrame1; }
    bool hasReceivedFrame2() const { return mHasReceivedFrame2; }
    size_t sourceCount() const { return mSources.size(); }

    const char* className() const override { return "GLXImageTwoInputFilter"; }

protected:
    void setWarmUpInputs(const GLXImageContext& context) override;
    void releaseWarmUpInputs() override;
    // Whether the output is the first source (the base).
    bool isFirstSource(const GLXImageOutput& output) const;

    // The sources in the order they were attached, by identity, not owned.
    std::vector<std::weak_ptr<const pf::Object>> mSources;
    std::shared_ptr<GLXFramebuffer> mInputFramebuffer2;
    std::shared_ptr<GLXFramebuffer> mKeptInput2;
    GLenum mInputFormat2 = GL_RGBA;
    GLint mTextureCoordinateAttribute2 = -1;
    GLint mInputTextureUniform2 = -1;
    pf::CMTime mFrameTime1 = pf::kCMTimeInvalid;
    pf::CMTime mFrameTime2 = pf::kCMTimeInvalid;
    bool mHasSetTexture1 = false;
    bool mHasReceivedFrame1 = false;
    bool mHasReceivedFrame2 = false;
};
