/*
 * Runs a graph's GL work on one thread and owns the GL objects that live there. create() starts
 * the thread and waits while they are made on it; invalidate(), which the destructor also calls,
 * releases them on that thread and then ends it. The thread pointer and the kept programs have a
 * mutex each, because other threads reach them. The framebuffer cache has none and relies on being
 * used on the GL thread.
 */
#include "media/gl/GLXImageContext.h"

#include <algorithm>
#include <cfloat>
#include <iterator>

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXFramebuffer.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/gl/EAGLContext.h"
#include "platform/gl/GLES2.h"

namespace {
constexpr const char* kThreadName = "com.kemmo.openGLESContext";
} // namespace

std::shared_ptr<GLXImageContext> GLXImageContext::create(pf::CGSize size, double threadPriority) {
    auto context = std::shared_ptr<GLXImageContext>(new GLXImageContext());
    context->mSize = size;
    // The thread's body gets a raw pointer: a shared one would keep the context alive, and the
    // destructor that ends the thread would never run.
    GLXImageContext* raw = context.get();
    auto thread = pf::Thread::create([raw] { raw->openGLESRoutine(); });
    thread->setPriority(threadPriority);
    thread->setName(kThreadName);
    // The context is built on the caller's thread, so the checker is tied to the GL thread
    // explicitly.
    context->mSequence.bindTo(thread);
    {
        std::lock_guard<std::mutex> lock(context->mThreadMutex);
        context->mOpenGLESThread = thread;
    }
    if (!thread->start()) {
        // No thread: the context stays without GL and drops what it is handed.
        std::lock_guard<std::mutex> lock(context->mThreadMutex);
        context->mOpenGLESThread = nullptr;
        return context;
    }
    pf::performOnThread(
        thread,
        [raw] {
            // GL calls act on the context current on the calling thread, so it is made current
            // before the first of them.
            raw->mOpenGLESContext = pf::EAGLContext::createWithAPI(pf::kEAGLRenderingAPIOpenGLES2);
            pf::EAGLContext::setCurrentContext(raw->mOpenGLESContext);
            pf::CVOpenGLESTextureCacheCreate(nullptr, nullptr, raw->mOpenGLESContext, nullptr,
                                             &raw->mCoreVideoTextureCache);
            // With blending off a fragment replaces what the target held, so nodes that mix inputs
            // do so in their shaders.
            glDisable(GL_BLEND);
            raw->mFramebufferCache.clear();
        },
        true);
    return context;
}

GLXImageContext::~GLXImageContext() {
    invalidate();
}

// The thread's body. The timer never comes due (its date is the largest finite one): it only keeps the run loop
// running until invalidate() removes it and cancels the thread. Nothing here touches the context once the run
// loop has returned.
void GLXImageContext::openGLESRoutine() {
    auto loop = pf::RunLoop::current();
    mDistantFutureTimer = pf::Timer::create(DBL_MAX, DBL_MAX, true, [](pf::Timer&) {});
    loop->addTimer(mDistantFutureTimer, pf::kDefaultRunLoopMode);
    loop->run();
}

// The caller gets its own reference, so the thread object outlives a concurrent invalidate() that
// clears the field.
std::shared_ptr<pf::Thread> GLXImageContext::openGLESThread() const {
    std::lock_guard<std::mutex> lock(mThreadMutex);
    return mOpenGLESThread;
}

// False everywhere once invalidate() has cleared the pointer, even on the GL thread itself.
bool GLXImageContext::isOpenGLESThread() const {
    auto thread = openGLESThread();
    return thread && thread == pf::Thread::current();
}

void GLXImageContext::runBlock(const std::function<void()>& block) {
    if (block) {
        block();
    }
}

void GLXImageContext::runSynchronously(const std::function<void()>& block) {
    auto thread = openGLESThread();
    if (!thread || !block) {
        return;
    }
    // Queueing and then waiting on the same thread would deadlock, so the block runs at once.
    if (thread == pf::Thread::current()) {
        runBlock(block);
        return;
    }
    pf::performOnThread(
        thread, [block] { runBlock(block); }, true);
}

void GLXImageContext::runAsynchronously(std::function<void()> block) {
    auto thread = openGLESThread();
    if (!thread || !block) {
        return;
    }
    // Run inline, the block overtakes work already queued; runAfterQueued() is for callers that
    // must not.
    if (thread == pf::Thread::current()) {
        runBlock(block);
        return;
    }
    thread->perform([block = std::move(block)] { runBlock(block); });
}

void GLXImageContext::runAfterQueued(std::function<void()> block) {
    auto thread = openGLESThread();
    if (!thread || !block) {
        return;
    }
    thread->perform([block = std::move(block)] { runBlock(block); });
}

std::shared_ptr<GLXFramebuffer> GLXImageContext::fetchFramebufferWithOption(int option) {
    PF_CHECK_SEQUENCE(mSequence);
    for (const auto& framebuffer : mFramebufferCache) {
        if (framebuffer->isAvailableForOption(option)) {
            framebuffer->lock();
            return framebuffer;
        }
    }
    auto framebuffer = GLXFramebuffer::create(mCoreVideoTextureCache, mSize, option);
    mFramebufferCache.push_back(framebuffer);
    // A new framebuffer is locked just like a cached one, so the caller owes one unlock() in
    // either case.
    framebuffer->lock();
    return framebuffer;
}

void GLXImageContext::clearAllFramebuffers() {
    PF_CHECK_SEQUENCE(mSequence);
    mFramebufferCache.clear();
}

std::shared_ptr<GLShaderProgram> GLXImageContext::takeProgram(const std::string& vertexShader,
                                                              const std::string& fragmentShader,
                                                              const std::string& layouts) {
    PF_CHECK_SEQUENCE(mSequence);
    std::shared_ptr<GLShaderProgram> program;
    {
        std::lock_guard<std::mutex> lock(mProgramMutex);
        auto found = mKeptPrograms.find({vertexShader, fragmentShader});
        if (found == mKeptPrograms.end() || found->second.empty()) {
            return nullptr;
        }
        auto& kept = found->second;
        // The search runs from the back, so of several programs readied for the layouts the one
        // kept last is taken.
        auto pick = std::find_if(kept.rbegin(), kept.rend(),
                                 [&](const auto& candidate) { return candidate->isReadiedFor(layouts); });
        // A reverse iterator's base() points one element further on, hence the std::prev: with A,
        // B, C kept and only B readied, base() is C and its predecessor B. If none is readied, the
        // last one, C, is taken. The list is not empty here, so std::prev(end()) is valid.
        auto at = pick == kept.rend() ? std::prev(kept.end()) : std::prev(pick.base());
        program = std::move(*at);
        kept.erase(at);
    }
    // Done outside the mutex, as the program has left the map and nobody else can take it.
    program->resetUniformValues();
    return program;
}

void GLXImageContext::keepProgram(std::shared_ptr<GLShaderProgram> program) {
    if (!program || !program->initialized()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mProgramMutex);
    if (!mKeepsPrograms) {
        return;
    }
    auto& kept = mKeptPrograms[{program->vertexShaderString(), program->fragmentShaderString()}];
    if (kept.size() < kKeptProgramsPerShaders) {
        kept.push_back(std::move(program));
    }
}

std::size_t GLXImageContext::keptProgramCount() const {
    std::lock_guard<std::mutex> lock(mProgramMutex);
    std::size_t count = 0;
    for (const auto& [shaders, kept] : mKeptPrograms) {
        count += kept.size();
    }
    return count;
}

// The local reference keeps the thread object usable for cancel() and join() after the field has
// been cleared.
void GLXImageContext::invalidate() {
    std::shared_ptr<pf::Thread> thread = openGLESThread();
    if (!thread) {
        return;
    }
    pf::performOnThread(
        thread,
        [this] {
            // The kept programs go while the GL context is still current, with their GL objects.
            decltype(mKeptPrograms) kept;
            {
                // The flag and the swap share one lock, so a program handed in meanwhile either
                // lands in the map before the swap and is released here, or is turned away. The
                // release itself happens after the lock is dropped.
                std::lock_guard<std::mutex> lock(mProgramMutex);
                mKeepsPrograms = false;
                kept.swap(mKeptPrograms);
            }
            kept.clear();
            if (mDistantFutureTimer) {
                pf::RunLoop::current()->removeTimer(mDistantFutureTimer, pf::kDefaultRunLoopMode);
                mDistantFutureTimer->invalidate();
                mDistantFutureTimer = nullptr;
            }
            // The framebuffers first, while the GL context is still current, so their GL objects go at once and
            // their cache textures back to the texture cache, which then lets go of them.
            mFramebufferCache.clear();
            pf::CVOpenGLESTextureCacheFlush(mCoreVideoTextureCache, 0);
            mCoreVideoTextureCache = nullptr;
            pf::EAGLContext::setCurrentContext(nullptr);
            mOpenGLESContext = nullptr;
        },
        true);
    {
        std::lock_guard<std::mutex> lock(mThreadMutex);
        // From here on the hand-over methods find no thread and drop their blocks.
        mOpenGLESThread = nullptr;
    }
    thread->cancel();
    // With its timer gone and the thread cancelled, the run loop returns and the thread ends. On the GL thread
    // itself that happens once the running block returns.
    if (thread != pf::Thread::current()) {
        // The thread's body uses a raw pointer to this context, so it has to be over before the
        // destructor goes on. A thread cannot join itself, hence the check.
        thread->join();
    }
}
