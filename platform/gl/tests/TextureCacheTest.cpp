/*
 * Checks the GL texture cache against a live context by sending known pixels through cache
 * textures and comparing the bytes that come back. Two kinds of pixel buffer are covered: a
 * CPU-filled one, whose bytes are uploaded into a pooled texture, and a surface-backed one, whose
 * texture is linked, so that locking the buffer on the GL thread reads the rendered pixels into
 * it. The fixture supplies the context and the cache, and small helpers make buffers, pools and
 * copies of their bytes. The last test covers arguments and threads for which the cache must
 * refuse to make a texture.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/av/core/CVPixelBufferPool.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/gl/CVOpenGLESTextureCache.h"
#include "platform/gl/tests/GLTestSupport.h"

namespace pf {
namespace {

using namespace gltest;

// Makes a 32BGRA buffer holding the given bytes. The copy does not check the length, so bytes must
// fit the buffer's storage: a 16 by 8 buffer takes 16 * 8 * 4 = 512 bytes.
CVPixelBufferRef filledBuffer(int w, int h, const Pixels& bytes) {
    CVPixelBufferRef buffer;
    EXPECT_EQ(kCVReturnSuccess, CVPixelBufferCreate(nullptr, w, h, kCVPixelFormatType_32BGRA, nullptr, &buffer));
    std::copy(bytes.begin(), bytes.end(), buffer->baseAddress());
    return buffer;
}

CVPixelBufferPoolRef pool(int w, int h) {
    CVPixelBufferPoolRef out;
    auto attributes = Dictionary::create(
        {{kCVPixelBufferPixelFormatTypeKey, Number::numberWithUnsignedInt(kCVPixelFormatType_32BGRA)},
         {kCVPixelBufferWidthKey, Number::numberWithInt(w)},
         {kCVPixelBufferHeightKey, Number::numberWithInt(h)}});
    EXPECT_EQ(kCVReturnSuccess, CVPixelBufferPoolCreate(nullptr, nullptr, attributes, &out));
    return out;
}

// Copies the storage without locking the buffer, so the call itself triggers no read-back. That is
// what lets a test see the contents as they stood before a lock.
Pixels bufferBytes(const CVPixelBufferRef& buffer) {
    return Pixels(buffer->baseAddress(), buffer->baseAddress() + buffer->dataSize());
}

// Reads a texture back through a framebuffer object of its own, in the given format.
Pixels readTexture(GLuint texture, int w, int h, GLenum format) {
    GLuint framebuffer = makeFramebuffer(texture);
    Pixels out = readPixels(w, h, format);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return out;
}

// Members are destroyed in reverse order of declaration, so the cache goes before the context
// holder it was created with. Swapping the two fields would leave the cache to be torn down after
// mCurrent is gone.
class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mCurrent.context());
        ASSERT_EQ(kCVReturnSuccess,
                  CVOpenGLESTextureCacheCreate(nullptr, nullptr, mCurrent.context(), nullptr, &mCache));
    }
    CurrentContext mCurrent;
    CVOpenGLESTextureCacheRef mCache;
};

// Every (internal format, data format) pair the filters upload, with the bytes in either order, reads back as given:
// plain textures and cache textures over CPU-filled and surface-backed 32BGRA buffers.
TEST_F(TextureCacheTest, UploadsReadBackEqualToTheSource) {
    enum class Path { Plain, CacheFilled, CacheLinked };
    struct Case {
        const char* name;
        Path path;
        GLint internalFormat;
        GLenum format;
        bool bgraBytes; // the source bytes are in B, G, R, A order (else R, G, B, A)
    };
    const Case cases[] = {
        {"plain RGBA/RGBA, series bytes", Path::Plain, GL_RGBA, GL_RGBA, false},
        {"plain RGBA/BGRA, picture bytes", Path::Plain, GL_RGBA, GL_BGRA, true},
        {"plain BGRA/BGRA", Path::Plain, GL_BGRA, GL_BGRA, true},
        {"cache RGBA/BGRA, movie frame", Path::CacheFilled, GL_RGBA, GL_BGRA, true},
        {"cache RGBA/RGBA over BGRA bytes", Path::CacheFilled, GL_RGBA, GL_RGBA, true},
        {"cache BGRA/BGRA", Path::CacheFilled, GL_BGRA, GL_BGRA, true},
        {"linked RGBA/RGBA, render target", Path::CacheLinked, GL_RGBA, GL_RGBA, true},
        {"linked RGBA/BGRA, writer target", Path::CacheLinked, GL_RGBA, GL_BGRA, true},
    };
    // A row is 37 * 4 = 148 bytes, which is 18 * 8 + 4, so an alignment of 8 would pad it to 152
    // and shift each later row.
    constexpr int kW = 37, kH = 23; // odd sizes: rows not multiples of 8
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels source = pattern(kW, kH, 7);
        GLuint texture = 0;
        // Declared outside the branch so that the reference lasts until the end of the iteration;
        // texture above is only a GL name and keeps nothing alive.
        CVOpenGLESTextureRef cacheTexture;
        if (c.path == Path::Plain) {
            texture = makeTexture(kW, kH, c.internalFormat, c.format, source.data());
        } else {
            CVPixelBufferRef buffer = filledBuffer(kW, kH, source);
            // The flag has to be set before the texture is made, because the choice between a
            // linked and an uploaded texture is checked right after creation.
            buffer->setIOSurfaceBacked(c.path == Path::CacheLinked);
            ASSERT_EQ(kCVReturnSuccess, CVOpenGLESTextureCacheCreateTextureFromImage(
                                            nullptr, mCache, buffer, nullptr, GL_TEXTURE_2D, c.internalFormat, kW, kH,
                                            c.format, GL_UNSIGNED_BYTE, 0, &cacheTexture));
            EXPECT_EQ(c.path == Path::CacheLinked, cacheTexture->isLinked());
            EXPECT_EQ(GLenum(GL_TEXTURE_2D), CVOpenGLESTextureGetTarget(cacheTexture));
            texture = CVOpenGLESTextureGetName(cacheTexture);
        }
        ASSERT_NE(0u, texture);
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
        // Read in the upload's own format: the bytes as given. In the other order: each pixel swizzled.
        GLenum other = c.format == GL_RGBA ? GLenum(GL_BGRA) : GLenum(GL_RGBA);
        EXPECT_EQ(source, readTexture(texture, kW, kH, c.format));
        // BGRA and RGBA differ by an exchange of the first and third bytes: a pixel uploaded as 1,
        // 2, 3, 4 must read as 3, 2, 1, 4 in the other format.
        EXPECT_EQ(swizzle(source), readTexture(texture, kW, kH, other));
        // Only the plain texture is the test's own to delete; the cache texture is let go when
        // cacheTexture leaves scope.
        if (c.path == Path::Plain) {
            glDeleteTextures(1, &texture);
        }
    }
}

// A movie frame (CPU-filled) is sampled as its pixels; released, its texture goes back to the pool and the next
// frame of that size is uploaded into it.
TEST_F(TextureCacheTest, CpuFilledBufferIsSampledAndItsTextureReused) {
    constexpr int kSize = 64;
    Program p = buildProgram(kQuadVertexShader, kPassThroughFragmentShader);
    ASSERT_TRUE(p.linked);
    GLuint output = makeTexture(kSize, kSize, GL_RGBA, GL_RGBA, nullptr);
    GLuint framebuffer = makeFramebuffer(output);
    GLuint firstName = 0;
    for (uint32_t frame = 0; frame < 3; ++frame) {
        Pixels source = pattern(kSize, kSize, frame + 1);
        CVPixelBufferRef buffer = filledBuffer(kSize, kSize, source);
        CVOpenGLESTextureRef texture;
        ASSERT_EQ(kCVReturnSuccess,
                  CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, mCache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA,
                                                               kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, 0, &texture));
        EXPECT_FALSE(texture->isLinked());
        EXPECT_FALSE(buffer->hasLockHook());
        if (frame == 0) {
            firstName = CVOpenGLESTextureGetName(texture);
        } else {
            EXPECT_EQ(firstName, CVOpenGLESTextureGetName(texture));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kSize, kSize);
        bindSampler(p.program, "inputImageTexture", 2, CVOpenGLESTextureGetName(texture));
        drawQuad(p.program);
        EXPECT_EQ(source, readPixels(kSize, kSize, GL_BGRA)) << frame;
        // Dropping the reference is what returns the texture. The count is 1 after each frame, not
        // 1, 2, 3, because the next frame takes the pooled texture out before giving it back.
        texture.reset();
        EXPECT_EQ(1u, mCache->pooledTextureCount());
    }
    // A texture let go on another thread goes back to the pool all the same, for the GL thread to reuse.
    CVOpenGLESTextureRef texture;
    CVPixelBufferRef buffer = filledBuffer(kSize, kSize, pattern(kSize, kSize, 9));
    ASSERT_EQ(kCVReturnSuccess,
              CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, mCache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA,
                                                           kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, 0, &texture));
    EXPECT_EQ(firstName, CVOpenGLESTextureGetName(texture));
    // The reference is moved, not copied, into the thread, so the reset there drops the test's
    // last one. Joining first makes the count below see its effect.
    std::thread([moved = std::move(texture)]() mutable { moved.reset(); }).join();
    EXPECT_EQ(1u, mCache->pooledTextureCount());
    CVOpenGLESTextureCacheFlush(mCache, 0);
    EXPECT_EQ(0u, mCache->pooledTextureCount());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &output);
    glDeleteProgram(p.program);
}

// The writer's path: a pool buffer with a linked texture as colour attachment of its framebuffer; each frame is
// rendered, finished, and the buffer locked read-only: the lock finds the frame in the buffer. The lock leaves the
// framebuffer, texture, viewport and pack alignment as the writer had them.
TEST_F(TextureCacheTest, LinkedPoolBufferHoldsTheRenderAtEachLock) {
    constexpr int kW = 63, kH = 40; // odd width: a pack alignment of 8 would pad the rows
    auto writerPool = pool(kW, kH);
    CVPixelBufferRef buffer;
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferPoolCreatePixelBuffer(nullptr, writerPool, &buffer));
    ASSERT_TRUE(buffer->isIOSurfaceBacked());
    CVOpenGLESTextureRef target;
    ASSERT_EQ(kCVReturnSuccess,
              CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, mCache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA, kW,
                                                           kH, GL_BGRA, GL_UNSIGNED_BYTE, 0, &target));
    ASSERT_TRUE(target->isLinked());
    ASSERT_TRUE(buffer->hasLockHook());

    Program p = buildProgram(kQuadVertexShader, kPassThroughFragmentShader);
    Pixels frames[2] = {pattern(kW, kH, 11, true), pattern(kW, kH, 12, true)};
    // The inputs are BGRA bytes in RGBA textures, like the target, so a pass-through draw should
    // leave the frame's own bytes in the buffer.
    GLuint inputs[2] = {makeTexture(kW, kH, GL_RGBA, GL_BGRA, frames[0].data()),
                        makeTexture(kW, kH, GL_RGBA, GL_BGRA, frames[1].data())};
    GLuint writerFramebuffer = 0;
    // Unit 1 is made active before the target is bound. The draws use unit 4, so the target stays
    // bound to unit 1 throughout the loop, where the check after each lock looks for it.
    glActiveTexture(GL_TEXTURE1);
    glGenFramebuffers(1, &writerFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, writerFramebuffer);
    glBindTexture(GL_TEXTURE_2D, CVOpenGLESTextureGetName(target));
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, CVOpenGLESTextureGetName(target), 0);
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));

    for (int frame = 0; frame < 2; ++frame) {
        glBindFramebuffer(GL_FRAMEBUFFER, writerFramebuffer);
        glViewport(0, 0, kW, kH);
        glClear(GL_COLOR_BUFFER_BIT);
        bindSampler(p.program, "inputImageTexture", 4, inputs[frame]);
        drawQuad(p.program);
        glFinish();
        // Finishing the draw alone must not change the buffer; the pixels arrive with the lock.
        // Frame 0 is left out because no earlier frame has been read back to compare with.
        if (frame == 1) {
            // Before the lock the buffer still holds the previous frame.
            EXPECT_EQ(frames[0], bufferBytes(buffer));
        }
        // The writer's state, then the lock it makes before appending.
        glActiveTexture(GL_TEXTURE4);
        glViewport(1, 2, 30, 20);
        // With an alignment of 8 each 252-byte row (63 * 4) would be packed at a stride of 256.
        // The bytes compared after the lock therefore match only if the read-back packs rows
        // tightly, and the check further down needs the 8 put back afterwards.
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        ASSERT_EQ(kCVReturnSuccess, CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly));
        EXPECT_EQ(frames[frame], bufferBytes(buffer)) << frame;
        CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);

        GLint bound = 0, texture = 0, alignment = 0, viewport[4] = {};
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        // The 2D binding belongs to the active unit. This reads unit 4, where bindSampler put the
        // input, and so also shows that the active unit was kept; unit 1 is checked separately
        // below.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(GLint(writerFramebuffer), bound);
        EXPECT_EQ(GLint(inputs[frame]), texture);
        EXPECT_EQ(8, alignment);
        EXPECT_EQ(1, viewport[0]);
        EXPECT_EQ(2, viewport[1]);
        EXPECT_EQ(30, viewport[2]);
        EXPECT_EQ(20, viewport[3]);
        glActiveTexture(GL_TEXTURE1);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        EXPECT_EQ(GLint(CVOpenGLESTextureGetName(target)), texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // A lock on another thread (no context there) reads nothing: the buffer keeps the last frame.
    glBindFramebuffer(GL_FRAMEBUFFER, writerFramebuffer);
    // White differs from the second frame, so a lock that did read the target would overwrite the
    // buffer and fail the comparison.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    std::thread([&] {
        CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
        CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    }).join();
    EXPECT_EQ(frames[1], bufferBytes(buffer));

    // Released, the texture no longer reads into the buffer.
    target.reset();
    // This lock runs on the GL thread with its context current, and the white clear was never
    // fetched. The buffer keeping the second frame thus comes from the release of the texture and
    // not from the thread.
    CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    EXPECT_EQ(frames[1], bufferBytes(buffer));

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &writerFramebuffer);
    glDeleteTextures(2, inputs);
    glDeleteProgram(p.program);
}

// A render target made as the filters make theirs (a buffer with surface properties, GL_RGBA): linked, and read back
// in the texture's own format.
TEST_F(TextureCacheTest, SurfaceBufferIsLinkedAndReadInItsFormat) {
    CVPixelBufferRef buffer;
    auto attributes = Dictionary::create({{kCVPixelBufferIOSurfacePropertiesKey, Dictionary::create()}});
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferCreate(nullptr, 8, 8, kCVPixelFormatType_32BGRA, attributes, &buffer));
    ASSERT_TRUE(buffer->isIOSurfaceBacked());
    CVOpenGLESTextureRef texture;
    ASSERT_EQ(kCVReturnSuccess,
              CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, mCache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA, 8,
                                                           8, GL_RGBA, GL_UNSIGNED_BYTE, 0, &texture));
    GLuint framebuffer = makeFramebuffer(CVOpenGLESTextureGetName(texture));
    glViewport(0, 0, 8, 8);
    glClearColor(1, 0, 0, 1); // red
    glClear(GL_COLOR_BUFFER_BIT);
    CVPixelBufferLockBaseAddress(buffer, 0);
    // Red comes back as 255, 0, 0, 255, in RGBA order, although the buffer's pixel format is
    // 32BGRA, where red would be 0, 0, 255, 255. The data format given when the texture was made
    // decides the order.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), Pixels(buffer->baseAddress(), buffer->baseAddress() + 4));
    CVPixelBufferUnlockBaseAddress(buffer, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

// Starts from a call that would fit a 16 by 8 buffer and varies it, expecting a specific error
// code and a null texture each time. Afterwards come a null image, a null context and a call from
// another thread.
TEST_F(TextureCacheTest, WrongSizePlaneOrPixelSizeGivesTheErrorAndNoTexture) {
    CVPixelBufferRef buffer = filledBuffer(16, 8, pattern(16, 8, 1));
    struct Case {
        const char* name;
        GLenum target;
        GLint internalFormat;
        GLsizei width, height;
        GLenum format, type;
        size_t plane;
        CVReturn expected;
    };
    // The size must match the buffer exactly: 16 by 4 would fit inside it and is still refused.
    // The pixel must take four bytes like 32BGRA, which rules out the layouts of 1, 2, 3 and 16
    // bytes. A second plane and a cube map target are argument errors instead.
    const Case cases[] = {
        {"wider than the buffer", GL_TEXTURE_2D, GL_RGBA, 17, 8, GL_BGRA, GL_UNSIGNED_BYTE, 0, kCVReturnInvalidSize},
        {"lower than the buffer", GL_TEXTURE_2D, GL_RGBA, 16, 4, GL_BGRA, GL_UNSIGNED_BYTE, 0, kCVReturnInvalidSize},
        {"zero size", GL_TEXTURE_2D, GL_RGBA, 0, 0, GL_BGRA, GL_UNSIGNED_BYTE, 0, kCVReturnInvalidSize},
        {"negative size", GL_TEXTURE_2D, GL_RGBA, -16, 8, GL_BGRA, GL_UNSIGNED_BYTE, 0, kCVReturnInvalidSize},
        {"second plane", GL_TEXTURE_2D, GL_RGBA, 16, 8, GL_BGRA, GL_UNSIGNED_BYTE, 1, kCVReturnInvalidArgument},
        {"luminance, one byte", GL_TEXTURE_2D, GL_LUMINANCE, 16, 8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0,
         kCVReturnInvalidPixelFormat},
        {"RGB, three bytes", GL_TEXTURE_2D, GL_RGB, 16, 8, GL_RGB, GL_UNSIGNED_BYTE, 0, kCVReturnInvalidPixelFormat},
        {"565, two bytes", GL_TEXTURE_2D, GL_RGB, 16, 8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0,
         kCVReturnInvalidPixelFormat},
        {"float RGBA, sixteen bytes", GL_TEXTURE_2D, GL_RGBA, 16, 8, GL_RGBA, GL_FLOAT, 0, kCVReturnInvalidPixelFormat},
        {"cube map", GL_TEXTURE_CUBE_MAP, GL_RGBA, 16, 8, GL_BGRA, GL_UNSIGNED_BYTE, 0, kCVReturnInvalidArgument},
    };
    for (const Case& c : cases) {
        CVOpenGLESTextureRef out;
        EXPECT_EQ(c.expected, CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, mCache, buffer, nullptr, c.target,
                                                                           c.internalFormat, c.width, c.height,
                                                                           c.format, c.type, c.plane, &out))
            << c.name;
        EXPECT_EQ(nullptr, out) << c.name;
    }
    CVOpenGLESTextureRef out;
    EXPECT_EQ(kCVReturnInvalidArgument,
              CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, mCache, nullptr, nullptr, GL_TEXTURE_2D, GL_RGBA,
                                                           16, 8, GL_BGRA, GL_UNSIGNED_BYTE, 0, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0u, CVOpenGLESTextureGetName(nullptr));
    CVOpenGLESTextureCacheRef noCache;
    EXPECT_EQ(kCVReturnInvalidArgument, CVOpenGLESTextureCacheCreate(nullptr, nullptr, nullptr, nullptr, &noCache));
    EXPECT_EQ(nullptr, noCache);

    // Off the GL thread (the cache's context is not current there) nothing is made.
    CVReturn offThread = kCVReturnSuccess;
    // offThread starts as success, so the expected error can only come from the call itself. The
    // join ends the thread's writes before the value is read.
    std::thread([&] {
        CVOpenGLESTextureRef texture;
        offThread = CVOpenGLESTextureCacheCreateTextureFromImage(
            nullptr, mCache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA, 16, 8, GL_BGRA, GL_UNSIGNED_BYTE, 0, &texture);
        EXPECT_EQ(nullptr, texture);
        CVOpenGLESTextureCacheFlush(mCache, 0);
    }).join();
    EXPECT_EQ(kCVReturnError, offThread);
    // The refusals must come before GL is reached: a width of -16 passed on to glTexImage2D, for
    // one, would leave GL_INVALID_VALUE here.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

} // namespace
} // namespace pf
