#pragma once

#include <cstddef>
#include <memory>

#include "platform/av/core/CVPixelBuffer.h"
#include "platform/gl/GLES2.h"

namespace pf {

class Dictionary;
class EAGLContext;
class CVOpenGLESTextureCache;
class CVOpenGLESTexture;

// Textures made from pixel buffers for one EAGL context. Calls that touch GL work on the thread where that context
// is current (the GL thread); elsewhere they fail or wait for the next call there.
//
// A buffer the CPU filled (a reader's or camera's frame) is uploaded once into a texture taken from the cache's pool.
// A surface-backed buffer (from a pool, or made with kCVPixelBufferIOSurfacePropertiesKey) gets a texture linked to
// it: whatever is rendered into the texture is read back into the buffer, in the format the texture was made with,
// at each base-address lock made on the GL thread while the cache's context is current; the readback leaves the
// context's bindings, viewport and pack alignment as they were. A lock elsewhere leaves the buffer as it was.
// Textures go back to the pool when released.
using CVOpenGLESTextureCacheRef = std::shared_ptr<CVOpenGLESTextureCache>;
using CVOpenGLESTextureRef = std::shared_ptr<CVOpenGLESTexture>;

// kCVReturnInvalidArgument without a context or an out pointer.
CVReturn CVOpenGLESTextureCacheCreate(const void* allocator, const std::shared_ptr<Dictionary>& cacheAttributes,
                                      const std::shared_ptr<EAGLContext>& eaglContext,
                                      const std::shared_ptr<Dictionary>& textureAttributes,
                                      CVOpenGLESTextureCacheRef* cacheOut);

// A texture over plane planeIndex of the buffer. Target GL_TEXTURE_2D; internal format GL_RGBA or GL_BGRA, format
// GL_RGBA or GL_BGRA, type GL_UNSIGNED_BYTE (a 32BGRA buffer takes both orders). Errors, with no texture:
// kCVReturnInvalidArgument for missing arguments, another target or a plane the buffer does not have;
// kCVReturnInvalidPixelFormat for a format or type of another pixel size (or not offered); kCVReturnInvalidSize for
// a size other than the buffer's; kCVReturnError when the cache's context is not current on the calling thread or
// GL refuses the upload.
CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(
    const void* allocator, const CVOpenGLESTextureCacheRef& textureCache, const CVImageBufferRef& sourceImage,
    const std::shared_ptr<Dictionary>& textureAttributes, GLenum target, GLint internalFormat, GLsizei width,
    GLsizei height, GLenum format, GLenum type, size_t planeIndex, CVOpenGLESTextureRef* textureOut);

GLuint CVOpenGLESTextureGetName(const CVOpenGLESTextureRef& texture);
GLenum CVOpenGLESTextureGetTarget(const CVOpenGLESTextureRef& texture);

// Deletes the pooled textures nobody holds (on the GL thread; elsewhere it does nothing).
void CVOpenGLESTextureCacheFlush(const CVOpenGLESTextureCacheRef& textureCache, CVOptionFlags options);

class CVOpenGLESTextureCache {
public:
    struct Core;
    explicit CVOpenGLESTextureCache(std::shared_ptr<Core> core);
    ~CVOpenGLESTextureCache();
    CVOpenGLESTextureCache(const CVOpenGLESTextureCache&) = delete;
    CVOpenGLESTextureCache& operator=(const CVOpenGLESTextureCache&) = delete;

    const std::shared_ptr<Core>& core() const { return mCore; }
    // Textures waiting in the pool (tests).
    size_t pooledTextureCount() const;

private:
    std::shared_ptr<Core> mCore;
};

class CVOpenGLESTexture {
public:
    struct Link;
    CVOpenGLESTexture(std::shared_ptr<CVOpenGLESTextureCache::Core> core, GLuint name, GLsizei width, GLsizei height,
                      GLint internalFormat, GLenum format, CVPixelBufferRef buffer, std::shared_ptr<Link> link);
    ~CVOpenGLESTexture();
    CVOpenGLESTexture(const CVOpenGLESTexture&) = delete;
    CVOpenGLESTexture& operator=(const CVOpenGLESTexture&) = delete;

    GLuint name() const { return mName; }
    GLenum target() const { return GL_TEXTURE_2D; }
    // Whether the texture is linked to its buffer (read back at locks).
    bool isLinked() const { return static_cast<bool>(mLink); }

private:
    std::shared_ptr<CVOpenGLESTextureCache::Core> mCore;
    GLuint mName;
    GLsizei mWidth, mHeight;
    GLint mInternalFormat;
    GLenum mFormat;
    CVPixelBufferRef mBuffer;
    std::shared_ptr<Link> mLink;
};

} // namespace pf
