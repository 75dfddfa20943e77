#pragma once

#include <memory>

#include "platform/av/core/CMSampleBuffer.h"
#include "platform/foundation/Object.h"
#include "platform/gl/CVOpenGLESTextureCache.h"
#include "platform/gl/GLES2.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {
class EAGLContext;
}

// A texture of the filter graph, with a lock count: the context's framebuffer cache owns it and hands it out when
// the count is 0 (available). Its option says what it is:
//   0: a texture filled from a camera or movie frame through the texture cache (no framebuffer object); the texture
//      goes back to the cache when the last lock goes;
//   1: a plain texture its owner fills with bytes (no framebuffer object);
//   2: a render target: a framebuffer object whose colour attachment 0 is the texture. Made with a texture cache,
//      the texture is linked to a surface-backed 32BGRA pixel buffer (in GL_RGBA order), which holds the rendered
//      picture at each base-address lock made on the GL thread.
// Made and used on the GL thread, where the GL context it was made in is current; GL objects are deleted only
// there (elsewhere the context's end takes them).
class GLXFramebuffer : public pf::Object {
public:
    static std::shared_ptr<GLXFramebuffer> create(const pf::CVOpenGLESTextureCacheRef& textureCache, pf::CGSize size,
                                                  int option);
    ~GLXFramebuffer() override;

    // Texture unit 0: a new texture, bound, with linear filters and clamp-to-edge wrapping.
    void generateTexture();

    void lock();
    // One lock less; an option-0 framebuffer gives its texture back when the count drops from 1 to 0.
    void unlock();
    void clearAllLocks();
    // Lets go of a frame's texture lent by the texture cache (texture 0 afterwards); plain textures and render
    // targets keep theirs.
    void clearTexture();
    // Binds the framebuffer object and sets the viewport to the whole texture.
    void activate();

    // Uploads width x height pixels of 4 bytes in the format (GL_BGRA or GL_RGBA) into the texture.
    void loadTextureWithBytes(const void* bytes, GLenum format);
    // The sample's pixel buffer as the texture: lent by the texture cache when there is one, else uploaded. A
    // buffer of another size than the framebuffer's leaves the framebuffer without a texture.
    void loadTextureWithSampleBuffer(const pf::CMSampleBufferRef& sampleBuffer, GLenum format);

    bool isAvailableForOption(int option) const { return mReferenceCount == 0 && mOption == option; }

    GLuint texture() const { return mTexture; }
    GLuint framebuffer() const { return mFramebuffer; }
    pf::CGSize size() const { return mSize; }
    int referenceCount() const { return mReferenceCount; }
    int option() const { return mOption; }
    // Option 2 with a texture cache: the pixel buffer behind the texture.
    const pf::CVPixelBufferRef& pixelBuffer() const { return mPixelBufferRef; }

    const char* className() const override { return "GLXFramebuffer"; }

private:
    GLXFramebuffer(const pf::CVOpenGLESTextureCacheRef& textureCache, pf::CGSize size, int option);
    void setUp();
    GLsizei width() const { return static_cast<GLsizei>(mSize.width); }
    GLsizei height() const { return static_cast<GLsizei>(mSize.height); }
    bool glContextIsCurrent() const;

    GLuint mFramebuffer = 0;
    GLuint mTexture = 0;
    std::weak_ptr<pf::CVOpenGLESTextureCache> mTextureCacheRef;
    pf::CVPixelBufferRef mPixelBufferRef;
    pf::CVOpenGLESTextureRef mTextureRef;
    pf::CGSize mSize;
    int mReferenceCount = 0;
    int mOption = 0;
    // The GL context current where the framebuffer was made: its GL objects belong to it.
    std::weak_ptr<pf::EAGLContext> mGLContext;
};
