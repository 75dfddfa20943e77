/*
 * Streams raw frames of fixed size from a file descriptor into framebuffers for the graph. A start
 * sizes the buffer from the context, a read fills it, and a push inside the time range uploads it.
 * The two counters carry the hand-over: a frame waits while mProcessedFrame is below mReadFrame,
 * which holds back the next read and lets a push upload it once.
 */
#include "media/gl/GLXImagePictureSeries.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageContext.h"
#include "platform/gl/GLES2.h"

using namespace pf;

GLXImagePictureSeries::GLXImagePictureSeries(const std::string& path) {
    mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

GLXImagePictureSeries::~GLXImagePictureSeries() {
    cleanup();
    if (mFd >= 0) {
        ::close(mFd);
    }
}

bool GLXImagePictureSeries::startProcessingWithContext(const std::shared_ptr<GLXImageContext>& context) {
    mContext = context;
    if (!context) {
        return false;
    }
    mContentSize = context->size();
    mOffset = 0;
    mReadFrame = 0;
    mProcessedFrame = 0;
    if (mFd < 0) {
        return false;
    }
    ::lseek(mFd, 0, SEEK_SET);
    // For 640 x 480 this gives 480 * (640 * 4) = 1,228,800 bytes.
    const std::size_t size = std::size_t(mContentSize.height) * (std::size_t(mContentSize.width) * 4);
    if (mDataBuffer && size != mBufferSize) {
        cleanup(); // a context of another size: the frames are of its size
    }
    if (!mDataBuffer && size > 0) {
        mBufferSize = size;
        mDataBuffer = static_cast<uint8_t*>(std::aligned_alloc(4, (size + 3) / 4 * 4));
    }
    return false;
}

bool GLXImagePictureSeries::readNextVideoFrame() {
    // After a start both counters are 0; a read makes them 1 and 0, and further reads answer false
    // until an upload or a discard makes them 1 and 1.
    if (mProcessedFrame < mReadFrame) {
        return false;
    }
    if (mFd < 0 || !mDataBuffer) {
        return false;
    }
    std::size_t got = 0;
    // pread may give fewer bytes than asked or be interrupted, so the loop runs until the frame is
    // whole, the file ends or an error comes.
    while (got < mBufferSize) {
        ssize_t n = ::pread(mFd, mDataBuffer + got, mBufferSize - got, off_t(mOffset + int64_t(got)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += std::size_t(n);
    }
    mOffset += int64_t(mBufferSize);
    if (got < mBufferSize) {
        return false;
    }
    ++mReadFrame;
    return true;
}

void GLXImagePictureSeries::processFrameWithTime(CMTime time) {
    auto context = mContext.lock();
    if (context && mProcessedFrame < mReadFrame && CMTimeRangeContainsTime(mTimeRange, time)) {
        auto framebuffer = context->fetchFramebufferWithOption(1);
        framebuffer->loadTextureWithBytes(mDataBuffer, GL_RGBA);
        if (mOutputFramebuffer) {
            mOutputFramebuffer->unlock();
        }
        mOutputFramebuffer = framebuffer;
        mProcessedFrame = mReadFrame;
    }
    informTargetsAboutNewFrameAtTime(time);
}

void GLXImagePictureSeries::discardCurrentFrame() {
    mProcessedFrame = mReadFrame;
}

void GLXImagePictureSeries::cleanup() {
    std::free(mDataBuffer);
    mDataBuffer = nullptr;
    mBufferSize = 0;
}
