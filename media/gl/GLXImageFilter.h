#pragma once

#include <memory>
#include <string>

#include "media/gl/GLXImageInput.h"
#include "media/gl/GLXImageOutput.h"
#include "media/gl/GLXVectorTypes.h"
#include "platform/gl/GLES2.h"
#include "platform/ui/base/CGGeometry.h"

class GLShaderProgram;

// A node that renders one input through a shader pair into a render target of its context and pushes it on. Inside
// its time range it renders; outside it hands its input on untouched (a missing input as none). The program is
// built on the GL thread when the node is first prepared; until then nothing of GL exists.
class GLXImageFilter : public GLXImageOutput, public GLXImageInput {
public:
    // The default vertex shader and the pass-through fragment shader.
    GLXImageFilter();
    // The one-input default vertex shader with the fragment shader.
    explicit GLXImageFilter(std::string fragmentShaderString);
    GLXImageFilter(std::string vertexShaderString, std::string fragmentShaderString);
    ~GLXImageFilter() override;

    // Builds, links and readies the program (once); false when it does not link (the node then draws nothing).
    // Subclasses call it first, then locate their own uniforms.
    virtual bool createShaderProgram();
    // Adds position (0) and inputTextureCoordinate (1).
    virtual void initializeAttributes();
    // Size-dependent values (texel steps) from the context size: nothing here.
    virtual void setupFilterForSize(pf::CGSize size);
    // Makes the program current with its remembered uniforms; subclasses then set their own.
    virtual void setUniformsForProgramAtIndex(unsigned index);
    // Draws once, unseen, with a texture of the context size in each input's layout, so that the renderer readies
    // the draw state there and then rather than on the first frame of a run (with a software renderer that is tens
    // of milliseconds a node). Nothing the node holds changes. Done on preparation. The program, which the context
    // keeps for the next node of the same shaders when this one goes, notes the layouts it was readied for: a later
    // node of the same layouts gets a program whose draw is ready.
    void warmUpWithContext(const std::shared_ptr<GLXImageContext>& context);
    // The layouts of the inputs' frames, as the program notes them ("BGRA", "RGBA+BGRA").
    virtual std::string inputLayouts() const;

    void didAddToImageOutput(GLXImageOutput& output) override;
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput& output) override;
    void newFrameReadyAtTime(pf::CMTime time, GLXImageOutput& output) override;
    void prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>& context) override;
    bool finishProcessing() override;
    void cancelProcessing() override;
    void renderToTexture() override;

    vec4 backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(vec4 colour) { mBackgroundColor = colour; }
    const std::shared_ptr<GLShaderProgram>& shaderProgram() const { return mShaderProgram; }
    const std::shared_ptr<GLXFramebuffer>& inputFramebuffer() const { return mInputFramebuffer; }
    const std::string& vertexShaderString() const { return mVertexShaderString; }
    const std::string& fragmentShaderString() const { return mFragmentShaderString; }

    const char* className() const override { return "GLXImageFilter"; }

protected:
    // Whether the warm-up draws: not when the program was readied for these layouts already (a kept one).
    virtual bool needsWarmUp() const;
    // "BGRA" or "RGBA".
    static std::string layoutName(GLenum format);
    // A texture of the context size in the layout, outside the cache, for a warm-up draw.
    static std::shared_ptr<GLXFramebuffer> warmUpSample(const GLXImageContext& context, GLenum format);
    // Puts the held input(s) aside and a warm-up sample in each input's layout in their place; the release drops
    // the samples and gives the held input(s) back.
    virtual void setWarmUpInputs(const GLXImageContext& context);
    virtual void releaseWarmUpInputs();
    // The context's size, or zero without a context.
    pf::CGSize contextSize() const;
    // Swaps the held framebuffer for another, locking the new one before the old one lets go.
    static void replaceFramebuffer(std::shared_ptr<GLXFramebuffer>& held, const std::shared_ptr<GLXFramebuffer>& next);
    // Unlocks and drops the held framebuffer.
    static void releaseFramebuffer(std::shared_ptr<GLXFramebuffer>& held);
    // Points the attribute at the quad's positions or texture coordinates.
    static void pointAttribute(GLint attribute, const GLfloat* values);

    std::string mVertexShaderString;
    std::string mFragmentShaderString;
    std::shared_ptr<GLXFramebuffer> mInputFramebuffer;
    std::shared_ptr<GLShaderProgram> mShaderProgram;
    vec4 mBackgroundColor{0, 0, 0, 1};
    GLint mPositionAttribute = -1;
    GLint mTextureCoordinateAttribute = -1;
    GLint mInputTextureUniform = -1;
    // The layout of the input's own frames, as told when the node was added to it.
    GLenum mInputFormat = GL_RGBA;

private:
    std::shared_ptr<GLXFramebuffer> mKeptInput;
};
