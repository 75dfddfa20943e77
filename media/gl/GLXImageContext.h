#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/SequenceChecker.h"
#include "platform/foundation/Object.h"
#include "platform/gl/CVOpenGLESTextureCache.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {
class EAGLContext;
class Thread;
class Timer;
} // namespace pf

class GLShaderProgram;
class GLXFramebuffer;

// The GPU context of one filter graph: a thread of its own ("com.kemmo.openGLESContext") running a run loop, the
// OpenGL ES 2 context current there, a texture cache over pixel buffers, and the cache of framebuffers every node
// of the graph draws into. All GL work of the graph happens on that thread: blocks are handed to it with
// runSynchronously() or runAsynchronously(), both of which run the block inline when called on the thread itself.
//
// After invalidate() the thread has ended; blocks handed over afterwards are dropped (a waiting caller returns at
// once).
class GLXImageContext : public pf::Object {
public:
    // Starts the GL thread at the given priority (0.0 to 1.0) and returns once the GL context, the texture cache
    // and the empty framebuffer cache stand. Every framebuffer the context makes has `size` (pixels).
    static std::shared_ptr<GLXImageContext> create(pf::CGSize size, double threadPriority);
    ~GLXImageContext() override;

    // Runs the block on the GL thread and waits for it; inline when already there.
    void runSynchronously(const std::function<void()>& block);
    // Queues the block on the GL thread (in order with the other hand-overs) and returns; inline when already there.
    void runAsynchronously(std::function<void()> block);
    // Queues the block on the GL thread behind what is queued there, also when called on the GL thread itself: work
    // cut into turns this way lets other work in between.
    void runAfterQueued(std::function<void()> block);

    // A framebuffer of the option, locked once for the caller: the first cached one that is available for it, else
    // a new one of the context size, added to the cache. GL thread only.
    std::shared_ptr<GLXFramebuffer> fetchFramebufferWithOption(int option);
    // Drops every cached framebuffer; those no node holds any more go with their GL objects. GL thread only.
    void clearAllFramebuffers();
    // Ends the GL thread after releasing the GL context, the texture cache, the framebuffer cache and the kept
    // programs. A second call does nothing.
    void invalidate();

    // Programs kept for reuse. A renderer readies a program's draw state on its first draw of each kind (with a
    // software renderer, tens of milliseconds a node), so a linked program that a node lets go of is kept, readied,
    // for the next node made from the same shaders (a graph built anew for each choice of effect) rather than built
    // and readied again. At most kKeptProgramsPerShaders are kept for each pair of shaders.
    static constexpr std::size_t kKeptProgramsPerShaders = 8;
    // A kept program of the shaders, now the caller's alone: attributes bound, nothing remembered, every uniform at
    // zero, as when just linked. One readied for the input layouts given is taken first (a renderer readies a draw
    // for each layout it samples). Null when none is kept. GL thread only.
    std::shared_ptr<GLShaderProgram> takeProgram(const std::string& vertexShader, const std::string& fragmentShader,
                                                 const std::string& layouts = std::string());
    // Keeps a linked program no one draws with any more; a program that did not link, one over the limit, or any
    // once the context is invalidated, is let go. Any thread (a node may be released off the GL thread).
    void keepProgram(std::shared_ptr<GLShaderProgram> program);
    std::size_t keptProgramCount() const;

    const std::shared_ptr<pf::EAGLContext>& openGLESContext() const { return mOpenGLESContext; }
    const pf::CVOpenGLESTextureCacheRef& coreVideoTextureCache() const { return mCoreVideoTextureCache; }
    pf::CGSize size() const { return mSize; }
    // The GL thread; nullptr after invalidation.
    std::shared_ptr<pf::Thread> openGLESThread() const;
    // Whether the calling thread is the GL thread.
    bool isOpenGLESThread() const;
    // The cached framebuffers in the order they were made (GL thread only).
    const std::vector<std::shared_ptr<GLXFramebuffer>>& framebufferCache() const { return mFramebufferCache; }

    const char* className() const override { return "GLXImageContext"; }

private:
    GLXImageContext() = default;
    void openGLESRoutine();
    static void runBlock(const std::function<void()>& block);

    mutable std::mutex mThreadMutex;
    std::shared_ptr<pf::Thread> mOpenGLESThread; // guarded by mThreadMutex
    std::shared_ptr<pf::EAGLContext> mOpenGLESContext;
    std::vector<std::shared_ptr<GLXFramebuffer>> mFramebufferCache;
    pf::CVOpenGLESTextureCacheRef mCoreVideoTextureCache;
    std::shared_ptr<pf::Timer> mDistantFutureTimer;
    mutable std::mutex mProgramMutex;
    std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<GLShaderProgram>>>
        mKeptPrograms; // guarded by mProgramMutex
    bool mKeepsPrograms = true; // guarded by mProgramMutex
    pf::CGSize mSize{0, 0};
    pf::SequenceChecker mSequence;
};
