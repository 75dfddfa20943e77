#pragma once

#include <cstdint>
#include <string>

#include "media/gl/GLXImageOutput.h"
#include "platform/ui/base/CGGeometry.h"

// A source of the filter graph streaming raw frames from a file ("rpx": frames of the context size, 4 bytes a pixel
// in the order R, G, B, A, rows from the top, no header and no padding; a trailing partial frame is never shown).
// The first frame is read when a run starts and waits, unshown, for the first push inside the node's time range;
// from then on each push in the range shows the frame last read, and each read fetches the next. A frame dropped
// (discardCurrentFrame) counts as shown. Past the last whole frame, pushes carry no framebuffer. The file is opened
// at creation; a file that cannot be opened never shows anything. Starts, reads and pushes run on the GL thread.
class GLXImagePictureSeries : public GLXImageOutput {
public:
    explicit GLXImagePictureSeries(const std::string& path);
    ~GLXImagePictureSeries() override;

    // Rewinds to the first frame and makes the frame buffer for the context size. Answers false (the result is not
    // used).
    bool startProcessingWithContext(const std::shared_ptr<GLXImageContext>& context);
    // False without reading while a frame waits to be shown; otherwise reads the next whole frame.
    bool readNextVideoFrame();
    void processFrameWithTime(pf::CMTime time) override;
    void discardCurrentFrame();
    // Frees the frame buffer.
    void cleanup();

    bool isOpen() const { return mFd >= 0; }
    unsigned readFrame() const { return mReadFrame; }
    unsigned processedFrame() const { return mProcessedFrame; }

    const char* className() const override { return "GLXImagePictureSeries"; }

private:
    uint8_t* mDataBuffer = nullptr;
    std::size_t mBufferSize = 0;
    pf::CGSize mContentSize{0, 0};
    unsigned mReadFrame = 0;
    unsigned mProcessedFrame = 0;
    int mFd = -1;
    int64_t mOffset = 0;
};
