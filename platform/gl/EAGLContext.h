#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/gl/GLES2.h"

namespace pf {

class CALayer;
class CAEAGLLayer;

enum EAGLRenderingAPI : int {
    kEAGLRenderingAPIOpenGLES1 = 1,
    kEAGLRenderingAPIOpenGLES2 = 2,
    kEAGLRenderingAPIOpenGLES3 = 3,
};

// An OpenGL ES 2 rendering context (an EGL context on the shared GLDisplay, no share group). A context is current on
// at most one thread at a time, and each thread has at most one current context.
class EAGLContext {
public:
    // Only the OpenGL ES 2 API is offered: other APIs, or a display that cannot make contexts, give nullptr.
    static std::shared_ptr<EAGLContext> createWithAPI(EAGLRenderingAPI api);
    ~EAGLContext();
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    EAGLRenderingAPI API() const { return kEAGLRenderingAPIOpenGLES2; }

    // Makes the context current on the calling thread (nullptr clears it). NO when the context is current on
    // another thread; the thread's previous context then stays current.
    static bool setCurrentContext(const std::shared_ptr<EAGLContext>& context);
    // The calling thread's current context, or nullptr.
    static std::shared_ptr<EAGLContext> currentContext();

    // RGBA8 storage for the renderbuffer bound to the target, sized to the layer's bounds times its contents scale,
    // and remembers the layer as the renderbuffer's drawable. NO (and no storage) for a zero size, a layer that is
    // not a CAEAGLLayer, no bound renderbuffer, or when this context is not current on the calling thread.
    bool renderbufferStorage(GLenum target, CALayer* drawable);
    // Reads the bound renderbuffer back into its layer's presented frame, top row first. NO when the bound
    // renderbuffer has no layer or when this context is not current on the calling thread.
    bool presentRenderbuffer(GLenum target);

    // The EGLContext handle; whether it is current on the calling thread.
    void* eglContext() const { return mContext; }
    bool isCurrentOnThisThread() const;

private:
    explicit EAGLContext(void* context) : mContext(context) {}

    void* mContext;
    std::mutex mMutex;
    std::map<GLuint, std::weak_ptr<CAEAGLLayer>> mDrawables;
    GLuint mPresentFramebuffer = 0;
};

} // namespace pf
