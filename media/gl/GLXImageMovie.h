#pragma once

#include <memory>
#include <string>

#include "media/gl/GLXImageOutput.h"
#include "platform/av/core/CMSampleBuffer.h"

namespace pf {
class AVAssetReader;
class AVAssetReaderOutput;
class AVURLAsset;
} // namespace pf

// A source of the filter graph that reads a movie file: frames are read one ahead (readNextVideoFrame) and shown on
// the next push inside the node's time range, always at the pushed time, so an overlay shows its k-th frame with
// the main movie's k-th frame. When asked before the start, it also hands out the movie's sound as mono 32-bit
// float PCM at the audio session's rate. GL thread only (the reader decodes synchronously there).
//
// Frames are uploaded at the context size. A movie whose frames have another size shows nothing: its pushes carry
// no framebuffer, so the nodes below pass their other input through.
class GLXImageMovie : public GLXImageOutput {
public:
    explicit GLXImageMovie(std::string path);
    GLXImageMovie(std::string path, pf::CMTimeRange timeRange);
    ~GLXImageMovie() override;

    // Reads from the beginning (a movie can be started again) and prepares the targets on the context. False, with
    // the targets unprepared, when the movie has no video or its reader does not start. After a preroll on the same
    // context (and with the same wish for sound) the prerolled reader and its first frame are kept.
    bool startProcessingWithContext(const std::shared_ptr<GLXImageContext>& context);
    // Starts reading from the beginning and reads the first frame ahead of a start, so that the start which follows
    // finds its first frame decoded already. False when the movie does not read. A cancel or cleanup drops it.
    bool prerollWithContext(const std::shared_ptr<GLXImageContext>& context);
    bool isPrerolled() const { return mPrerolled; }
    // Reads the next frame unless one is held already; whether one is held now.
    bool readNextVideoFrame();
    void discardCurrentVideoFrame();
    // The presentation time of the held frame; invalid when none is held.
    pf::CMTime frameTime() const;
    // The next buffer of sound while reading with audio; none otherwise and at the end.
    pf::CMSampleBufferRef copyNextAudioSample();
    // The movie's duration; an all-zero (invalid) time without an asset.
    pf::CMTime duration() const;

    // Shows the held frame when the time lies in the range, then pushes the time (with no framebuffer otherwise).
    void processFrameWithTime(pf::CMTime time) override;
    // Ends the run: the reader stops, the targets are told and dropped.
    void cancelProcessing();
    // Finishes the targets when the whole movie was read (false when any fails); otherwise cancels them and answers
    // false.
    bool finishProcessing();
    // Stops and drops the reader, its outputs and the held frame.
    void cleanup();

    const std::string& path() const { return mPath; }
    bool shouldProcessAudio() const { return mShouldProcessAudio; }
    void setShouldProcessAudio(bool value) { mShouldProcessAudio = value; }
    // Frames shown with a framebuffer so far (uploads).
    int uploadCount() const { return mUploadCount; }
    // Whether the last push had a frame of the movie to show (shown, or of another size and so not shown); false
    // before the first push and for a push with no frame read (a movie without pictures, or past its end).
    bool lastPushHadFrame() const { return mLastPushHadFrame; }
    // A looping movie reads from its first frame again after its last one, so that it lasts as long as the movie
    // it is laid over (an effect's overlay).
    void setLoops(bool loops) { mLoops = loops; }
    bool loops() const { return mLoops; }

    // Frames go up in the decoder's BGRA layout.
    GLenum outputTextureFormat() const override { return GL_BGRA; }
    const char* className() const override { return "GLXImageMovie"; }

private:
    bool isReading() const;
    // Makes and starts the reader (with a sound output when sound is wished and there is any).
    bool startReading();

    std::string mPath;
    std::shared_ptr<pf::AVURLAsset> mURLAsset;
    std::shared_ptr<pf::AVAssetReader> mAssetReader;
    std::shared_ptr<pf::AVAssetReaderOutput> mVideoTrackOutput;
    std::shared_ptr<pf::AVAssetReaderOutput> mAudioTrackOutput;
    pf::CMSampleBufferRef mVideoSampleBuffer;
    bool mShouldProcessAudio = false;
    // The reader was started by a preroll, and whether it reads sound.
    bool mPrerolled = false;
    bool mReadsAudio = false;
    bool mLoops = false;
    // Frames read since the reader started (a movie with none does not loop).
    int mFramesRead = 0;
    int mUploadCount = 0;
    bool mLastPushHadFrame = false;
};
