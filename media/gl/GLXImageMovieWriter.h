#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "media/gl/GLXImageInput.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/gl/CVOpenGLESTextureCache.h"
#include "platform/gl/GLES2.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {
class AVAssetWriter;
class AVAssetWriterInput;
class AVAssetWriterInputPixelBufferAdaptor;
} // namespace pf

class GLShaderProgram;

// The end of the filter graph for the final movie: each frame is read back into a pixel buffer the video encoder
// reads (straight from a render target of the video size, else drawn first into the texture linked to the writer's
// own buffer) and appended at its time, the sound is appended as it comes, both into the temporary file. The writer pulls: the blocks given to requestVideoDataWhenReady / requestAudioDataWhenReady are run on
// the GL thread whenever the encoder takes more, a few times a turn (kPullsPerTurn), each stream with at most one
// turn waiting on the GL thread, so whatever else is handed to that thread (a cancel, the next graph) waits for
// one turn at most, never for the whole movie. Once both have run dry the file is finished, then either the
// background music is mixed in by an export to `path`, or the file is moved to `path` (never over an existing
// file), off the GL thread (the waits for the file and the mix hold no graph up). The completion handler then
// learns, on the GL thread, whether the final movie stands at `path`. Each writer has a temporary file of its own
// ("tmp-N.mp4"), so one finishing never meets the next one's.
//
// A writer ends once: after finishProcessing or cancelProcessing has run, both do nothing more (the handler is told
// exactly once), except that a cancel while the streams' end is finished off the GL thread abandons that finish: it
// answers NO and leaves nothing at `path`. The waits for the file to close (5 s) and for the mix (10 s) are on the shared clock; when one
// runs out, the work is cancelled and waited for before the answer, so nothing appears at `path` after a NO.
class GLXImageMovieWriter : public GLXImageInput, public std::enable_shared_from_this<GLXImageMovieWriter> {
public:
    static constexpr double kFinishTimeout = 5;
    static constexpr double kMixTimeout = 10;
    // The most blocks a stream runs in one turn on the GL thread before the next turn queues behind other work.
    static constexpr int kPullsPerTurn = 2;

    // Null when the asset writer or either input cannot be made. An empty music path means none.
    static std::shared_ptr<GLXImageMovieWriter> initWithPath(const std::string& path, const std::string& musicPath,
                                                             pf::CGSize videoSize);
    ~GLXImageMovieWriter() override;
    GLXImageMovieWriter(const GLXImageMovieWriter&) = delete;
    GLXImageMovieWriter& operator=(const GLXImageMovieWriter&) = delete;

    bool createVideoInput();
    bool createAudioInput();
    bool createTextureCache();
    bool createShaderProgram();

    void didAddToImageOutput(GLXImageOutput& output) override;
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput& output) override;
    void newFrameReadyAtTime(pf::CMTime time, GLXImageOutput& output) override;
    // Starts writing (first time only) and sets up the GL side on a new context.
    void prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>& context) override;
    // Finishes the file, then mixes or moves it, then tells the handler; the outcome. Once only.
    bool finishProcessing() override;
    // Cancels the writing and tells the handler NO. Nothing after the writer has ended, but abandoning a finish
    // under way off the GL thread.
    void cancelProcessing() override;
    // What the streams' end does: finishProcessing's work off the GL thread (on a queue the writers share), the
    // handler told on the GL thread. Once, as finishProcessing.
    void finishInBackground();

    // Appends the sound when the encoder takes it; the first sample or frame starts the session.
    void processAudioBuffer(const pf::CMSampleBufferRef& sampleBuffer);
    void requestVideoDataWhenReady(std::function<bool()> block);
    void requestAudioDataWhenReady(std::function<bool()> block);
    bool videoInputIsReady() const;
    bool audioInputIsReady() const;

    // Closes the temporary file (waiting up to kFinishTimeout): whether it completed.
    bool finishRecording();
    // Exports the temporary movie with the music to `path` (waiting up to kMixTimeout): whether it completed.
    bool mixMusic();
    void cancelRecording();

    const std::function<void(bool)>& completionHandler() const { return mCompletionHandler; }
    void setCompletionHandler(std::function<void(bool)> handler) { mCompletionHandler = std::move(handler); }

    const std::string& path() const { return mPath; }
    const std::string& tempPath() const { return mTempPath; }
    const std::string& musicPath() const { return mMusicPath; }
    const std::shared_ptr<pf::AVAssetWriter>& assetWriter() const { return mAssetWriter; }
    pf::CMTime startTime() const { return mStartTime; }
    // Frames appended to the video input.
    int appendedFrameCount() const { return mAppendedFrames; }
    // Waits (finish or mix) that ran out of time so far; readable from any thread.
    int expiredWaitCount() const { return mExpiredWaits.load(); }

private:
    enum class Stream { Video, Audio };

    GLXImageMovieWriter() = default;
    void renderToTexture();
    // Whether the frame can be read back from its render target as it stands (one of the video size).
    bool canReadInputDirectly() const;
    void readInputFramebuffer();
    void releaseInputFramebuffer();
    void requestDataWhenReady(Stream stream, std::function<bool()> block);
    // Queues a turn of the stream's pulls at the back of the GL thread's work, unless one waits there already.
    void queuePull(Stream stream);
    // A turn: runs the stream's block while its input takes more, at most kPullsPerTurn times (then queues the next
    // turn); notes the stream's end.
    void pull(Stream stream);
    void streamRanDry(Stream stream);
    void startSessionAt(pf::CMTime time);
    void tellHandler(bool ok);

    std::string mPath;
    std::string mTempPath;
    std::string mMusicPath;
    std::shared_ptr<pf::AVAssetWriter> mAssetWriter;
    std::shared_ptr<pf::AVAssetWriterInput> mVideoInput;
    std::shared_ptr<pf::AVAssetWriterInput> mAudioInput;
    std::shared_ptr<pf::AVAssetWriterInputPixelBufferAdaptor> mVideoInputPixelBufferAdaptor;
    pf::CGSize mVideoSize{0, 0};
    std::weak_ptr<GLXImageContext> mImageContext;
    std::shared_ptr<GLXFramebuffer> mInputFramebuffer;
    GLuint mFramebuffer = 0;
    std::shared_ptr<GLShaderProgram> mColorSwizzlingProgram;
    GLint mPositionAttribute = -1;
    GLint mTextureCoordinateAttribute = -1;
    GLint mInputTextureUniform = -1;
    pf::CMTime mStartTime = pf::kCMTimeInvalid;
    pf::CVOpenGLESTextureCacheRef mTextureCacheRef;
    pf::CVPixelBufferRef mPixelBufferRef;
    pf::CVOpenGLESTextureRef mRenderTextureRef;
    pf::CVPixelBufferRef mDirectPixelBufferRef;
    std::function<void(bool)> mCompletionHandler;
    std::function<bool()> mVideoPullBlock;
    std::function<bool()> mAudioPullBlock;
    std::atomic<bool> mVideoPullQueued{false};
    std::atomic<bool> mAudioPullQueued{false};
    bool mAudioFinished = false;
    bool mVideoFinished = false;
    bool mEnded = false;
    std::atomic<bool> mOutcome{false};
    // A finish under way off the GL thread, and whether a cancel abandoned it.
    bool mFinishingInBackground = false;
    std::atomic<bool> mAbandoned{false};
    int mAppendedFrames = 0;
    std::atomic<int> mExpiredWaits{0};
};
