/*
 * Decodes an image file once, draws it into a BGRA byte buffer and uploads that to a framebuffer,
 * which is then pushed for each requested time. startProcessingWithContext must run before
 * processFrameWithTime for a picture to reach the targets; without one they are still told of the
 * frame. Finishing or cancelling passes down to the targets, then empties the list and gives the
 * framebuffer back.
 */
#include "media/gl/GLXImagePicture.h"

#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageContext.h"
#include "platform/gl/GLES2.h"
#include "platform/ui/graphics/UIImage.h"

using namespace pf;

GLXImagePicture::GLXImagePicture(const std::string& path)
    : GLXImagePicture(path, CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity)) {}

GLXImagePicture::GLXImagePicture(const std::string& path, CMTimeRange timeRange) : GLXImageOutput(timeRange) {
    auto image = UIImage::imageWithContentsOfFile(path);
    if (!image || !image->CGImage()) {
        return;
    }
    mImage = image->CGImage();
    const std::size_t width = CGImageGetWidth(mImage);
    const std::size_t height = CGImageGetHeight(mImage);
    mPictureSize = CGSize{CGFloat(width), CGFloat(height)};
    if (!draw(width, height)) {
        mImage = nullptr;
    }
}

GLXImagePicture::~GLXImagePicture() {
    // Outstanding locks go too, so the cache can hand the framebuffer out again.
    if (mPictureFramebuffer) {
        mPictureFramebuffer->clearAllLocks();
        mPictureFramebuffer = nullptr;
    }
}

bool GLXImagePicture::draw(std::size_t width, std::size_t height) {
    if (width == 0 || height == 0) {
        return false;
    }
    // Four bytes a pixel, zeroed so that transparent parts of the image stay clear.
    std::vector<uint8_t> buffer(width * 4 * height, 0);
    // Alpha first in a little-endian 32-bit word puts the bytes in memory as B, G, R, A, the order
    // the GL_BGRA upload reads.
    auto context = CGBitmapContextCreate(buffer.data(), width, height, 8, width * 4, CGColorSpaceCreateDeviceRGB(),
                                         unsigned(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little);
    if (!context) {
        return false;
    }
    CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), mImage);
    // Moving the vector keeps its storage in place, so the bitmap context still points at valid
    // pixels.
    mDataBuffer = std::move(buffer);
    mImageContext = context;
    mBufferSize = CGSize{CGFloat(width), CGFloat(height)};
    return true;
}

bool GLXImagePicture::startProcessingWithContext(const std::shared_ptr<GLXImageContext>& context) {
    // The same context keeps its uploaded framebuffer, so preparing again costs no second upload.
    if (!context || (context == mKeptContext.lock() && mPictureFramebuffer)) {
        return true;
    }
    mKeptContext = context;
    mContext = context;
    releasePictureFramebuffer();
    if (!mImage) {
        return true;
    }
    const CGSize size = context->size();
    // A 640x480 picture on a 1280x720 context is redrawn from mImage, stretched to fill it.
    if (size.width != mBufferSize.width || size.height != mBufferSize.height) {
        // The upload fills the whole framebuffer: the buffer must have the context's size.
        if (!draw(std::size_t(size.width), std::size_t(size.height))) {
            return true;
        }
    }
    mPictureFramebuffer = context->fetchFramebufferWithOption(1);
    mPictureFramebuffer->loadTextureWithBytes(mDataBuffer.data(), GL_BGRA);
    ++mUploadCount;
    return true;
}

void GLXImagePicture::processFrameWithTime(CMTime time) {
    mLastPushHadPicture = mPictureFramebuffer != nullptr;
    if (mPictureFramebuffer) {
        // informTargetsAboutNewFrameAtTime drops one lock after handing the frame over; this extra
        // one pays for that, so the picture's own lock lasts until release.
        mPictureFramebuffer->lock();
        if (mOutputFramebuffer) {
            mOutputFramebuffer->unlock();
        }
        mOutputFramebuffer = mPictureFramebuffer;
    }
    informTargetsAboutNewFrameAtTime(time);
}

bool GLXImagePicture::finishProcessing() {
    bool ok = true;
    // A copy, as in the push; a failing target does not stop the rest from finishing.
    const auto targets = mTargets;
    for (const auto& target : targets) {
        if (!target->finishProcessing()) {
            ok = false;
        }
    }
    removeAllTargets();
    releasePictureFramebuffer();
    return ok;
}

void GLXImagePicture::cancelProcessing() {
    const auto targets = mTargets;
    for (const auto& target : targets) {
        target->cancelProcessing();
    }
    removeAllTargets();
    releasePictureFramebuffer();
}

void GLXImagePicture::releasePictureFramebuffer() {
    if (mPictureFramebuffer) {
        mPictureFramebuffer->unlock();
        mPictureFramebuffer = nullptr;
    }
}
