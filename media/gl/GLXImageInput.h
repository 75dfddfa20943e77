#pragma once

#include <memory>

#include "platform/av/core/CMTime.h"

class GLXFramebuffer;
class GLXImageContext;
class GLXImageOutput;

// What every receiver of the filter graph's frames does. All of it runs on the graph's GL thread.
class GLXImageInput {
public:
    virtual ~GLXImageInput() = default;

    // The receiver has just become a target of the output.
    virtual void didAddToImageOutput(GLXImageOutput& output) = 0;
    // The output hands over its framebuffer (or none) for the coming frame; the receiver takes a lock of its own.
    virtual void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput& output) = 0;
    // The frame handed over is ready.
    virtual void newFrameReadyAtTime(pf::CMTime time, GLXImageOutput& output) = 0;
    // Processing is about to start on that context.
    virtual void prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>& context) = 0;
    // The stream has ended normally; whether everything downstream finished well.
    virtual bool finishProcessing() = 0;
    // The stream is abandoned.
    virtual void cancelProcessing() = 0;
};
