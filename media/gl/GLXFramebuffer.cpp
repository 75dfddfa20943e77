/*
 * Prepares a texture, fills it with pictures and releases it, with a framebuffer object when it is
 * to be drawn into. create() runs setUp(), which makes GL objects according to the option;
 * activate() then directs drawing to the framebuffer object, while the two load methods bring in
 * pixels. The texture comes either from the texture cache, with mTextureRef holding it, or from
 * glGenTextures, with mTextureRef empty, and its release depends on which.
 */
#include "media/gl/GLXFramebuffer.h"

#include "platform/foundation/Dictionary.h"
#include "platform/gl/EAGLContext.h"

std::shared_ptr<GLXFramebuffer> GLXFramebuffer::create(const pf::CVOpenGLESTextureCacheRef& textureCache,
                                                       pf::CGSize size, int option) {
    auto framebuffer = std::shared_ptr<GLXFramebuffer>(new GLXFramebuffer(textureCache, size, option));
    framebuffer->setUp();
    return framebuffer;
}

// The current context is remembered because the destructor deletes GL names only while that same
// context is current. Cache and context are both held weakly, so this object keeps neither alive.
GLXFramebuffer::GLXFramebuffer(const pf::CVOpenGLESTextureCacheRef& textureCache, pf::CGSize size, int option)
    : mTextureCacheRef(textureCache), mSize(size), mOption(option), mGLContext(pf::EAGLContext::currentContext()) {}

void GLXFramebuffer::setUp() {
    // Option 0 takes neither branch: it has no texture until a load method gives it one.
    if (mOption == 1) {
        generateTexture();
    } else if (mOption == 2) {
        // The new framebuffer object is still bound when setUp() returns, and the viewport keeps
        // its size.
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glViewport(0, 0, width(), height());
        if (auto cache = mTextureCacheRef.lock()) {
            auto attributes =
                pf::Dictionary::create({{pf::kCVPixelBufferIOSurfacePropertiesKey, pf::Dictionary::create()}});
            pf::CVPixelBufferCreate(nullptr, size_t(width()), size_t(height()), pf::kCVPixelFormatType_32BGRA,
                                    attributes, &mPixelBufferRef);
            pf::CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, mPixelBufferRef, nullptr, GL_TEXTURE_2D,
                                                             GL_RGBA, width(), height(), GL_RGBA, GL_UNSIGNED_BYTE, 0,
                                                             &mTextureRef);
            mTexture = pf::CVOpenGLESTextureGetName(mTextureRef);
            glBindTexture(GL_TEXTURE_2D, mTexture);
        } else {
            generateTexture();
            // Null bytes reserve storage with undefined contents; without storage the attachment
            // would be incomplete and could not be drawn into.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width(), height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        // A texture from the cache has not been through generateTexture(). GL's default minifying
        // filter expects mipmaps, which this texture lacks, and ES 2 needs clamp-to-edge for sizes
        // that are not powers of two.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLXFramebuffer::~GLXFramebuffer() {
    mPixelBufferRef = nullptr;
    bool current = glContextIsCurrent();
    // Dropping mTextureRef is the release for a texture from the cache. glDeleteTextures is for
    // names made by generateTexture(), and only in their own context: in another one the same
    // number may name a different texture.
    if (mTextureRef) {
        mTextureRef = nullptr;
    } else if (mTexture != 0 && current) {
        glDeleteTextures(1, &mTexture);
    }
    if (mFramebuffer != 0 && current) {
        glDeleteFramebuffers(1, &mFramebuffer);
    }
}

bool GLXFramebuffer::glContextIsCurrent() const {
    auto context = mGLContext.lock();
    return context && context->isCurrentOnThisThread();
}

void GLXFramebuffer::generateTexture() {
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &mTexture);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void GLXFramebuffer::lock() {
    ++mReferenceCount;
}

void GLXFramebuffer::unlock() {
    --mReferenceCount;
    // After two locks the count goes 2, 1, 0, and only the second unlock clears the texture.
    if (mReferenceCount == 0 && mOption == 0) {
        clearTexture();
    }
}

void GLXFramebuffer::clearAllLocks() {
    mReferenceCount = 0;
    clearTexture();
}

void GLXFramebuffer::clearTexture() {
    // A render target keeps its texture for life: its framebuffer object stays attached to it, and a texture given
    // back to the cache would be lent to another buffer while still drawn into here.
    if (mTextureRef && mOption != 2) {
        mTextureRef = nullptr;
        // With the name at 0, the next loadTextureWithBytes() generates a texture instead of
        // binding one already given back.
        mTexture = 0;
    }
}

void GLXFramebuffer::activate() {
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glViewport(0, 0, width(), height());
}

void GLXFramebuffer::loadTextureWithBytes(const void* bytes, GLenum format) {
    if (mTexture == 0) {
        generateTexture();
    }
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width(), height(), 0, format, GL_UNSIGNED_BYTE, bytes);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GLXFramebuffer::loadTextureWithSampleBuffer(const pf::CMSampleBufferRef& sampleBuffer, GLenum format) {
    pf::CVImageBufferRef image = sampleBuffer ? sampleBuffer->imageBuffer() : nullptr;
    if (auto cache = mTextureCacheRef.lock()) {
        // The previous frame's texture goes back before the next is requested, so a missing image
        // does not leave the old frame in place.
        clearTexture();
        if (!image) {
            return;
        }
        glActiveTexture(GL_TEXTURE2);
        pf::CVOpenGLESTextureRef texture;
        if (pf::CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, image, nullptr, GL_TEXTURE_2D, GL_RGBA,
                                                             width(), height(), format, GL_UNSIGNED_BYTE, 0,
                                                             &texture) != pf::kCVReturnSuccess) {
            return;
        }
        mTextureRef = std::move(texture);
        mTexture = pf::CVOpenGLESTextureGetName(mTextureRef);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return;
    }
    // Without a cache the bytes are uploaded, which reads width x height pixels: only a buffer of that size will do.
    if (!image || image->width() != size_t(width()) || image->height() != size_t(height())) {
        return;
    }
    // The base address may be read only between lock and unlock. glTexImage2D has copied the
    // pixels when it returns, so the unlock can follow at once.
    pf::CVPixelBufferLockBaseAddress(image, pf::kCVPixelBufferLock_ReadOnly);
    loadTextureWithBytes(image->baseAddress(), format);
    pf::CVPixelBufferUnlockBaseAddress(image, pf::kCVPixelBufferLock_ReadOnly);
}
