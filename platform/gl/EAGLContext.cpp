/*
 * Makes GL contexts, tracks which one each thread has current, and turns a renderbuffer into a
 * layer's frame. renderbufferStorage() must come first: it sizes the renderbuffer and records its
 * layer in mDrawables, where presentRenderbuffer() looks it up by the bound name. Presenting reads
 * the pixels back through a private framebuffer, flips the rows and hands the result to the layer.
 * The thread-local record owns a reference, so a context cannot be destroyed while a thread has it
 * current through this class.
 */
#include "platform/gl/EAGLContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gl/CAEAGLLayer.h"
#include "platform/gl/EGLHeaders.h"
#include "platform/gl/GLDisplay.h"

namespace pf {
namespace {

// The calling thread's current context. Ending a thread releases its context from it.
struct CurrentContext {
    std::shared_ptr<EAGLContext> context;
    ~CurrentContext() {
        // This body runs before the member is released, so the context is unbound before its last
        // reference can destroy it.
        if (context) {
            eglMakeCurrent(GLDisplay::shared().display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    }
};

thread_local CurrentContext tCurrent;

// Saves the framebuffer binding and pack alignment, restoring them when it goes.
class ReadState {
public:
    // Being a scoped object, it also restores the state when presentRenderbuffer() returns early
    // on an incomplete framebuffer.
    ReadState() {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &mFramebuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &mPackAlignment);
    }
    ~ReadState() {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(mFramebuffer));
        glPixelStorei(GL_PACK_ALIGNMENT, mPackAlignment);
    }

private:
    GLint mFramebuffer = 0;
    GLint mPackAlignment = 4;
};

} // namespace

std::shared_ptr<EAGLContext> EAGLContext::createWithAPI(EAGLRenderingAPI api) {
    if (api != kEAGLRenderingAPIOpenGLES2) {
        return nullptr;
    }
    GLDisplay& display = GLDisplay::shared();
    if (!display.isValid()) {
        return nullptr;
    }
    // The bound API is per-thread EGL state that decides what kind of context eglCreateContext
    // makes, so it is set at each creation.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display.display(), display.config(), EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        return nullptr;
    }
    return std::shared_ptr<EAGLContext>(new EAGLContext(context));
}

EAGLContext::~EAGLContext() {
    // A context is current only while a thread holds it, so it is current nowhere now; its GL objects go with it.
    eglDestroyContext(GLDisplay::shared().display(), mContext);
}

bool EAGLContext::setCurrentContext(const std::shared_ptr<EAGLContext>& context) {
    // The shortcut needs both the record and EGL to agree. If other code switched contexts through
    // EGL directly, the record alone would be stale and the context is bound again.
    if (context == tCurrent.context && (!context || eglGetCurrentContext() == context->mContext)) {
        return true;
    }
    EGLDisplay display = GLDisplay::shared().display();
    if (!context) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        tCurrent.context = nullptr;
        return true;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context->mContext)) {
        return false;
    }
    // Assigned after the switch succeeded. Dropping the previous context here may destroy it, and
    // by now it is no longer current; after a failed switch the record still names the old one.
    tCurrent.context = context;
    return true;
}

std::shared_ptr<EAGLContext> EAGLContext::currentContext() {
    return tCurrent.context;
}

bool EAGLContext::isCurrentOnThisThread() const {
    return tCurrent.context.get() == this && eglGetCurrentContext() == mContext;
}

bool EAGLContext::renderbufferStorage(GLenum target, CALayer* drawable) {
    if (target != GL_RENDERBUFFER || !isCurrentOnThisThread() || drawable == nullptr) {
        return false;
    }
    // Gets an owning pointer from the raw one, which the weak entry below needs. It is null for a
    // layer not held by a shared_ptr or of another class.
    auto layer = std::dynamic_pointer_cast<CAEAGLLayer>(drawable->weak_from_this().lock());
    if (!layer) {
        return false;
    }
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0) {
        return false;
    }
    CGRect bounds = layer->bounds();
    double scale = layer->contentsScale();
    // Rounds to whole pixels: a width of 100.3 at scale 2 is 200.6 and becomes 201.
    double w = std::round(bounds.size.width * scale);
    double h = std::round(bounds.size.height * scale);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // Written as a negated test so that NaN is refused too. A width of 0.2 at scale 2 has rounded
    // to 0 and fails here. The upper limit also keeps the casts to GLsizei in range.
    if (!(w >= 1 && h >= 1) || w > maxSize || h > maxSize) {
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    if (glGetError() != GL_NO_ERROR) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Allocating again for the same renderbuffer replaces its layer. The entry is weak, so the
    // context does not keep a layer alive.
    mDrawables[static_cast<GLuint>(renderbuffer)] = layer;
    return true;
}

bool EAGLContext::presentRenderbuffer(GLenum target) {
    if (target != GL_RENDERBUFFER || !isCurrentOnThisThread()) {
        return false;
    }
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    std::shared_ptr<CAEAGLLayer> layer;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mDrawables.find(static_cast<GLuint>(renderbuffer));
        if (it != mDrawables.end()) {
            // Holds the layer for the rest of the call, even if its other owners let go meanwhile.
            // A layer already gone gives null and the present fails.
            layer = it->second.lock();
        }
    }
    if (renderbuffer == 0 || !layer) {
        return false;
    }
    GLint width = 0, height = 0;
    // The size comes from the renderbuffer, not the layer, whose bounds may have changed since the
    // storage was made.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    if (width <= 0 || height <= 0) {
        return false;
    }
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    {
        ReadState saved;
        // Made at the first present and reused afterwards; it is destroyed along with the context.
        if (mPresentFramebuffer == 0) {
            glGenFramebuffers(1, &mPresentFramebuffer);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, mPresentFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  static_cast<GLuint>(renderbuffer));
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            return false;
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, rows.data());
        // Detached so that this framebuffer does not keep the renderbuffer's storage alive after
        // the caller deletes it.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    }
    // GL's rows go bottom-up; the frame goes top-down.
    std::vector<uint8_t> frame(rows.size());
    size_t stride = size_t(width) * 4;
    // With a height of 3, frame row 0 takes GL row 2, row 1 takes row 1 and row 2 takes row 0.
    for (GLint y = 0; y < height; ++y) {
        std::copy_n(rows.data() + size_t(height - 1 - y) * stride, stride, frame.data() + size_t(y) * stride);
    }
    layer->presentFrame(CGImage::adopt(width, height, std::move(frame), true));
    return true;
}

} // namespace pf
