/*
 * Reads a movie file frame by frame and pushes the frames to its targets as textures. Starting
 * opens a reader, or takes over the one a preroll left open; readNextVideoFrame then fetches a
 * sample, and processFrameWithTime uploads it and informs the targets. The held sample links these
 * two steps: until it is pushed or discarded, no further one is read. Finishing or cancelling
 * passes the end on to the targets, detaches them and drops the reader.
 */
#include "media/gl/GLXImageMovie.h"

#include <utility>

#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageContext.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetReader.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AudioTypes.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/foundation/Literals.h"
#include "platform/net/URL.h"

using namespace pf;

GLXImageMovie::GLXImageMovie(std::string path)
    : GLXImageMovie(std::move(path), CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity)) {}

GLXImageMovie::GLXImageMovie(std::string path, CMTimeRange timeRange)
    : GLXImageOutput(timeRange), mPath(std::move(path)) {
    mURLAsset = AVURLAsset::URLAssetWithURL(URL::fileURLWithPath(mPath),
                                            dict({{AVURLAssetPreferPreciseDurationAndTimingKey, boolean(false)}}));
}

GLXImageMovie::~GLXImageMovie() {
    cleanup();
}

bool GLXImageMovie::isReading() const {
    return mAssetReader && mAssetReader->status() == AVAssetReaderStatus::Reading;
}

bool GLXImageMovie::startProcessingWithContext(const std::shared_ptr<GLXImageContext>& context) {
    // The exchange uses up the preroll whatever the outcome. The open reader is kept only if it is
    // still reading, for the same context and with the same audio choice; otherwise everything is
    // opened afresh.
    const bool prerolled = std::exchange(mPrerolled, false) && isReading() && context &&
                           context == mContext.lock() && mReadsAudio == mShouldProcessAudio;
    if (!prerolled) {
        cleanup();
        mContext = context;
        if (!startReading()) {
            return false;
        }
    }
    // Iterating over a copy keeps the loop valid if a target changes mTargets while it is called.
    const auto targets = mTargets;
    for (const auto& target : targets) {
        target->prepareToProcessWithContext(context);
    }
    return true;
}

bool GLXImageMovie::prerollWithContext(const std::shared_ptr<GLXImageContext>& context) {
    cleanup();
    mContext = context;
    if (!context || !startReading()) {
        return false;
    }
    // The result is not checked: true from this method means that the reader runs, not that a
    // first frame is held.
    readNextVideoFrame();
    mPrerolled = true;
    return true;
}

bool GLXImageMovie::startReading() {
    if (!mURLAsset) {
        return false;
    }
    auto videoTracks = mURLAsset->tracksWithMediaType(AVMediaTypeVideo);
    if (videoTracks.empty()) {
        return false;
    }
    auto reader = AVAssetReader::assetReaderWithAsset(mURLAsset);
    if (!reader) {
        return false;
    }
    // BGRA here has to agree with the GL_BGRA passed on upload in processFrameWithTime.
    auto video = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        videoTracks[0], dict({{kCVPixelBufferPixelFormatTypeKey, num(unsigned(kCVPixelFormatType_32BGRA))}}));
    if (!video || !reader->canAddOutput(video)) {
        return false;
    }
    // Samples may then share memory with the reader, so they must not be written to.
    video->setAlwaysCopiesSampleData(false);
    reader->addOutput(video);
    std::shared_ptr<AVAssetReaderOutput> audio;
    auto audioTracks = mURLAsset->tracksWithMediaType(AVMediaTypeAudio);
    // Audio is optional: without a track, or if the mix is refused, the reader runs with video
    // alone and copyNextAudioSample returns null.
    if (mShouldProcessAudio && !audioTracks.empty()) {
        auto settings = dict({
            {AVFormatIDKey, num(unsigned(kAudioFormatLinearPCM))},
            {AVSampleRateKey, num(float(AVAudioSession::sharedInstance().sampleRate()))},
            {AVNumberOfChannelsKey, num(1)},
            {AVLinearPCMBitDepthKey, num(32)},
            {AVLinearPCMIsFloatKey, boolean(true)},
            {AVLinearPCMIsBigEndianKey, boolean(false)},
            {AVLinearPCMIsNonInterleaved, boolean(true)},
        });
        auto mix = AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(audioTracks, settings);
        if (mix && reader->canAddOutput(mix)) {
            mix->setAlwaysCopiesSampleData(false);
            reader->addOutput(mix);
            audio = mix;
        }
    }
    if (!reader->startReading()) {
        return false;
    }
    // The members change only once the new reader runs, so a failed start leaves the earlier ones
    // in place.
    mAssetReader = reader;
    mVideoTrackOutput = video;
    mAudioTrackOutput = audio;
    mReadsAudio = mShouldProcessAudio;
    mFramesRead = 0;
    return true;
}

bool GLXImageMovie::readNextVideoFrame() {
    if (mVideoSampleBuffer) {
        return true;
    }
    if (isReading() && mVideoTrackOutput) {
        mVideoSampleBuffer = mVideoTrackOutput->copyNextSampleBuffer();
    }
    // startReading sets mFramesRead to 0, so a reopened movie that yields no frame is not reopened
    // again on the next call.
    if (!mVideoSampleBuffer && mLoops && mAssetReader && mFramesRead > 0) {
        // The end of a looping movie: a new reader from the first frame.
        if (isReading()) {
            // The reader can still be reading though the video has run out, for example while
            // audio samples are left.
            mAssetReader->cancelReading();
        }
        if (startReading()) {
            mVideoSampleBuffer = mVideoTrackOutput->copyNextSampleBuffer();
        }
    }
    if (mVideoSampleBuffer) {
        ++mFramesRead;
    }
    return mVideoSampleBuffer != nullptr;
}

void GLXImageMovie::discardCurrentVideoFrame() {
    mVideoSampleBuffer = nullptr;
}

CMTime GLXImageMovie::frameTime() const {
    return mVideoSampleBuffer ? mVideoSampleBuffer->presentationTimeStamp() : kCMTimeInvalid;
}

CMSampleBufferRef GLXImageMovie::copyNextAudioSample() {
    if (!isReading() || !mAudioTrackOutput) {
        return nullptr;
    }
    return mAudioTrackOutput->copyNextSampleBuffer();
}

CMTime GLXImageMovie::duration() const {
    return mURLAsset ? mURLAsset->duration() : CMTime{};
}

void GLXImageMovie::processFrameWithTime(CMTime time) {
    auto context = mContext.lock();
    // The time pushed is tested, not the sample's own stamp. Outside the range the sample stays
    // held for a later push.
    mLastPushHadFrame = mVideoSampleBuffer && context && CMTimeRangeContainsTime(mTimeRange, time);
    if (mLastPushHadFrame) {
        const auto& image = mVideoSampleBuffer->imageBuffer();
        CGSize size = context->size();
        // A frame of another size than the context's is not shown: its texture would not fit the framebuffer.
        if (image && double(image->width()) == size.width && double(image->height()) == size.height) {
            auto framebuffer = context->fetchFramebufferWithOption(0);
            framebuffer->loadTextureWithSampleBuffer(mVideoSampleBuffer, GL_BGRA);
            // The old framebuffer is let go only after the new one is loaded, so a frame of the
            // wrong size leaves the previous picture as output.
            if (mOutputFramebuffer) {
                mOutputFramebuffer->unlock();
            }
            mOutputFramebuffer = framebuffer;
            ++mUploadCount;
        }
        mVideoSampleBuffer = nullptr;
    }
    // Runs even when nothing was uploaded, so the targets hear of each push.
    informTargetsAboutNewFrameAtTime(time);
}

void GLXImageMovie::cancelProcessing() {
    if (isReading()) {
        mAssetReader->cancelReading();
    }
    const auto targets = mTargets;
    for (const auto& target : targets) {
        target->cancelProcessing();
    }
    removeAllTargets();
    cleanup();
}

bool GLXImageMovie::finishProcessing() {
    bool ok = false;
    const auto targets = mTargets;
    // Only a reader that has delivered everything counts as a normal end; stopping earlier cancels
    // the targets and returns false.
    if (mAssetReader && mAssetReader->status() == AVAssetReaderStatus::Completed) {
        ok = true;
        for (const auto& target : targets) {
            // One failing target makes the result false, but the rest are still finished.
            if (!target->finishProcessing()) {
                ok = false;
            }
        }
    } else {
        if (isReading()) {
            mAssetReader->cancelReading();
        }
        for (const auto& target : targets) {
            target->cancelProcessing();
        }
    }
    removeAllTargets();
    cleanup();
    return ok;
}

// Can be called repeatedly. The asset stays, so processing can start again later; the output
// framebuffer is not touched.
void GLXImageMovie::cleanup() {
    mPrerolled = false;
    if (isReading()) {
        mAssetReader->cancelReading();
    }
    mAssetReader = nullptr;
    mVideoTrackOutput = nullptr;
    mAudioTrackOutput = nullptr;
    mVideoSampleBuffer = nullptr;
}
