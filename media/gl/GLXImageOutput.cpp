/*
 * Keeps a graph node's targets and passes each frame on in two rounds, framebuffers first and then
 * the ready call. The default processFrameWithTime and renderToTexture are empty, so a subclass
 * must put a locked framebuffer in mOutputFramebuffer before pushing.
 */
#include "media/gl/GLXImageOutput.h"

#include <algorithm>

#include "media/gl/GLXFramebuffer.h"

GLXImageOutput::GLXImageOutput() : GLXImageOutput(pf::CMTimeRangeMake(pf::kCMTimeZero, pf::kCMTimePositiveInfinity)) {}

GLXImageOutput::GLXImageOutput(pf::CMTimeRange timeRange) : mTimeRange(timeRange) {}

GLXImageOutput::~GLXImageOutput() {
    if (mOutputFramebuffer) {
        mOutputFramebuffer->unlock();
    }
}

bool GLXImageOutput::addTarget(const std::shared_ptr<GLXImageInput>& target) {
    if (!target || std::find(mTargets.begin(), mTargets.end(), target) != mTargets.end()) {
        return false;
    }
    mTargets.push_back(target);
    target->didAddToImageOutput(*this);
    return true;
}

void GLXImageOutput::removeAllTargets() {
    mTargets.clear();
}

void GLXImageOutput::processFrameWithTime(pf::CMTime) {}

void GLXImageOutput::renderToTexture() {}

void GLXImageOutput::informTargetsAboutNewFrameAtTime(pf::CMTime time) {
    // A copy: a target may change this node's list while it is told (finishing or cancelling empties it).
    const auto targets = mTargets;
    for (const auto& target : targets) {
        target->setInputFramebuffer(mOutputFramebuffer, *this);
    }
    // From here the targets' locks alone hold the frame, so a subclass that reuses one framebuffer
    // for several times must keep a further lock of its own.
    if (mOutputFramebuffer) {
        mOutputFramebuffer->unlock();
        mOutputFramebuffer = nullptr;
    }
    for (const auto& target : targets) {
        target->newFrameReadyAtTime(time, *this);
    }
}
