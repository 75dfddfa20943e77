/*
 * Exercises the GL context and what it owns: its thread, its framebuffer cache, and the shader
 * programs it keeps for reuse. Work is handed to the GL thread in blocks, results are written into
 * locals captured by reference, and the checks mostly run afterwards on the main thread, which
 * works because runSynchronously() returns once its block has run. Gate and Trace make the order
 * of events on two threads visible. Tests that need rendering or the cache use the fixture's
 * context; the others create their own.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageFilter.h"
#include "media/tests/GraphTestSupport.h"
#include "platform/base/Thread.h"
#include "platform/gl/EAGLContext.h"

namespace {

using namespace graphtest;
using pf::gltest::Pixels;

// A gate one thread waits at until another opens it.
class Gate {
public:
    // A gate stays open once opened; nothing closes it again. The flag is changed under the lock
    // so that a thread between its check and its sleep cannot miss the notification.
    void open() {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mCv.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mMutex);
        // The condition is checked before sleeping and after each wake-up, so a gate opened early
        // lets the caller through and a spurious wake-up does not.
        mCv.wait(lock, [&] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCv;
    bool mOpen = false;
};

// What happened, in order, from any thread.
class Trace {
public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(event);
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(mMutex);
        std::string out;
        for (const auto& e : mEvents) {
            out += (out.empty() ? "" : " ") + e;
        }
        return out;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mEvents;
};

TEST(GLXImageContextTest, TheGLThreadHasItsNamePriorityAndCurrentContext) {
    auto context = GLXImageContext::create(pf::CGSize{480, 480}, 1.0);
    auto thread = context->openGLESThread();
    ASSERT_TRUE(thread);
    EXPECT_EQ("com.kemmo.openGLESContext", thread->name());
    EXPECT_DOUBLE_EQ(1.0, thread->priority());
    EXPECT_EQ(480, context->size().width);
    ASSERT_TRUE(context->openGLESContext());
    ASSERT_TRUE(context->coreVideoTextureCache());
    // Each starts at the value the test does not expect, so a block that did not run shows up as a
    // failure.
    bool onThread = false, current = false, blending = true;
    context->runSynchronously([&] {
        onThread = pf::Thread::current() == thread && context->isOpenGLESThread();
        current = pf::EAGLContext::currentContext() == context->openGLESContext();
        // With blending off, a drawn pixel replaces what the target held and the shader's output
        // is stored as it is.
        blending = glIsEnabled(GL_BLEND);
    });
    EXPECT_TRUE(onThread);
    EXPECT_TRUE(current);
    EXPECT_FALSE(blending);
    EXPECT_FALSE(context->isOpenGLESThread());

    context->invalidate();
    // The thread is held by a local pointer, so it can still be asked after the context dropped
    // it; invalidate() has to have waited for its end.
    EXPECT_TRUE(thread->isFinished());
    EXPECT_EQ(nullptr, context->openGLESThread());
    EXPECT_EQ(nullptr, context->openGLESContext());
    context->invalidate(); // a second time: nothing
    bool ran = false;
    context->runSynchronously([&] { ran = true; });
    context->runAsynchronously([&] { ran = true; });
    EXPECT_FALSE(ran) << "an ended context drops what it is handed";
}

TEST(GLXImageContextTest, HandOversRunInlineOnTheGLThreadAndInOrderFromOthers) {
    auto context = GLXImageContext::create(pf::CGSize{64, 64}, 0.5);
    Trace trace;
    // On the GL thread both run at once, inside the caller.
    context->runSynchronously([&] {
        trace.add("outer");
        // Queueing this and waiting for it on the same thread would deadlock, which is why it has
        // to run in place.
        context->runSynchronously([&] { trace.add("sync"); });
        context->runAsynchronously([&] { trace.add("async"); });
        trace.add("end");
    });
    trace.add("returned");
    EXPECT_EQ("outer sync async end returned", trace.text());

    // From the main thread: runAsynchronously returns before its block runs (the block waits for the return), and
    // blocks run in the order they were handed over; runSynchronously returns after its block ran.
    Trace ordered;
    Gate gate;
    // This block holds up the GL thread until the gate opens, so b, c and d are queued behind it
    // before anything is recorded. A hand-over that ran in place would hang here.
    context->runAsynchronously([&] {
        gate.wait();
        ordered.add("a");
    });
    for (const char* name : {"b", "c", "d"}) {
        // name is captured by value because it changes with the loop while the blocks still wait;
        // ordered can be a reference since it outlives them.
        context->runAsynchronously([&ordered, name] { ordered.add(name); });
    }
    ordered.add("returned");
    gate.open();
    // Goes in behind a to d, so its return also means those have run and the trace is complete.
    context->runSynchronously([&] { ordered.add("sync"); });
    ordered.add("after");
    EXPECT_EQ("returned a b c d sync after", ordered.text());
    context->invalidate();
}

TEST(GLXImageContextTest, DestroyingAContextEndsItsThread) {
    auto context = GLXImageContext::create(pf::CGSize{8, 8}, 0.2);
    auto thread = context->openGLESThread();
    EXPECT_DOUBLE_EQ(0.2, thread->priority());
    // Gives up the last reference; nothing calls invalidate() here, so the destructor has to end
    // the thread and wait for it. The thread pointer must not keep the context alive.
    context = nullptr;
    EXPECT_TRUE(thread->isFinished());
}

// The cache's edge cases, each run on the GL thread and described by what it saw.
TEST_F(GraphTest, FramebufferCacheHandsOutAvailableFramebuffersByOption) {
    struct Case {
        const char* name;
        std::function<std::string(GLXImageContext&)> run;
        const char* expected;
    };
    auto same = [](const std::shared_ptr<GLXFramebuffer>& a, const std::shared_ptr<GLXFramebuffer>& b) {
        return std::string(a == b ? "same" : "different");
    };
    auto sample = pf::CMSampleBuffer::createForImageBuffer(pixelBuffer(pf::gltest::pattern(kSize, kSize, 3)),
                                                           pf::kCMTimeZero, pf::CMTimeMake(1, 30));
    const Case cases[] = {
        {"two option-2 fetches without an unlock",
         [&](GLXImageContext& c) {
             auto a = c.fetchFramebufferWithOption(2);
             auto b = c.fetchFramebufferWithOption(2);
             // Fetching counts as a lock: the count is 1 without a call to lock(), and the second
             // fetch cannot have a while it is held.
             std::string out = same(a, b) + " " + std::to_string(a->referenceCount());
             a->unlock();
             b->unlock();
             return out;
         },
         "different 1"},
        {"fetch, unlock, fetch",
         [&](GLXImageContext& c) {
             auto a = c.fetchFramebufferWithOption(2);
             a->unlock();
             auto b = c.fetchFramebufferWithOption(2);
             b->unlock();
             return same(a, b);
         },
         "same"},
        {"another option never shares",
         [&](GLXImageContext& c) {
             auto a = c.fetchFramebufferWithOption(2);
             a->unlock();
             auto b = c.fetchFramebufferWithOption(1);
             b->unlock();
             return same(a, b) + " " + std::to_string(b->option()) + " fbo " +
                    (b->framebuffer() == 0 ? "none" : "made");
         },
         "different 1 fbo none"},
        {"option 1 locked by two holders",
         [&](GLXImageContext& c) {
             // The count goes 1, 2, 1, 0. The framebuffers fetched for the first two comparisons
             // stay locked, so at the last fetch a is the free one of this option and must come
             // back.
             auto a = c.fetchFramebufferWithOption(1);
             a->lock();
             std::string out = same(a, c.fetchFramebufferWithOption(1));
             a->unlock();
             out += " " + same(a, c.fetchFramebufferWithOption(1));
             a->unlock();
             out += " " + same(a, c.fetchFramebufferWithOption(1));
             return out;
         },
         "different different same"},
        {"option 0 unlocked to 0",
         [&](GLXImageContext& c) {
             // The texture lives as long as the count is above 0. Loading fills it, the lock and
             // unlock pair moves the count 1, 2, 1 and keeps it, and the next unlock reaches 0 and
             // drops it. The same object then comes back empty and can be loaded again.
             auto a = c.fetchFramebufferWithOption(0);
             std::string out = a->texture() == 0 ? "empty" : "texture";
             a->loadTextureWithSampleBuffer(sample, GL_BGRA);
             out += a->texture() == 0 ? " empty" : " texture";
             a->lock();
             a->unlock();
             out += a->texture() == 0 ? " empty" : " texture";
             a->unlock();
             out += a->texture() == 0 ? " empty" : " texture";
             auto b = c.fetchFramebufferWithOption(0);
             out += " " + same(a, b) + (b->texture() == 0 ? " empty" : " texture");
             b->loadTextureWithSampleBuffer(sample, GL_BGRA);
             out += b->texture() == 0 ? " empty" : " texture";
             b->unlock();
             return out;
         },
         "empty texture texture empty same empty texture"},
        {"a frame of another size than the framebuffer",
         [&](GLXImageContext& c) {
             // The frame is 16 by 16 and the framebuffer is not, so the load has to leave the
             // texture name at 0 instead of taking a picture of the wrong size.
             auto a = c.fetchFramebufferWithOption(0);
             a->loadTextureWithSampleBuffer(
                 pf::CMSampleBuffer::createForImageBuffer(pixelBuffer(Pixels(16 * 16 * 4, 7), 16, 16), pf::kCMTimeZero,
                                                          pf::CMTimeMake(1, 30)),
                 GL_BGRA);
             std::string out = a->texture() == 0 ? "empty" : "texture";
             a->unlock();
             return out;
         },
         "empty"},
        {"option 2 renders into its linked pixel buffer in RGBA order",
         [&](GLXImageContext& c) {
             auto a = c.fetchFramebufferWithOption(2);
             a->activate();
             // The expected bytes are these values times 255: 51, 102, 153 and 204. Four different
             // numbers also show the channel order.
             glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
             glClear(GL_COLOR_BUFFER_BIT);
             // The pixels are read by the CPU straight from the linked buffer, so the GPU has to
             // be done with the clear first.
             glFinish();
             const auto& buffer = a->pixelBuffer();
             pf::CVPixelBufferLockBaseAddress(buffer, pf::kCVPixelBufferLock_ReadOnly);
             const uint8_t* p = buffer->baseAddress() + buffer->dataSize() - 4;
             std::string out = std::to_string(buffer->width()) + "x" + std::to_string(buffer->height()) + " " +
                               std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
                               std::to_string(p[3]);
             pf::CVPixelBufferUnlockBaseAddress(buffer, pf::kCVPixelBufferLock_ReadOnly);
             a->unlock();
             return out;
         },
         "64x64 51,102,153,204"},
    };
    for (const Case& c : cases) {
        std::string seen;
        gl([&] {
            seen = c.run(*context);
            // Clears what the case fetched, including framebuffers it left locked, so that the
            // next case does not meet them.
            context->clearAllFramebuffers();
        });
        EXPECT_EQ(c.expected, seen) << c.name;
    }
    size_t cached = 1;
    gl([&] {
        context->fetchFramebufferWithOption(2)->unlock();
        context->fetchFramebufferWithOption(2)->unlock();
        cached = context->framebufferCache().size();
        context->clearAllFramebuffers();
    });
    EXPECT_EQ(1u, cached) << "the cache grows only to what was locked at once";
}

// Each uniform goes into the output colour because a linker may drop unused ones, which then have
// no location to set or read.
const char* kUniformFragmentShader = R"(precision highp float;
uniform float level;
uniform float weights[3];
void main()
{
    gl_FragColor = vec4(level, weights[0], weights[1], weights[2]);
}
)";

TEST_F(GraphTest, ProgramsRememberUniformsAndBindAttributesOnce) {
    std::vector<GLuint> indices;
    std::vector<std::string> attributes;
    float level = 0, weights[3] = {};
    bool linked = false, initialized = false;
    // The entries of logs start with text, so an empty result proves that the log was really asked
    // for.
    std::optional<std::string> logs[3] = {"x", "x", "x"}, logsBeforeLink[2];
    gl([&] {
        auto program = GLShaderProgram::create(kGLXImageVertexShaderString, kUniformFragmentShader);
        logsBeforeLink[0] = program->vertexShaderLog();
        logsBeforeLink[1] = program->fragmentShaderLog();
        indices.push_back(program->addAttribute("position"));
        indices.push_back(program->addAttribute("inputTextureCoordinate"));
        // Adding a name again returns its first index and does not grow the list, giving 0, 1, 0.
        indices.push_back(program->addAttribute("position"));
        attributes = program->attributes();
        linked = program->link();
        initialized = program->initialized();
        logs[0] = program->vertexShaderLog();
        logs[1] = program->fragmentShaderLog();
        logs[2] = program->programLog();

        program->setFloat(0.25f, "level");
        program->setFloat(0.75f, "level");
        float values[3] = {0.1f, 0.2f, 0.3f};
        program->setFloatValues(values, 3, "weights");
        values[0] = values[1] = values[2] = 0.9f; // the program kept its own copy
        // Written past the program's memory, straight to GL, so the restore below has something to
        // undo. Unbinding the program as well makes the restore bind it again, since glUniform
        // calls act on the current program.
        glUniform1f(program->locationForUniform("level"), 0.5f);
        glUniform1f(program->locationForUniform("weights[0]"), 0.5f);
        glUseProgram(0);
        program->restoreUniformValues();
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(GLint(program->program()), current);
        glGetUniformfv(program->program(), program->locationForUniform("level"), &level);
        for (int i = 0; i < 3; ++i) {
            glGetUniformfv(program->program(), program->locationForUniform("weights[" + std::to_string(i) + "]"),
                           &weights[i]);
        }
        EXPECT_EQ(0u, program->locationForAttribute("position"));
        EXPECT_EQ(GLuint(-1), program->locationForAttribute("missing"));
    });
    EXPECT_EQ((std::vector<GLuint>{0, 1, 0}), indices);
    EXPECT_EQ((std::vector<std::string>{"position", "inputTextureCoordinate"}), attributes);
    EXPECT_TRUE(linked);
    EXPECT_TRUE(initialized);
    EXPECT_FLOAT_EQ(0.75f, level);
    EXPECT_FLOAT_EQ(0.1f, weights[0]);
    EXPECT_FLOAT_EQ(0.2f, weights[1]);
    EXPECT_FLOAT_EQ(0.3f, weights[2]);
    for (const auto& log : logsBeforeLink) {
        // The message is built when the check fails, and then the log has a value, so reading it
        // here does not touch an empty one.
        EXPECT_FALSE(log.has_value()) << *log;
    }
    for (const auto& log : logs) {
        EXPECT_FALSE(log.has_value()) << *log;
    }
}

// A node let go leaves its program, linked and readied, to the next node of the same shaders: that node gets it with
// nothing remembered and its uniforms at zero; a node of other shaders makes its own. Among kept programs, one
// readied for the layouts asked is taken first. Nothing is kept once the context is invalidated.
TEST_F(GraphTest, ANodeLetGoLeavesItsReadiedProgramToTheNextNodeOfItsShaders) {
    auto source = std::make_shared<FrameSource>();
    auto first = std::make_shared<GLXImageFilter>(kUniformFragmentShader);
    GLuint kept = 0;
    gl([&] {
        source->addTarget(first);
        source->start(context);
        // The GL name is noted to recognise the program later, after the node is gone.
        kept = first->shaderProgram()->program();
        EXPECT_TRUE(first->shaderProgram()->isReadiedFor("BGRA"));
        first->shaderProgram()->setFloat(0.75f, "level");
        // The source holds the node as a target, so it has to let go before reset() can drop the
        // last reference.
        source->removeAllTargets();
    });
    first.reset();
    EXPECT_EQ(1u, context->keptProgramCount());

    auto other = std::make_shared<GLXImageFilter>();
    auto second = std::make_shared<GLXImageFilter>(kUniformFragmentShader);
    float level = -1, levelAfterRestore = -1;
    gl([&] {
        // Prepared ahead of second, so it gets the first chance at the kept program and must not
        // take it: its shaders differ.
        source->addTarget(other);
        source->addTarget(second);
        source->start(context);
        EXPECT_NE(kept, other->shaderProgram()->program());
        const auto& program = second->shaderProgram();
        EXPECT_EQ(kept, program->program());
        glGetUniformfv(program->program(), program->locationForUniform("level"), &level);
        glUniform1f(program->locationForUniform("level"), 0.25f);
        program->restoreUniformValues(); // nothing remembered: the value set stays
        glGetUniformfv(program->program(), program->locationForUniform("level"), &levelAfterRestore);
    });
    EXPECT_EQ(0u, context->keptProgramCount());
    EXPECT_FLOAT_EQ(0.0f, level);
    EXPECT_FLOAT_EQ(0.25f, levelAfterRestore);

    GLuint readied = 0, taken = 0;
    gl([&] {
        auto make = [] {
            auto program = GLShaderProgram::create(kGLXImageVertexShaderString, kUniformFragmentShader);
            program->addAttribute("position");
            EXPECT_TRUE(program->link());
            return program;
        };
        // Both have the same shaders and differ in the readied mark alone; plain is kept last, so
        // neither a match by shader nor taking the newest would be enough.
        auto bgra = make(), plain = make();
        bgra->noteReadiedFor("BGRA");
        readied = bgra->program();
        context->keepProgram(bgra);
        context->keepProgram(plain);
        taken = context->takeProgram(kGLXImageVertexShaderString, kUniformFragmentShader, "BGRA")->program();
    });
    EXPECT_EQ(readied, taken);
    EXPECT_EQ(1u, context->keptProgramCount());

    context->invalidate();
    EXPECT_EQ(0u, context->keptProgramCount());
    // This node still holds a program of the ended context; letting it go must not put that one
    // back.
    second.reset();
    EXPECT_EQ(0u, context->keptProgramCount());
}

// A fragment shader that does not compile: its log says why, the program does not link, and a node built on it
// draws nothing (its output is the clear colour) without failing anything else.
TEST_F(GraphTest, AShaderThatFailsGivesItsLogAndANodeDrawingNothing) {
    const char* broken = "void main() { gl_FragColor = undefinedColour; }\n";
    std::optional<std::string> fragmentLog, programLog;
    bool linked = true;
    gl([&] {
        auto program = GLShaderProgram::create(kGLXImageVertexShaderString, broken);
        program->addAttribute("position");
        linked = program->link();
        fragmentLog = program->fragmentShaderLog();
        programLog = program->programLog();
        EXPECT_NE(0u, program->fragmentShader()) << "kept for its log";
    });
    EXPECT_FALSE(linked);
    ASSERT_TRUE(fragmentLog.has_value());
    EXPECT_NE(std::string::npos, fragmentLog->find("undefinedColour")) << *fragmentLog;
    EXPECT_TRUE(programLog.has_value());

    auto source = std::make_shared<FrameSource>();
    auto filter = std::make_shared<GLXImageFilter>(broken);
    auto sink = std::make_shared<ReadbackSink>();
    bool created = true;
    gl([&] {
        source->addTarget(filter);
        filter->addTarget(sink);
        source->start(context);
        created = filter->createShaderProgram();
        source->pushRGBA(pf::gltest::pattern(kSize, kSize, 9), seconds(0));
    });
    EXPECT_TRUE(created) << "the program exists: asking again answers at once";
    // A frame still arrives at the sink: the node passes on its cleared framebuffer rather than
    // stopping the chain.
    ASSERT_EQ(1u, sink->frames.size());
    EXPECT_EQ(solid(0, 0, 0, 255), sink->frames[0].rgba);
    EXPECT_FALSE(filter->shaderProgram()->initialized());
}

} // namespace
