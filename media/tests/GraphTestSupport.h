#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageOutput.h"
#include "media/gl/GLXImageShaders.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/CVPixelBufferPool.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/gl/CVOpenGLESTextureCache.h"
#include "platform/gl/tests/GLTestSupport.h"

// Test ends of the filter graph: a source pushing 32BGRA pixel buffers through option-0 framebuffers, and a sink
// that copies its input into a pool buffer linked to a texture as GL_BGRA and locks it (as the movie writer does),
// so every frame, whatever its framebuffer's option, reads back alike.
namespace graphtest {

using pf::gltest::Pixels;

constexpr int kSize = 64;

inline pf::CMTime seconds(double s) {
    return pf::CMTimeMakeWithSeconds(s, 600);
}

// A 32BGRA buffer holding the bytes.
inline pf::CVPixelBufferRef pixelBuffer(const Pixels& bgra, int w = kSize, int h = kSize) {
    pf::CVPixelBufferRef buffer;
    pf::CVPixelBufferCreate(nullptr, size_t(w), size_t(h), pf::kCVPixelFormatType_32BGRA, nullptr, &buffer);
    EXPECT_EQ(buffer->dataSize(), bgra.size());
    std::copy_n(bgra.begin(), std::min(bgra.size(), buffer->dataSize()), buffer->baseAddress());
    return buffer;
}

// A w x h RGBA picture of one colour.
inline Pixels solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a, int w = kSize, int h = kSize) {
    Pixels out(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < out.size(); i += 4) {
        out[i] = r;
        out[i + 1] = g;
        out[i + 2] = b;
        out[i + 3] = a;
    }
    return out;
}

// Pushes frames of 32BGRA pixel buffers, each through an option-0 framebuffer of the context.
class FrameSource : public GLXImageOutput {
public:
    // What a source does when it starts: prepares its targets on the context.
    void start(const std::shared_ptr<GLXImageContext>& context) {
        mContext = context;
        for (const auto& target : targets()) {
            target->prepareToProcessWithContext(context);
        }
    }
    void push(const pf::CVPixelBufferRef& buffer, pf::CMTime time) {
        auto framebuffer = context()->fetchFramebufferWithOption(0);
        framebuffer->loadTextureWithSampleBuffer(
            pf::CMSampleBuffer::createForImageBuffer(buffer, time, pf::CMTimeMake(1, 30)), GL_BGRA);
        mOutputFramebuffer = framebuffer;
        informTargetsAboutNewFrameAtTime(time);
    }
    // An RGBA picture of the context's size, sent as 32BGRA.
    void pushRGBA(const Pixels& rgba, pf::CMTime time) {
        pf::CGSize size = context()->size();
        push(pixelBuffer(pf::gltest::swizzle(rgba), int(size.width), int(size.height)), time);
    }
    // Its frames go up as 32BGRA.
    GLenum outputTextureFormat() const override { return GL_BGRA; }
    // A frame time without a framebuffer.
    void pushNothing(pf::CMTime time) { informTargetsAboutNewFrameAtTime(time); }
    // Hands on a framebuffer of its own (locked once for the push).
    void pushFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, pf::CMTime time) {
        framebuffer->lock();
        mOutputFramebuffer = framebuffer;
        informTargetsAboutNewFrameAtTime(time);
    }
    bool finish() {
        bool ok = true;
        for (const auto& target : targets()) {
            ok = target->finishProcessing() && ok;
        }
        removeAllTargets();
        return ok;
    }
    void cancel() {
        for (const auto& target : targets()) {
            target->cancelProcessing();
        }
        removeAllTargets();
    }
};

// Renders each frame into a pool buffer linked as GL_BGRA, waits for the GPU, locks the buffer and keeps a copy of
// its bytes (turned to RGBA). Records what it was told.
class ReadbackSink : public GLXImageInput {
public:
    struct Frame {
        pf::CMTime time;
        Pixels rgba;
        bool hadInput = false;
        int inputLocks = 0; // the input's lock count when the frame was ready
        const GLXFramebuffer* input = nullptr;
    };

    void didAddToImageOutput(GLXImageOutput&) override { ++added; }
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput&) override {
        if (framebuffer) {
            framebuffer->lock();
        }
        if (mInput) {
            mInput->unlock();
        }
        mInput = framebuffer;
    }
    void prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>& context) override {
        ++prepared;
        if (mBuffer) {
            return;
        }
        mSize = context->size();
        int w = int(mSize.width), h = int(mSize.height);
        pf::CVPixelBufferPoolRef pool;
        pf::CVPixelBufferPoolCreate(
            nullptr, nullptr,
            pf::Dictionary::create({{pf::kCVPixelBufferWidthKey, pf::Number::numberWithInt(w)},
                                    {pf::kCVPixelBufferHeightKey, pf::Number::numberWithInt(h)}}),
            &pool);
        pf::CVPixelBufferPoolCreatePixelBuffer(nullptr, pool, &mBuffer);
        pf::CVOpenGLESTextureCacheCreate(nullptr, nullptr, context->openGLESContext(), nullptr, &mCache);
        pf::CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, mCache, mBuffer, nullptr, GL_TEXTURE_2D, GL_RGBA, w,
                                                         h, GL_BGRA, GL_UNSIGNED_BYTE, 0, &mTexture);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               pf::CVOpenGLESTextureGetName(mTexture), 0);
        mProgram = GLShaderProgram::create(kGLXImageVertexShaderString, kGLXImagePassthroughFragmentShaderString);
        mProgram->addAttribute("position");
        mProgram->addAttribute("inputTextureCoordinate");
        mProgram->link();
    }
    void newFrameReadyAtTime(pf::CMTime time, GLXImageOutput&) override {
        Frame frame;
        frame.time = time;
        frame.hadInput = mInput != nullptr;
        frame.inputLocks = mInput ? mInput->referenceCount() : 0;
        frame.input = mInput.get();
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glViewport(0, 0, GLsizei(mSize.width), GLsizei(mSize.height));
        mProgram->use();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE4);
        glBindTexture(GL_TEXTURE_2D, mInput ? mInput->texture() : 0);
        glUniform1i(mProgram->locationForUniform("inputImageTexture"), 4);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kGLXImageQuadPositions);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kGLXImageQuadTextureCoordinates);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
        pf::CVPixelBufferLockBaseAddress(mBuffer, pf::kCVPixelBufferLock_ReadOnly);
        frame.rgba = pf::gltest::swizzle(Pixels(mBuffer->baseAddress(), mBuffer->baseAddress() + mBuffer->dataSize()));
        pf::CVPixelBufferUnlockBaseAddress(mBuffer, pf::kCVPixelBufferLock_ReadOnly);
        if (mInput) {
            mInput->unlock();
            mInput = nullptr;
        }
        frames.push_back(std::move(frame));
        if (onFrame) {
            onFrame();
        }
    }
    bool finishProcessing() override {
        ++finished;
        release();
        return finishResult;
    }
    void cancelProcessing() override {
        ++cancelled;
        release();
    }
    ~ReadbackSink() override {
        // The framebuffer object goes with the GL context; the cache texture goes back to its cache.
        mTexture = nullptr;
    }

    const std::shared_ptr<GLXFramebuffer>& input() const { return mInput; }

    std::vector<Frame> frames;
    std::function<void()> onFrame;
    int added = 0, prepared = 0, finished = 0, cancelled = 0;
    bool finishResult = true;

private:
    void release() {
        if (mInput) {
            mInput->unlock();
            mInput = nullptr;
        }
    }

    std::shared_ptr<GLXFramebuffer> mInput;
    pf::CGSize mSize{0, 0};
    pf::CVPixelBufferRef mBuffer;
    pf::CVOpenGLESTextureCacheRef mCache;
    pf::CVOpenGLESTextureRef mTexture;
    GLuint mFramebuffer = 0;
    std::shared_ptr<GLShaderProgram> mProgram;
};

// A context of kSize x kSize and a way to run on its thread.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override { context = GLXImageContext::create(pf::CGSize{kSize, kSize}, 0.5); }
    void TearDown() override {
        if (context) {
            context->invalidate();
        }
    }
    // Runs on the GL thread and waits.
    void gl(const std::function<void()>& block) { context->runSynchronously(block); }

    std::shared_ptr<GLXImageContext> context;
};

} // namespace graphtest
