#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/gl/GLXImageOutput.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/CGImage.h"

// A source of the filter graph showing one still picture (a PNG or JPEG file) on every push, whatever the time.
// The file is decoded at creation into premultiplied 32-bit little-endian pixels with alpha first (bytes B, G, R,
// A, rows from the top) and uploaded at a start on a context into a plain framebuffer the picture keeps locked until
// it finishes or is cancelled. A picture kept for later runs is started again: each start that finds no framebuffer
// held uploads the kept pixels anew, so that every run's pushes carry the picture.
//
// A picture of another size than the context's is drawn scaled to the context size (the whole picture, stretched)
// before the upload. A file that is missing or cannot be decoded shows nothing: its pushes carry no framebuffer.
// Creation touches no GL; the rest runs on the GL thread.
class GLXImagePicture : public GLXImageOutput {
public:
    explicit GLXImagePicture(const std::string& path);
    GLXImagePicture(const std::string& path, pf::CMTimeRange timeRange);
    ~GLXImagePicture() override;

    // Always true. On a context other than the one kept, or on the kept one without a framebuffer held (the run
    // before finished or was cancelled): keeps the context, lets go of any framebuffer held so far and uploads the
    // picture into a new one.
    bool startProcessingWithContext(const std::shared_ptr<GLXImageContext>& context);
    void processFrameWithTime(pf::CMTime time) override;
    bool finishProcessing();
    void cancelProcessing();

    // Whether the file gave a picture.
    bool isDecoded() const { return mImage != nullptr; }
    pf::CGSize pictureSize() const { return mPictureSize; }
    const std::shared_ptr<GLXFramebuffer>& pictureFramebuffer() const { return mPictureFramebuffer; }
    // Whether the last push handed the targets the picture (false before the first push, and for a picture not
    // uploaded).
    bool lastPushHadPicture() const { return mLastPushHadPicture; }
    // The decoded pixels (B, G, R, A premultiplied), as uploaded.
    const std::vector<uint8_t>& pixels() const { return mDataBuffer; }
    int uploadCount() const { return mUploadCount; }

    // The bitmap goes up in its BGRA layout.
    GLenum outputTextureFormat() const override { return GL_BGRA; }
    const char* className() const override { return "GLXImagePicture"; }

private:
    // Draws the picture into a buffer of that size.
    bool draw(std::size_t width, std::size_t height);
    void releasePictureFramebuffer();

    std::weak_ptr<GLXImageContext> mKeptContext;
    std::shared_ptr<GLXFramebuffer> mPictureFramebuffer;
    pf::CGContextRef mImageContext;
    std::vector<uint8_t> mDataBuffer;
    pf::CGImageRef mImage;
    pf::CGSize mPictureSize{0, 0};
    pf::CGSize mBufferSize{0, 0};
    int mUploadCount = 0;
    bool mLastPushHadPicture = false;
};
