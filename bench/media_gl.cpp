// B3, the GL filter step beside a bare EGL + GLES2 loop making the same calls, in the same run: per frame a 480 x 480
// BGRA frame uploaded through the texture cache, three blend passes, and the result read back through a pool buffer
// linked to the last pass's texture (locked as the movie writer locks it). The bare loop uploads with
// glTexSubImage2D and reads back with glReadPixels itself. Wall-clock time per frame (llvmpipe renders on threads
// of its own), the median of batches, each side's batches taken in turns, first one side first, then the other. Run it
// on all cores and under `taskset -c 0,1`.
//
// B3 graph: the same step through the filter graph's own nodes on their GL thread, as the effect chain wires them:
// per frame a 480 x 480 BGRA frame uploaded through an option-0 framebuffer, the five two-input passes cover, add,
// mask, normal and normal (the overlays are still pictures in option-1 framebuffers), and the last pass's render
// target read back through its linked pixel buffer; beside a bare EGL + GLES2 loop making the same upload, the same
// five draws with the same shaders, and a glReadPixels.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "bench/BenchMain.h"
#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageAddBlendFilter.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageCoverBlendFilter.h"
#include "media/gl/GLXImageMaskFilter.h"
#include "media/gl/GLXImageNormalBlendFilter.h"
#include "media/gl/GLXImageShaders.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/CVPixelBufferPool.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/gl/CVOpenGLESTextureCache.h"
#include "platform/gl/EAGLContext.h"
#include "platform/gl/GLES2.h"

namespace {

using Clock = std::chrono::steady_clock;
// Side in pixels of every frame, overlay and render target here. A tightly packed image is 480 *
// 480 * 4 = 921600 bytes, the size pattern() fills and the pixel vectors of the bare sides hold.
constexpr int kSize = 480;
// Frame numbers restart at 0 in each batch, so a batch ends on n = 29 and, through n % 2, on
// gFrames[1]. Both sides share this count, which is why their last frames can be compared in
// main().
constexpr int kFramesPerBatch = 30;
// An even count lets each side go first equally often: 8 of the 16 batches.
constexpr int kBatches = 16;

// Also linked with the fragment shaders of the filter nodes in GraphBare::make, so the two
// varyings must keep the names those shaders read, and the attributes the names program() binds.
const char* kVertexShader = R"(
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
attribute vec4 inputTextureCoordinate2;
varying vec2 textureCoordinate;
varying vec2 textureCoordinate2;
void main() {
    gl_Position = position;
    textureCoordinate = inputTextureCoordinate.xy;
    textureCoordinate2 = inputTextureCoordinate2.xy;
}
)";

// The normal blend of the effect chain.
const char* kBlendShader = R"(
varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
void main() {
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = vec4(c1.rgb * (1.0 - c2.a) + c2.rgb * c2.a, 1.0);
}
)";

// Fills one image with xorshift noise that depends on the seed alone, so every run and both sides
// work on the same bytes. A state of zero would stay zero for ever; the multiplier and the + 1
// give a nonzero start for the seeds used in main(), for example 2654435762 for seed 1.
std::vector<uint8_t> pattern(uint32_t seed) {
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Takes bits 11 to 18 of the state; the higher bits are cut off by the cast.
        b = uint8_t(x >> 11);
    }
    return out;
}

// Links the shared vertex shader with the given fragment shader. Needs a current context, which
// then owns the program.
GLuint program(const char* fragmentShader = kBlendShader) {
    auto compile = [](GLenum kind, const char* text) {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint p = glCreateProgram();
    glAttachShader(p, compile(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(p, compile(GL_FRAGMENT_SHADER, fragmentShader));
    // A binding takes effect at the next link, so these three calls must stand before
    // glLinkProgram. The fixed slots 0, 1 and 2 let the pass() functions set up vertex data
    // without asking any program for its locations.
    glBindAttribLocation(p, 0, "position");
    glBindAttribLocation(p, 1, "inputTextureCoordinate");
    glBindAttribLocation(p, 2, "inputTextureCoordinate2");
    glLinkProgram(p);
    return p;
}

// Makes a kSize x kSize texture and leaves it bound on the active unit. With null bytes only the
// storage is allocated, which is how the render targets are made.
GLuint texture(const uint8_t* bytes, GLenum format) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // 480 is not a power of two, and GLES2 samples such a texture as black unless it is clamped to
    // the edge and filtered without mipmaps. The default wrap and minifying modes meet neither
    // condition.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, format, GL_UNSIGNED_BYTE, bytes);
    return t;
}

// Wraps texture t as the colour target of a new framebuffer, which stays bound on return. The
// framebuffer refers to the texture's storage, so drawing into it changes what later passes sample
// from t.
GLuint framebuffer(GLuint t) {
    GLuint f = 0;
    glGenFramebuffers(1, &f);
    glBindFramebuffer(GL_FRAMEBUFFER, f);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
    return f;
}

// What both sides share: the program, the overlay and two intermediate render targets.
struct Graph {
    GLuint program = 0, overlay = 0;
    // framebuffers[i] draws into targets[i]; a pass writes through the one and the next pass reads
    // through the other.
    GLuint targets[2] = {}, framebuffers[2] = {};
    GLint base = -1, over = -1;

    // Call with the side's context current: the ids made here mean nothing in the other side's
    // context, so each side keeps a Graph of its own.
    void make(const std::vector<uint8_t>& overlayBytes) {
        // The leading colons pick the free function; the member of the same name hides it here.
        program = ::program();
        base = glGetUniformLocation(program, "inputImageTexture");
        over = glGetUniformLocation(program, "inputImageTexture2");
        overlay = texture(overlayBytes.data(), GL_RGBA);
        for (int i = 0; i < 2; ++i) {
            targets[i] = texture(nullptr, GL_RGBA);
            framebuffers[i] = framebuffer(targets[i]);
        }
    }

    // Draws input blended with the overlay over the whole of the framebuffer into. The texture
    // behind into must not be input, since GL leaves sampling a texture while drawing to it
    // undefined.
    void pass(GLuint input, GLuint into) const {
        // Four corners in strip order: bottom left, bottom right, top left, top right, which makes
        // two triangles covering the viewport. The coordinates below run from 0 to 1 in the same
        // order, so each texel lands on one pixel without scaling or flipping.
        static const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        static const GLfloat coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
        glBindFramebuffer(GL_FRAMEBUFFER, into);
        glViewport(0, 0, kSize, kSize);
        glUseProgram(program);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, input);
        // A sampler uniform takes the number of a texture unit, not a texture id, so the 2 must
        // match GL_TEXTURE2 above, as the 3 below must match GL_TEXTURE3.
        glUniform1i(base, 2);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, overlay);
        glUniform1i(over, 3);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        // Unit 3 is still the active one after the draw, and into is still bound. Bare::frame
        // relies on the latter for its glReadPixels.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    // Three blends: frame -> A -> B -> out.
    void blend3(GLuint frame, GLuint out) const {
        // Each pass samples the target the pass before it filled, and two intermediates are enough
        // because the third pass goes straight to out.
        pass(frame, framebuffers[0]);
        pass(targets[0], framebuffers[1]);
        pass(targets[1], out);
    }
};

// The two frames alternate by the parity of the frame number, so each upload within a batch brings
// contents that differ from the last one.
std::vector<uint8_t> gFrames[2];
std::vector<uint8_t> gOverlay;
// Gathers one byte per frame from every side and is handed to DoNotOptimize at the end, so the
// readbacks count as used. Only the fact of reading matters; the sum may wrap.
unsigned gSink = 0;

// Ours: the platform layer.
struct Ours {
    std::shared_ptr<pf::EAGLContext> context;
    pf::CVOpenGLESTextureCacheRef cache;
    pf::CVPixelBufferRef sources[2];
    pf::CVPixelBufferRef output;
    pf::CVOpenGLESTextureRef outputTexture;
    GLuint outputFramebuffer = 0;
    Graph graph;

    // Needs gFrames and gOverlay filled. The context is made current before the cache and the GL
    // objects are created, and released at the end so that each side starts its batches from
    // enter().
    void make() {
        context = pf::EAGLContext::createWithAPI(pf::kEAGLRenderingAPIOpenGLES2);
        pf::EAGLContext::setCurrentContext(context);
        pf::CVOpenGLESTextureCacheCreate(nullptr, nullptr, context, nullptr, &cache);
        for (int i = 0; i < 2; ++i) {
            pf::CVPixelBufferCreate(nullptr, kSize, kSize, pf::kCVPixelFormatType_32BGRA, nullptr, &sources[i]);
            // Copies the image as one run of bytes, so it counts on rows of exactly 480 * 4 = 1920
            // bytes with no padding between them.
            std::copy(gFrames[i].begin(), gFrames[i].end(), sources[i]->baseAddress());
        }
        pf::CVPixelBufferPoolRef pool;
        pf::CVPixelBufferPoolCreate(
            nullptr, nullptr,
            pf::Dictionary::create({{pf::kCVPixelBufferWidthKey, pf::Number::numberWithInt(kSize)},
                                    {pf::kCVPixelBufferHeightKey, pf::Number::numberWithInt(kSize)}}),
            &pool);
        pf::CVPixelBufferPoolCreatePixelBuffer(nullptr, pool, &output);
        // Ties a texture to the output buffer once. Every frame then renders into this same
        // texture, and frame() reads the result from the buffer's memory without a glReadPixels.
        pf::CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, output, nullptr, GL_TEXTURE_2D, GL_RGBA, kSize,
                                                         kSize, GL_BGRA, GL_UNSIGNED_BYTE, 0, &outputTexture);
        outputFramebuffer = framebuffer(pf::CVOpenGLESTextureGetName(outputTexture));
        graph.make(gOverlay);
        pf::EAGLContext::setCurrentContext(nullptr);
    }

    // Wraps the source buffer in a texture anew for each frame, so the cost of the cache is part
    // of the measured time. The local input reference lasts until the function returns, past
    // glFinish, so the draws that sample it are done by then.
    void frame(int n) {
        pf::CVOpenGLESTextureRef input;
        pf::CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, sources[n % 2], nullptr, GL_TEXTURE_2D,
                                                         GL_RGBA, kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, 0, &input);
        graph.blend3(pf::CVOpenGLESTextureGetName(input), outputFramebuffer);
        // GL may still be drawing when blend3 returns. The buffer is read by the CPU next, so the
        // passes must have finished first.
        glFinish();
        pf::CVPixelBufferLockBaseAddress(output, pf::kCVPixelBufferLock_ReadOnly);
        // Picks the first byte of pixel n: frame 29 reads byte 29 * 4 = 116. The remainder keeps
        // the index inside the buffer for any n.
        gSink += output->baseAddress()[size_t(n) * 4 % output->dataSize()];
        pf::CVPixelBufferUnlockBaseAddress(output, pf::kCVPixelBufferLock_ReadOnly);
    }
    void enter() { pf::EAGLContext::setCurrentContext(context); }
    void leave() { pf::EAGLContext::setCurrentContext(nullptr); }
} gOurs;

// The bare loop: EGL and GLES2 called directly.
struct Bare {
    // GraphBare creates its context on this display too, so gBare.make() has to run before
    // gGraphBare.make().
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint input = 0, output = 0, outputFramebuffer = 0;
    // Sized once, so no frame pays for an allocation. It keeps the last frame read, which main()
    // compares with the output buffer of Ours.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kSize) * kSize * 4);
    Graph graph;

    void make() {
        // The call belongs to an EGL extension, so its address is looked up at run time. The
        // surfaceless platform needs no window system; all drawing goes to framebuffer objects.
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        eglInitialize(display, nullptr, nullptr);
        // The surface type is set to "don't care" because EGL otherwise asks for configs that
        // support windows, and no surface is ever made here.
        const EGLint attributes[] = {EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES2_BIT,
                                     EGL_SURFACE_TYPE,
                                     EGL_DONT_CARE,
                                     EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        eglChooseConfig(display, attributes, &config, 1, &count);
        // Sets the client API for this thread, which eglCreateContext then uses.
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        enter();
        input = texture(gFrames[0].data(), GL_BGRA);
        output = texture(nullptr, GL_BGRA);
        outputFramebuffer = framebuffer(output);
        graph.make(gOverlay);
        leave();
    }

    // Uploads into the one texture allocated in make(), replacing its contents instead of creating
    // a texture per frame.
    void frame(int n) {
        glBindTexture(GL_TEXTURE_2D, input);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, gFrames[n % 2].data());
        // These four repeat the values texture() has already set, so they change no pixel; they
        // only add their calls to the frame's time.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        graph.blend3(input, outputFramebuffer);
        glFinish();
        // Reads from the framebuffer the last pass left bound, outputFramebuffer. The BGRA order
        // gives the bytes as they lie in the 32BGRA sources of Ours, and main() compares the
        // results byte by byte.
        glReadPixels(0, 0, kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        gSink += pixels[size_t(n) * 4 % pixels.size()];
    }
    void enter() { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }
    void leave() { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
} gBare;

// Seconds per frame of each batch, per side.
std::vector<double> gOursTimes, gBareTimes;

// Works for any type with enter(), frame(n) and leave(). The clock runs only between the two
// context switches, and since each frame ends with glFinish and a readback, no rendering is left
// over when it stops.
template <class Side> double batch(Side& side) {
    side.enter();
    auto start = Clock::now();
    for (int n = 0; n < kFramesPerBatch; ++n) {
        side.frame(n);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    side.leave();
    return seconds;
}

// The two sides take turns batch by batch, so a busy moment of the machine falls on both.
void B3(benchmark::State& state) {
    // Flipped after each iteration, so the order of the batches runs ours, bare, bare, ours and so
    // on.
    bool oursFirst = true;
    for (auto _ : state) {
        double ours = 0, bare = 0;
        if (oursFirst) {
            ours = batch(gOurs);
            bare = batch(gBare);
        } else {
            bare = batch(gBare);
            ours = batch(gOurs);
        }
        oursFirst = !oursFirst;
        gOursTimes.push_back(ours / kFramesPerBatch);
        gBareTimes.push_back(bare / kFramesPerBatch);
        // The library's own report therefore shows the time of both sides together. The figures
        // for each side come from the two vectors, which main() reduces to medians.
        state.SetIterationTime(ours + bare);
    }
}
BENCHMARK(B3)
    ->Name("B3/texture_cache_3_blends_linked_readback_480_vs_bare_egl")
    ->Iterations(kBatches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- B3 graph: the filter graph's nodes beside the bare loop making the same five passes.

// Pushes one framebuffer a frame: a movie frame uploaded through an option-0 framebuffer, or a still picture held in
// an option-1 framebuffer.
class BenchSource : public GLXImageOutput {
public:
    // Passes the context on to the targets known at this moment, so call it after every addTarget
    // on this source. It also has to come before pushFrame and holdPicture, which fetch
    // framebuffers from the context.
    void start(const std::shared_ptr<GLXImageContext>& context) {
        mContext = context;
        for (const auto& target : targets()) {
            target->prepareToProcessWithContext(context);
        }
    }
    void pushFrame(const pf::CMSampleBufferRef& sample, pf::CMTime time) {
        // Fetches a framebuffer for each frame instead of keeping one, so fetching is part of the
        // measured work. It must be set and loaded before the targets are told, since they take
        // their input from it.
        mOutputFramebuffer = context()->fetchFramebufferWithOption(0);
        mOutputFramebuffer->loadTextureWithSampleBuffer(sample, GL_BGRA);
        informTargetsAboutNewFrameAtTime(time);
    }
    // Uploads the still picture once, outside the timed batches; pushPicture then only hands it
    // on. Must run before the first pushPicture, which uses mPicture unchecked.
    void holdPicture(const std::vector<uint8_t>& rgba) {
        mPicture = context()->fetchFramebufferWithOption(1);
        mPicture->loadTextureWithBytes(rgba.data(), GL_RGBA);
    }
    void pushPicture(pf::CMTime time) {
        // Takes one more lock for each push, which pushFrame does not need for a framebuffer it
        // has just fetched. The picture is used again in the next frame, so it has to stay held
        // beyond this one.
        mPicture->lock();
        mOutputFramebuffer = mPicture;
        informTargetsAboutNewFrameAtTime(time);
    }

private:
    std::shared_ptr<GLXFramebuffer> mPicture;
};

// The end of the graph: waits for the GPU and reads the last render target back through its linked pixel buffer.
class LinkedReadback : public GLXImageInput {
public:
    void didAddToImageOutput(GLXImageOutput&) override {}
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput&) override {
        // Locked on arrival and unlocked in newFrameReadyAtTime after the copy, so the render
        // target stays held while its pixels are still wanted. Each call here must be followed by
        // one newFrameReadyAtTime, which uses mInput.
        framebuffer->lock();
        mInput = framebuffer;
    }
    void newFrameReadyAtTime(pf::CMTime, GLXImageOutput&) override {
        // The draws into the linked buffer must be complete before the CPU reads it.
        glFinish();
        const auto& buffer = mInput->pixelBuffer();
        pf::CVPixelBufferLockBaseAddress(buffer, pf::kCVPixelBufferLock_ReadOnly);
        // Unlike the n of the other sides, this count goes on from batch to batch, the warm-up
        // included. It only chooses which byte is summed, so it has no effect on the comparison of
        // frames.
        gSink += buffer->baseAddress()[size_t(frames++) * 4 % buffer->dataSize()];
        // Copies the whole image inside the timed part, as glReadPixels does on the bare side.
        // After the first frame the vector already has the capacity, so no further allocation is
        // needed.
        last.assign(buffer->baseAddress(), buffer->baseAddress() + buffer->dataSize());
        pf::CVPixelBufferUnlockBaseAddress(buffer, pf::kCVPixelBufferLock_ReadOnly);
        // Comes after the copy, because the framebuffer may be given out again once the lock is
        // gone. Clearing mInput drops the reference as well.
        mInput->unlock();
        mInput = nullptr;
    }
    void prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>&) override {}
    bool finishProcessing() override { return true; }
    void cancelProcessing() override {}

    int frames = 0;
    std::vector<uint8_t> last;

private:
    std::shared_ptr<GLXFramebuffer> mInput;
};

// The overlays: the filter picture, a light, a word clip and its matte, the ending.
std::vector<uint8_t> gOverlays[5];

struct GraphOurs {
    std::shared_ptr<GLXImageContext> context;
    std::shared_ptr<BenchSource> movie, picture, light, word, matte, ending;
    std::shared_ptr<LinkedReadback> readback = std::make_shared<LinkedReadback>();
    // The movie frames are wrapped in sample buffers once, in make(), so the batches time the
    // upload and not the wrapping.
    pf::CMSampleBufferRef samples[2];

    void make() {
        context = GLXImageContext::create(pf::CGSize{kSize, kSize}, 1.0);
        for (auto* source : {&movie, &picture, &light, &word, &matte, &ending}) {
            *source = std::make_shared<BenchSource>();
        }
        for (int i = 0; i < 2; ++i) {
            pf::CVPixelBufferRef buffer;
            pf::CVPixelBufferCreate(nullptr, kSize, kSize, pf::kCVPixelFormatType_32BGRA, nullptr, &buffer);
            std::copy(gFrames[i].begin(), gFrames[i].end(), buffer->baseAddress());
            // The time stored here is a plain zero with a length of 1/30 s; the time the graph
            // sees is the one frame() passes to pushFrame.
            samples[i] = pf::CMSampleBuffer::createForImageBuffer(buffer, pf::kCMTimeZero, pf::CMTimeMake(1, 30));
        }
        // The nodes are built and the pictures uploaded on the context's GL thread, the same one
        // batch() uses. The lambda captures by reference, which works because the call waits for
        // it to finish.
        context->runSynchronously([&] {
            // As the effect chain wires them: the chain so far first, then the overlay.
            auto cover = std::make_shared<GLXImageCoverBlendFilter>();
            auto add = std::make_shared<GLXImageAddBlendFilter>();
            auto mask = std::make_shared<GLXImageMaskFilter>();
            auto normal = std::make_shared<GLXImageNormalBlendFilter>();
            auto final = std::make_shared<GLXImageNormalBlendFilter>();
            // The order of the addTarget calls mirrors the arguments of pass() in
            // GraphBare::frame: movie then picture here is input then overlays[0] there. Change
            // both together, or the last frames will no longer match.
            movie->addTarget(cover);
            picture->addTarget(cover);
            cover->addTarget(add);
            light->addTarget(add);
            // A branch of its own: the word is masked by its matte before it meets the chain. In
            // full the graph is normal(normal(add(cover(movie, picture), light), mask(word,
            // matte)), ending).
            word->addTarget(mask);
            matte->addTarget(mask);
            add->addTarget(normal);
            mask->addTarget(normal);
            normal->addTarget(final);
            ending->addTarget(final);
            final->addTarget(readback);
            // Fixes which image each source holds: 0 picture, 1 light, 2 word, 3 matte, 4 ending.
            // GraphBare::frame uses the same indices.
            BenchSource* overlays[5] = {picture.get(), light.get(), word.get(), matte.get(), ending.get()};
            // Only once all links are made, because start() prepares just the targets already
            // added; and before the loop below, because holdPicture needs the context.
            for (auto& source : {movie, picture, light, word, matte, ending}) {
                source->start(context);
            }
            for (int i = 0; i < 5; ++i) {
                overlays[i]->holdPicture(gOverlays[i]);
            }
        });
    }

    void frame(int n) {
        // All six pushes of a frame carry the same time, n / 30 s, so frame 15 is at 0.5 s. The
        // time starts again from zero with each batch.
        pf::CMTime time = pf::CMTimeMake(n, 30);
        movie->pushFrame(samples[n % 2], time);
        for (auto& source : {picture, light, word, matte, ending}) {
            source->pushPicture(time);
        }
    }
    // The whole batch runs on the graph's GL thread: one hand-over a batch.
    double batch() {
        double seconds = 0;
        context->runSynchronously([&] {
            // The clock starts and stops inside the lambda, so the hand-over to the GL thread is
            // not timed, just as the bare side leaves out its context switches.
            auto start = Clock::now();
            for (int n = 0; n < kFramesPerBatch; ++n) {
                frame(n);
            }
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        });
        return seconds;
    }
} gGraphOurs;

// The graph's five passes as direct GL calls, in a context of its own on the display of gBare. Its
// steps must follow the wiring in GraphOurs::make pass by pass for the ratio and the comparison to
// mean anything.
struct GraphBare {
    EGLContext context = EGL_NO_CONTEXT;
    GLuint cover = 0, add = 0, mask = 0, normal = 0;
    // Four targets serve five passes, because targets[0] is used twice within a frame.
    GLuint input = 0, overlays[5] = {}, targets[4] = {}, framebuffers[4] = {};
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kSize) * kSize * 4);

    void make() {
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        const EGLint attributes[] = {EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES2_BIT,
                                     EGL_SURFACE_TYPE,
                                     EGL_DONT_CARE,
                                     EGL_NONE};
        eglChooseConfig(gBare.display, attributes, &config, 1, &count);
        context = eglCreateContext(gBare.display, config, EGL_NO_CONTEXT, contextAttributes);
        enter();
        // The very shader texts of the nodes.
        cover = program(GLXImageCoverBlendFilter().fragmentShaderString().c_str());
        // The filter is a temporary, made only to be asked for its shader text. It and the string
        // live until the end of the statement, so the pointer is good for the whole of program().
        add = program(GLXImageAddBlendFilter().fragmentShaderString().c_str());
        mask = program(GLXImageMaskFilter().fragmentShaderString().c_str());
        normal = program(GLXImageNormalBlendFilter().fragmentShaderString().c_str());
        input = texture(gFrames[0].data(), GL_BGRA);
        for (int i = 0; i < 5; ++i) {
            overlays[i] = texture(gOverlays[i].data(), GL_RGBA);
        }
        for (int i = 0; i < 4; ++i) {
            targets[i] = texture(nullptr, GL_RGBA);
            framebuffers[i] = framebuffer(targets[i]);
        }
        leave();
    }

    // Blends overlay onto base with the given program. The texture behind into must be neither of
    // the two inputs, which frame() ensures by its choice of targets.
    static void pass(GLuint program, GLuint base, GLuint overlay, GLuint into) {
        static const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        static const GLfloat coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
        glBindFramebuffer(GL_FRAMEBUFFER, into);
        glViewport(0, 0, kSize, kSize);
        glUseProgram(program);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, base);
        // Locations belong to a program, and four different ones come through here. They are
        // looked up by name at every draw, unlike in Graph, so the lookups are part of the
        // measured time.
        glUniform1i(glGetUniformLocation(program, "inputImageTexture"), 2);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, overlay);
        glUniform1i(glGetUniformLocation(program, "inputImageTexture2"), 3);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    void frame(int n) {
        glBindTexture(GL_TEXTURE_2D, input);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_BGRA, GL_UNSIGNED_BYTE, gFrames[n % 2].data());
        pass(cover, input, overlays[0], framebuffers[0]);
        pass(add, targets[0], overlays[1], framebuffers[1]);
        // Independent of the two passes before it: it reads only still pictures and leaves the
        // masked word in targets[2] for the next pass.
        pass(mask, overlays[2], overlays[3], framebuffers[2]);
        // Writes over targets[0], whose cover result was used up by the add pass. Here it reads
        // targets[1] and targets[2], so input and output stay apart, and the last pass picks up
        // the new contents.
        pass(normal, targets[1], targets[2], framebuffers[0]);
        pass(normal, targets[0], overlays[4], framebuffers[3]);
        glFinish();
        // framebuffers[3] is still bound from the last pass. The order is RGBA here, where
        // Bare::frame reads BGRA; main() compares these bytes directly with the copy made by
        // LinkedReadback, so the order counts.
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gSink += pixels[size_t(n) * 4 % pixels.size()];
    }
    void enter() { eglMakeCurrent(gBare.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }
    void leave() { eglMakeCurrent(gBare.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    double batch() {
        enter();
        auto start = Clock::now();
        for (int n = 0; n < kFramesPerBatch; ++n) {
            frame(n);
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        leave();
        return seconds;
    }
} gGraphBare;

std::vector<double> gGraphOursTimes, gGraphBareTimes;

// Alternates the sides as B3 does, but each side runs its own batch(), since the graph has to be
// timed on its GL thread.
void B3Graph(benchmark::State& state) {
    bool oursFirst = true;
    for (auto _ : state) {
        double ours = 0, bare = 0;
        if (oursFirst) {
            ours = gGraphOurs.batch();
            bare = gGraphBare.batch();
        } else {
            bare = gGraphBare.batch();
            ours = gGraphOurs.batch();
        }
        oursFirst = !oursFirst;
        gGraphOursTimes.push_back(ours / kFramesPerBatch);
        gGraphBareTimes.push_back(bare / kFramesPerBatch);
        state.SetIterationTime(ours + bare);
    }
}
BENCHMARK(B3Graph)
    ->Name("B3/graph_upload_5_blends_linked_readback_480_vs_bare_egl")
    ->Iterations(kBatches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Sorts a copy, so the caller's times keep their order. For an even count it takes the upper of
// the two middle values: v[8], the ninth smallest, of 16. An empty vector, as when the benchmark
// was filtered out, gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread starts: Mesa's shader cache stays off (nothing under the home's cache directory).
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    gFrames[0] = pattern(1);
    gFrames[1] = pattern(2);
    gOverlay = pattern(3);
    // Seeds 10 to 14 differ from the 1, 2 and 3 above, so no two images are alike and a mix-up of
    // inputs would show in the comparison.
    for (int i = 0; i < 5; ++i) {
        gOverlays[i] = pattern(10 + uint32_t(i));
    }
    // The images must be filled before this point, since each make() copies or uploads them.
    gOurs.make();
    gBare.make();
    gGraphOurs.make();
    gGraphBare.make();
    // Warm-up: shaders compiled, textures pooled, llvmpipe's threads running.
    batch(gOurs);
    // The times returned by the warm-up batches are dropped. These batches also fill the buffers
    // compared below, even if a command-line filter leaves a benchmark out.
    batch(gBare);
    gGraphOurs.batch();
    gGraphBare.batch();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double ours = median(gOursTimes), bare = median(gBareTimes);
    std::printf("\n%d cores; %d batches of %d frames each side, median per frame\n", benchCpuCount(), kBatches,
                kFramesPerBatch);
    // Times are kept in seconds per frame: 0.004 prints as 4.00 ms and 250.0 fps, and 0.0044
    // against 0.004 gives a ratio of 1.100. The tests for > 0 print 0 instead of dividing by an
    // empty median.
    std::printf("B3 GL filter 480x480: ours %.2f ms/frame (%.1f fps), bare EGL+GLES2 %.2f ms/frame (%.1f fps), "
                "ratio %.3f (target <= 1.1)\n",
                ours * 1000, ours > 0 ? 1 / ours : 0, bare * 1000, bare > 0 ? 1 / bare : 0, bare > 0 ? ours / bare : 0);
    // Both sides ended on the same frame: the linked buffer holds what the bare loop read back.
    bool same = std::equal(gBare.pixels.begin(), gBare.pixels.end(), gOurs.output->baseAddress());
    std::printf("last frames identical: %s\n", same ? "yes" : "NO");
    double graphOurs = median(gGraphOursTimes), graphBare = median(gGraphBareTimes);
    std::printf("B3 graph 480x480, upload + cover, add, mask, normal, normal + linked readback: ours %.2f ms/frame "
                "(%.1f fps), bare EGL+GLES2 %.2f ms/frame (%.1f fps), ratio %.3f (target <= 1.1)\n",
                graphOurs * 1000, graphOurs > 0 ? 1 / graphOurs : 0, graphBare * 1000,
                graphBare > 0 ? 1 / graphBare : 0, graphBare > 0 ? graphOurs / graphBare : 0);
    // Compares the sizes first and then every byte, so a linked buffer with padding or extra rows
    // would count as different too.
    bool graphSame = gGraphOurs.readback->last == gGraphBare.pixels;
    std::printf("graph's last frames identical: %s\n", graphSame ? "yes" : "NO");
    benchmark::DoNotOptimize(gSink);
    return 0;
}
