#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/MediaBackend.h"

namespace pf {

class AVAssetWriter;
class DispatchQueue;
class Dictionary;

// One stream of an asset writer: its output settings, readiness and appends. Appended video is converted at once
// (a buffer may be reused as soon as append returns) and queued for the writer's encoding thread.
class AVAssetWriterInput : public std::enable_shared_from_this<AVAssetWriterInput> {
public:
    // mediaType AVMediaTypeVideo or AVMediaTypeAudio; null for unusable settings (another codec, no size).
    static std::shared_ptr<AVAssetWriterInput>
    assetWriterInputWithMediaType(const std::string& mediaType, const std::shared_ptr<Dictionary>& outputSettings);

    const std::string& mediaType() const { return mMediaType; }
    bool expectsMediaDataInRealTime() const { return mRealTime; }
    void setExpectsMediaDataInRealTime(bool realTime) { mRealTime = realTime; }
    CGAffineTransform transform() const { return mTransform; }
    void setTransform(const CGAffineTransform& transform) { mTransform = transform; }
    const VideoEncoderSettings& videoSettings() const { return mVideo; }
    const AudioEncoderSettings& audioSettings() const { return mAudio; }

    // Ready while the writer writes, the input is not finished, and the backlog allows (see the writer).
    bool isReadyForMoreMediaData() const;
    // Video: a frame whose image buffer is BGRA; audio: linear PCM. False when not writing, finished, or the
    // sample cannot be used (the writer then fails, as the platform does).
    bool appendSampleBuffer(const CMSampleBufferRef& sample);
    // No more appends; a pull loop is not called again.
    void markAsFinished();
    bool isFinished() const;
    // Calls block on queue each time the input turns ready, until the input is marked finished. A call that appended
    // nothing itself (its work handed to another thread) is repeated only once something changes: an append encoded,
    // the session started, an input finished (also while the call ran).
    void requestMediaDataWhenReadyOnQueue(std::shared_ptr<DispatchQueue> queue, std::function<void()> block);

private:
    friend class AVAssetWriter;
    friend class AVAssetWriterInputPixelBufferAdaptor;
    AVAssetWriterInput() = default;
    bool appendPixelBuffer(const CVPixelBufferRef& buffer, CMTime pts, CMTime duration);
    void schedulePullIfReady();
    // Whether the caller is the pull block itself (its thread, while it runs): only its own appends are the
    // block's, not those of a thread it handed the work to. Writer's mutex held.
    bool isPullBlockCallerLocked() const { return mInCallback && mCallbackThread == std::this_thread::get_id(); }

    std::string mMediaType;
    bool mRealTime = false;
    CGAffineTransform mTransform;
    VideoEncoderSettings mVideo;
    AudioEncoderSettings mAudio;
    std::weak_ptr<AVAssetWriter> mWriter;

    // Guarded by the writer's mutex.
    int mBacklog = 0;
    bool mFinished = false;
    CMTime mLastEnd = kCMTimeInvalid;
    int mAppendsThisCallback = 0;
    bool mInCallback = false;
    std::thread::id mCallbackThread;
    bool mChangedDuringCallback = false;
    bool mPullPosted = false;
    std::shared_ptr<DispatchQueue> mPullQueue;
    std::function<void()> mPullBlock;
};

} // namespace pf
