#pragma once

#include <memory>

#include "media/gl/GLXImageInput.h"
#include "platform/gl/GLES2.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class EAGLContext;
}
class GLShaderProgram;

// The end of the graph on screen: a view on an EAGL layer that draws every frame it is given, whatever its time,
// stretched over its whole drawable, and presents it at once (top row of the frame at the top of the view). Made and
// laid out on the main thread; prepared, drawn and presented on the graph's GL thread. The drawable is sized to the
// layer when the view is first prepared on a context and kept while the context stays the same.
class GLXImageView : public pf::UIView, public GLXImageInput {
public:
    bool initWithFrame(pf::CGRect frame) override;
    ~GLXImageView() override;

    // The display framebuffer and renderbuffer, its storage from the layer; false (and none kept) for a layer
    // without a drawable size.
    bool createDisplayFramebuffer();
    void destroyDisplayFramebuffer();
    bool createShaderProgram();

    void didAddToImageOutput(GLXImageOutput& output) override;
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput& output) override;
    void newFrameReadyAtTime(pf::CMTime time, GLXImageOutput& output) override;
    void prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>& context) override;
    bool finishProcessing() override;
    void cancelProcessing() override;

    pf::CGSize sizeInPixels() const { return mSizeInPixels; }
    GLuint framebuffer() const { return mFramebuffer; }
    GLuint renderbuffer() const { return mRenderbuffer; }
    const std::shared_ptr<GLShaderProgram>& shaderProgarm() const { return mShaderProgarm; }
    const std::shared_ptr<GLXFramebuffer>& inputFramebuffer() const { return mInputFramebuffer; }

    const char* className() const override { return "GLXImageView"; }

protected:
    std::shared_ptr<pf::CALayer> makeLayer() const override;

private:
    void releaseInput();
    // Clears the drawable and draws the texture over it (not presented).
    void drawTexture(GLuint texture);

    // The layout of the frames of the node it was added to; a first, unseen draw of that layout on preparation
    // spares the first shown frame the renderer's readying of its draw state.
    GLenum mInputFormat = GL_RGBA;

    std::shared_ptr<pf::EAGLContext> mOpenGLESContext;
    std::shared_ptr<GLXFramebuffer> mInputFramebuffer;
    pf::CGSize mSizeInPixels{0, 0};
    GLuint mFramebuffer = 0;
    GLuint mRenderbuffer = 0;
    std::shared_ptr<GLShaderProgram> mShaderProgarm;
    GLint mPositionAttribute = -1;
    GLint mTextureCoordinateAttribute = -1;
    GLint mInputTextureUniform = -1;
};
