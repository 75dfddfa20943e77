/*
 * Shows the graph's frames in a view by drawing each one into a renderbuffer whose storage belongs
 * to the view's layer, then presenting it. prepareToProcessWithContext has to run first: it takes
 * the GL context, makes the display buffers and builds the passthrough program. After that,
 * setInputFramebuffer hands over and locks a frame, and newFrameReadyAtTime draws it, presents it
 * and gives the lock back. Finishing or cancelling also gives back a lock still held.
 */
#include "media/gl/GLXImageView.h"

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageOutput.h"
#include "media/gl/GLXImageShaders.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/gl/CAEAGLLayer.h"
#include "platform/gl/EAGLContext.h"
#include "platform/ui/kit/UIScreen.h"

namespace {

// The graph's quad with its texture rows turned over: texture row 0 (a frame's top row) at the top of the view.
const GLfloat kDisplayTextureCoordinates[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

} // namespace

bool GLXImageView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    // The platform view has no content scale factor of its own: the layer carries the screen's scale.
    layer()->setContentsScale(pf::UIScreen::mainScreen().scale());
    // Without retained backing the drawable's old contents are not kept after presenting, which is
    // why drawTexture clears and redraws the whole surface for each frame.
    if (auto eaglLayer = std::dynamic_pointer_cast<pf::CAEAGLLayer>(layerRef())) {
        eaglLayer->setDrawableProperties(pf::Dictionary::create(
            {{pf::kEAGLDrawablePropertyRetainedBacking, pf::Number::numberWithBool(false)},
             {pf::kEAGLDrawablePropertyColorFormat, pf::String::create(pf::kEAGLColorFormatRGBA8)}}));
    }
    return true;
}

GLXImageView::~GLXImageView() {
    // GL deletes names in whichever context is current, so the display buffers are deleted only
    // when that is this view's own context; the same numbers may belong to other objects
    // elsewhere.
    if (mOpenGLESContext && mOpenGLESContext->isCurrentOnThisThread()) {
        destroyDisplayFramebuffer();
    }
    if (mInputFramebuffer) {
        mInputFramebuffer->unlock();
    }
}

// Storage for the renderbuffer can only come from an EAGL layer, so the view's backing layer has
// to be of this kind.
std::shared_ptr<pf::CALayer> GLXImageView::makeLayer() const {
    return pf::CAEAGLLayer::layer();
}

bool GLXImageView::createDisplayFramebuffer() {
    if (mFramebuffer == 0) {
        glGenFramebuffers(1, &mFramebuffer);
    }
    if (mRenderbuffer == 0) {
        glGenRenderbuffers(1, &mRenderbuffer);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
    if (mOpenGLESContext) {
        // The storage takes its pixel size from the layer's bounds times its contents scale: 320 x
        // 480 points at scale 2 give 640 x 960. The size is therefore read back from the
        // renderbuffer, not computed, and drawTexture uses it as the viewport.
        mOpenGLESContext->renderbufferStorage(GL_RENDERBUFFER, layer());
    }
    GLint width = 0, height = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    if (width == 0 || height == 0) {
        destroyDisplayFramebuffer();
        return false;
    }
    mSizeInPixels = pf::CGSize{pf::CGFloat(width), pf::CGFloat(height)};
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mRenderbuffer);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GLXImageView::destroyDisplayFramebuffer() {
    if (mFramebuffer != 0) {
        glDeleteFramebuffers(1, &mFramebuffer);
        mFramebuffer = 0;
    }
    if (mRenderbuffer != 0) {
        glDeleteRenderbuffers(1, &mRenderbuffer);
        mRenderbuffer = 0;
    }
}

bool GLXImageView::createShaderProgram() {
    if (mShaderProgarm) {
        return true;
    }
    mShaderProgarm = GLShaderProgram::create(kGLXImageVertexShaderString, kGLXImagePassthroughFragmentShaderString);
    // Attributes are added before linking because their slots are fixed by it.
    mShaderProgarm->addAttribute("position");
    mShaderProgarm->addAttribute("inputTextureCoordinate");
    if (!mShaderProgarm->link()) {
        return false;
    }
    mPositionAttribute = GLint(mShaderProgarm->locationForAttribute("position"));
    mTextureCoordinateAttribute = GLint(mShaderProgarm->locationForAttribute("inputTextureCoordinate"));
    mInputTextureUniform = mShaderProgarm->locationForUniform("inputImageTexture");
    mShaderProgarm->use();
    glEnableVertexAttribArray(GLuint(mPositionAttribute));
    glEnableVertexAttribArray(GLuint(mTextureCoordinateAttribute));
    return true;
}

void GLXImageView::didAddToImageOutput(GLXImageOutput& output) {
    mInputFormat = output.outputTextureFormat();
}

void GLXImageView::setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput&) {
    // A hand-over before the last one was drawn replaces it, giving its lock back.
    if (framebuffer) {
        framebuffer->lock();
    }
    // The new framebuffer is locked before the old one is let go, so when the same one is handed
    // over twice it is not without a lock in between.
    releaseInput();
    mInputFramebuffer = framebuffer;
}

void GLXImageView::releaseInput() {
    if (mInputFramebuffer) {
        mInputFramebuffer->unlock();
        mInputFramebuffer = nullptr;
    }
}

void GLXImageView::prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>& context) {
    // Repeated preparation on the same context does nothing, so nodes may be prepared again
    // without losing the drawable or the program.
    if (!context || context->openGLESContext() == mOpenGLESContext) {
        return;
    }
    mOpenGLESContext = context->openGLESContext();
    // The context must be stored before this call, since the layer storage is requested through
    // it.
    createDisplayFramebuffer();
    createShaderProgram();
    if (mFramebuffer != 0 && mShaderProgarm && mShaderProgarm->initialized()) {
        auto sample = GLXFramebuffer::create(nullptr, context->size(), 1);
        sample->loadTextureWithBytes(nullptr, mInputFormat);
        drawTexture(sample->texture());
        // The sample texture was loaded without pixels, so what it drew is undefined; the drawable
        // is cleared back to black and not presented.
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

void GLXImageView::drawTexture(GLuint texture) {
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glViewport(0, 0, GLsizei(mSizeInPixels.width), GLsizei(mSizeInPixels.height));
    mShaderProgarm->use();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Unit 4 keeps clear of units 2 and 3, which the two-pass filter binds; the uniform below
    // takes that index, not the texture's name.
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(mInputTextureUniform, 4);
    glVertexAttribPointer(GLuint(mPositionAttribute), 2, GL_FLOAT, GL_FALSE, 0, kGLXImageQuadPositions);
    glVertexAttribPointer(GLuint(mTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0, kDisplayTextureCoordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GLXImageView::newFrameReadyAtTime(pf::CMTime, GLXImageOutput&) {
    if (mShaderProgarm && mShaderProgarm->initialized()) {
        drawTexture(mInputFramebuffer ? mInputFramebuffer->texture() : 0);
        // Presenting shows the renderbuffer that is bound at that moment, so this view's own is
        // bound first.
        glBindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
        if (mOpenGLESContext) {
            mOpenGLESContext->presentRenderbuffer(GL_RENDERBUFFER);
        }
    }
    // The lock goes back even when nothing could be drawn, so a view without a working program
    // does not hold on to the graph's framebuffers.
    releaseInput();
}

bool GLXImageView::finishProcessing() {
    releaseInput();
    return true;
}

void GLXImageView::cancelProcessing() {
    releaseInput();
}
