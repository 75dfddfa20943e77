#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/av/core/CMSampleBuffer.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {
class AVAssetWriter;
class AVAssetWriterInput;
} // namespace pf

// Writes one camera clip: the live video and audio sample buffers the camera hands it on its capture queue, into an
// MPEG-4 file (H.264 Baseline 4.1, the camera's portrait frames scaled to cover the square output and cropped; mono
// AAC at the audio session's rate). The file starts at the first video frame: audio before it is dropped, and that
// frame's time becomes the start of the clip's time line. One writer per clip; no lock of its own (the capture
// queue serialises it). Dropping a writer that is still writing cancels it: no finished clip is left.
class ZRMovieWriter {
public:
    // The longest finishWriting waits for the file to be closed, in seconds of the shared clock.
    static constexpr double kFinishTimeout = 10;

    // Null when the asset writer cannot be made or either input cannot be added. The encoders start opening at once,
    // on the writer's thread, so that the first frame has only the file to start.
    static std::shared_ptr<ZRMovieWriter> initWithMoviePath(const std::string& path, pf::CGSize videoSize);
    ~ZRMovieWriter();
    ZRMovieWriter(const ZRMovieWriter&) = delete;
    ZRMovieWriter& operator=(const ZRMovieWriter&) = delete;

    // Each does nothing and answers true when its input exists; else adds it when the asset writer accepts it.
    bool createVideoInput();
    bool createAudioInput();

    // The first valid frame starts the file and the session at its time. False when the frame was not written
    // (not ready: dropped, not queued).
    bool processVideoSampleBuffer(const pf::CMSampleBufferRef& sampleBuffer);
    // Only once the file has started; false when not written.
    bool processAudioSampleBuffer(const pf::CMSampleBufferRef& sampleBuffer);
    // Closes the file, waiting up to kFinishTimeout: true when it completed. A writer that is not writing answers
    // whether it completed before.
    bool finishWriting();
    // Closes the file without waiting: the handler is told whether it completed (false at once when not writing).
    void finishWritingWithCompletionHandler(std::function<void(bool completed)> handler);
    void cancelWriting();
    bool isFinished() const { return mFinished; }

    const std::shared_ptr<pf::AVAssetWriter>& assetWriter() const { return mAssetWriter; }

private:
    ZRMovieWriter() = default;
    bool appendVideo(const pf::CMSampleBufferRef& sampleBuffer);

    std::shared_ptr<pf::AVAssetWriter> mAssetWriter;
    std::shared_ptr<pf::AVAssetWriterInput> mVideoInput;
    std::shared_ptr<pf::AVAssetWriterInput> mAudioInput;
    pf::CGSize mVideoSize;
    bool mFinished = false;
};
