#pragma once

#include <memory>
#include <vector>

#include "media/gl/GLXImageInput.h"
#include "platform/av/core/CMTimeRange.h"
#include "platform/foundation/Object.h"
#include "platform/gl/GLES2.h"

// A producer of the filter graph: it renders or takes a framebuffer for each frame time inside its time range and
// pushes it to its targets (which it owns), in the order they were added. Lives on the graph's GL thread.
//
// Framebuffers are held with one lock each (the cache of the context owns them; the shared pointer here only keeps
// a framebuffer that the cache dropped from vanishing under its holder).
class GLXImageOutput : public pf::Object {
public:
    // Range [0, +infinity).
    GLXImageOutput();
    explicit GLXImageOutput(pf::CMTimeRange timeRange);
    ~GLXImageOutput() override;

    // Appends the target and tells it (didAddToImageOutput); false when it is in the list already.
    bool addTarget(const std::shared_ptr<GLXImageInput>& target);
    void removeAllTargets();
    const std::vector<std::shared_ptr<GLXImageInput>>& targets() const { return mTargets; }

    // Produces and pushes the frame for the time: nothing here; the sources do it.
    virtual void processFrameWithTime(pf::CMTime time);
    // Renders outputFramebuffer from the input(s): nothing here; the filters do it.
    virtual void renderToTexture();
    // Hands outputFramebuffer to every target (each takes a lock), lets go of this node's own lock, then tells
    // every target that the frame is ready: each target has its lock before any of them renders.
    void informTargetsAboutNewFrameAtTime(pf::CMTime time);

    // The pixel layout its own frames are uploaded or rendered in (GL_RGBA or GL_BGRA): a renderer readies a
    // separate draw state for each layout it samples, so the targets warm up with it.
    virtual GLenum outputTextureFormat() const { return GL_RGBA; }

    pf::CMTimeRange timeRange() const { return mTimeRange; }
    void setTimeRange(pf::CMTimeRange timeRange) { mTimeRange = timeRange; }

    // The context processing runs on (not owned); nullptr before the first preparation.
    std::shared_ptr<GLXImageContext> context() const { return mContext.lock(); }
    // The framebuffer of the frame being pushed, with this node's lock; nullptr between frames.
    const std::shared_ptr<GLXFramebuffer>& outputFramebuffer() const { return mOutputFramebuffer; }

    const char* className() const override { return "GLXImageOutput"; }

protected:
    std::weak_ptr<GLXImageContext> mContext;
    std::shared_ptr<GLXFramebuffer> mOutputFramebuffer;
    std::vector<std::shared_ptr<GLXImageInput>> mTargets;
    pf::CMTimeRange mTimeRange;
};
