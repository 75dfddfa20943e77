/*
 * Turns pixel buffers into GL textures, recycles those textures, and copies rendered pixels back
 * into surface-backed buffers. Creation trims the pool, takes a matching idle texture or makes
 * one, uploads the picture and, for a surface-backed buffer, adds a framebuffer over the texture
 * and a lock hook that reads through it. A texture's destructor makes no GL call itself: it queues
 * its names in the shared Core, and a later creation or flush on the context's thread reuses or
 * deletes them. Core's mutex guards the two queues, since textures may be dropped on any thread.
 */
#include "platform/gl/CVOpenGLESTextureCache.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/gl/EAGLContext.h"
#include "platform/gl/EGLHeaders.h"

namespace pf {

// State shared by the cache and each texture made from it. Textures hold a reference too, so the
// pool and the context outlive the cache object while a texture is still in use.
struct CVOpenGLESTextureCache::Core {
    struct Pooled {
        GLuint name;
        GLsizei width, height;
        GLint internalFormat;
        GLenum format;
    };

    explicit Core(std::shared_ptr<EAGLContext> c) : context(std::move(c)) {}
    ~Core() {
        // GL calls act on whichever context is current, so deleting these names under another one
        // could hit unrelated objects. Where the context is not current nothing is deleted here,
        // and the names last as long as their context.
        if (context->isCurrentOnThisThread()) {
            collect(0);
        }
    }

    // Deletes released framebuffers and keeps at most `keep` idle textures. On the GL thread only.
    void collect(size_t keep) {
        std::vector<GLuint> textures, framebuffers;
        {
            // The names are moved to local lists under the lock and deleted after it is released,
            // so a thread dropping a texture never waits for the driver.
            std::lock_guard<std::mutex> lock(mutex);
            framebuffers.swap(deadFramebuffers);
            // release() appends at the back, so the front has been idle longest. With keep 16 and
            // 18 idle textures, the two oldest go.
            while (idle.size() > keep) {
                textures.push_back(idle.front().name);
                idle.erase(idle.begin());
            }
        }
        if (!framebuffers.empty()) {
            glDeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
        }
        if (!textures.empty()) {
            glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        }
    }

    // An idle texture of that size and format, or 0.
    GLuint take(GLsizei width, GLsizei height, GLint internalFormat, GLenum format) {
        // A match must be exact, because the caller overwrites the existing storage without
        // reallocating it. The entry leaves the pool before its name is returned, so two live
        // textures cannot share it. GL never generates the name 0, which makes it free to mean
        // "none".
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = idle.begin(); it != idle.end(); ++it) {
            if (it->width == width && it->height == height && it->internalFormat == internalFormat &&
                it->format == format) {
                GLuint name = it->name;
                idle.erase(it);
                return name;
            }
        }
        return 0;
    }

    // Just records names, so it may run on any thread. The texture becomes reusable at once, while
    // its framebuffer is queued for deletion; 0 stands for a texture that had no link.
    void release(const Pooled& texture, GLuint framebuffer) {
        std::lock_guard<std::mutex> lock(mutex);
        idle.push_back(texture);
        if (framebuffer != 0) {
            deadFramebuffers.push_back(framebuffer);
        }
    }

    std::shared_ptr<EAGLContext> context;
    std::mutex mutex;
    std::vector<Pooled> idle;
    std::vector<GLuint> deadFramebuffers;
};

// The tie between a texture and the surface-backed buffer it renders into.
struct CVOpenGLESTexture::Link {
    // Kept for comparison with the current context; the link does not own it. The framebuffer is
    // not deleted by the link either: the texture's destructor passes it to Core.
    void* eglContext;
    GLuint framebuffer;
    GLsizei width, height;
    GLenum format;

    void readBack(CVPixelBuffer& buffer) const {
        // Only where the texture's context is current: anywhere else the GL state is not ours to read.
        if (eglGetCurrentContext() != eglContext || buffer.width() != size_t(width) ||
            buffer.height() != size_t(height)) {
            return;
        }
        GLint oldFramebuffer = 0, oldAlignment = 4;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            // Pixels are 4 bytes, so rows come out without padding at this alignment: a width of 3
            // gives 12 bytes per row.
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, buffer.baseAddress());
            glPixelStorei(GL_PACK_ALIGNMENT, oldAlignment);
        }
        // Runs for an incomplete framebuffer too, so the caller's binding comes back on both
        // paths.
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
    }
};

namespace {

// Upper limit applied when a texture is created. Between creations the pool can grow past it, as
// release() does not trim.
constexpr size_t kIdleTextures = 16;

// An unlisted format gives 0, which makes the pixel size 0 for the plain types and so fails the
// caller's 4-byte test.
int components(GLenum format) {
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_RED_EXT:
        return 1;
    case GL_LUMINANCE_ALPHA:
    case GL_RG_EXT:
        return 2;
    case GL_RGB:
        return 3;
    case GL_RGBA:
    case GL_BGRA_EXT:
        return 4;
    default:
        return 0;
    }
}

// The packed 16-bit types hold a whole pixel in 2 bytes, so the component count does not matter
// for them. The others multiply: GL_RG_EXT with GL_UNSIGNED_SHORT is 2 * 2 = 4 bytes. That equals
// the size of a 32BGRA pixel, which is why the caller also tests the type and format.
int bytesPerPixel(GLenum format, GLenum type) {
    int n = components(format);
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        return n;
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
        return 2;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT_OES:
        return 2 * n;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
        return 4 * n;
    default:
        return 0;
    }
}

bool isFourByteColour(GLenum format) {
    return format == GL_RGBA || format == GL_BGRA_EXT;
}

} // namespace

CVOpenGLESTextureCache::CVOpenGLESTextureCache(std::shared_ptr<Core> core) : mCore(std::move(core)) {}

CVOpenGLESTextureCache::~CVOpenGLESTextureCache() = default;

size_t CVOpenGLESTextureCache::pooledTextureCount() const {
    std::lock_guard<std::mutex> lock(mCore->mutex);
    return mCore->idle.size();
}

CVOpenGLESTexture::CVOpenGLESTexture(std::shared_ptr<CVOpenGLESTextureCache::Core> core, GLuint name, GLsizei width,
                                     GLsizei height, GLint internalFormat, GLenum format, CVPixelBufferRef buffer,
                                     std::shared_ptr<Link> link)
    : mCore(std::move(core)), mName(name), mWidth(width), mHeight(height), mInternalFormat(internalFormat),
      mFormat(format), mBuffer(std::move(buffer)), mLink(std::move(link)) {}

CVOpenGLESTexture::~CVOpenGLESTexture() {
    // Back to the pool; its GL objects are reused or deleted on the GL thread.
    if (mCore) {
        // The names go to Core under the same size and formats that take() compares, so a later
        // request for an equal texture can find this one.
        mCore->release({mName, mWidth, mHeight, mInternalFormat, mFormat}, mLink ? mLink->framebuffer : 0);
    }
}

CVReturn CVOpenGLESTextureCacheCreate(const void*, const std::shared_ptr<Dictionary>&,
                                      const std::shared_ptr<EAGLContext>& eaglContext,
                                      const std::shared_ptr<Dictionary>&, CVOpenGLESTextureCacheRef* cacheOut) {
    if (cacheOut == nullptr) {
        return kCVReturnInvalidArgument;
    }
    *cacheOut = nullptr;
    if (!eaglContext) {
        return kCVReturnInvalidArgument;
    }
    *cacheOut = std::make_shared<CVOpenGLESTextureCache>(std::make_shared<CVOpenGLESTextureCache::Core>(eaglContext));
    return kCVReturnSuccess;
}

CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(const void*, const CVOpenGLESTextureCacheRef& textureCache,
                                                      const CVImageBufferRef& sourceImage,
                                                      const std::shared_ptr<Dictionary>&, GLenum target,
                                                      GLint internalFormat, GLsizei width, GLsizei height,
                                                      GLenum format, GLenum type, size_t planeIndex,
                                                      CVOpenGLESTextureRef* textureOut) {
    // The out pointer is cleared before the other checks, so each later failure leaves the caller
    // with null and not a stale texture.
    if (textureOut == nullptr) {
        return kCVReturnInvalidArgument;
    }
    *textureOut = nullptr;
    if (!textureCache || !sourceImage || target != GL_TEXTURE_2D) {
        return kCVReturnInvalidArgument;
    }
    // A 32BGRA buffer has one plane.
    if (planeIndex != 0) {
        return kCVReturnInvalidArgument;
    }
    if (bytesPerPixel(format, type) != 4 || type != GL_UNSIGNED_BYTE || !isFourByteColour(format) ||
        !isFourByteColour(static_cast<GLenum>(internalFormat))) {
        return kCVReturnInvalidPixelFormat;
    }
    if (width <= 0 || height <= 0 || size_t(width) != sourceImage->width() || size_t(height) != sourceImage->height()) {
        return kCVReturnInvalidSize;
    }
    auto& core = textureCache->core();
    // Tested before the first GL call, since everything below changes or reads the state of the
    // current context.
    if (!core->context->isCurrentOnThisThread()) {
        return kCVReturnError;
    }
    // Trimming comes before take(), so up to 16 idle textures stay available for reuse.
    // Framebuffers of textures dropped on other threads are deleted here as well.
    core->collect(kIdleTextures);

    GLint oldTexture = 0, oldAlignment = 4, oldFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    // Empties errors left by earlier calls; otherwise the check after the upload would blame this
    // texture for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The texture starts as the buffer's picture: what the CPU put there, or what a linked buffer last received.
    const uint8_t* bytes = sourceImage->baseAddress();
    // A pooled texture already has storage of this size and format, so its pixels are replaced in
    // place. A new name needs glTexImage2D to allocate the storage first.
    GLuint name = core->take(width, height, internalFormat, format);
    if (name != 0) {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, bytes);
    } else {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, bytes);
    }
    // Set on both paths, as a pooled texture may carry its last user's settings. OpenGL ES 2 needs
    // them for such textures: the default minifying filter expects mipmaps, and sizes that are not
    // powers of two cannot be sampled with repeat wrapping.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    bool ok = glGetError() == GL_NO_ERROR;
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(oldTexture));

    std::shared_ptr<CVOpenGLESTexture::Link> link;
    if (ok && sourceImage->isIOSurfaceBacked()) {
        GLuint framebuffer = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        // An incomplete framebuffer fails the whole call, since the buffer could never receive
        // what is rendered into the texture.
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
        if (ok) {
            link = std::make_shared<CVOpenGLESTexture::Link>(
                CVOpenGLESTexture::Link{core->context->eglContext(), framebuffer, width, height, format});
        } else {
            glDeleteFramebuffers(1, &framebuffer);
        }
    }
    if (!ok) {
        // take() has already removed a pooled name from the list, so deleting it leaves no dead
        // entry behind.
        glDeleteTextures(1, &name);
        return kCVReturnError;
    }
    if (link) {
        // The texture owns the link and the hook just observes it. Once the texture is gone, a
        // lock of the buffer skips the readback; a strong reference would keep reading through a
        // framebuffer already queued for deletion.
        std::weak_ptr<CVOpenGLESTexture::Link> weak = link;
        sourceImage->setLockHook([weak](CVPixelBuffer& buffer, CVPixelBufferLockFlags) {
            if (auto alive = weak.lock()) {
                alive->readBack(buffer);
            }
        });
    }
    *textureOut = std::make_shared<CVOpenGLESTexture>(core, name, width, height, internalFormat, format, sourceImage,
                                                      std::move(link));
    return kCVReturnSuccess;
}

// A null texture gives 0, the name that means "no texture" when bound.
GLuint CVOpenGLESTextureGetName(const CVOpenGLESTextureRef& texture) {
    return texture ? texture->name() : 0;
}

GLenum CVOpenGLESTextureGetTarget(const CVOpenGLESTextureRef& texture) {
    return texture ? texture->target() : 0;
}

void CVOpenGLESTextureCacheFlush(const CVOpenGLESTextureCacheRef& textureCache, CVOptionFlags) {
    // Textures still held by callers are not in the idle list, so they survive. Calling from
    // another thread loses nothing: the names stay queued for the next creation or flush on the
    // right one.
    if (textureCache && textureCache->core()->context->isCurrentOnThisThread()) {
        textureCache->core()->collect(0);
    }
}

} // namespace pf
