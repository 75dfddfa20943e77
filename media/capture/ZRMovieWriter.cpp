/*
 * Drives an asset writer with one video and one audio input through the life of a clip.
 * initWithMoviePath sets up the writer and both inputs or returns null, so the other methods use
 * them without null checks. The asset writer's own status is the state they branch on: Unknown
 * until a video frame starts the file, Writing while buffers are appended, and a final state after
 * finishing, cancelling or failing, in which buffers are refused. Finishing comes in a blocking
 * form and a handler form.
 */
#include "media/capture/ZRMovieWriter.h"

#include <mutex>

#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AudioTypes.h"
#include "platform/base/DispatchSemaphore.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Literals.h"
#include "platform/net/URL.h"

using namespace pf;

namespace {

// In bits per second: 8 × 1024 × 1024 for video; the audio rate below is 128 × 1024.
constexpr int64_t kVideoBitRate = 8388608;
// Counted in frames: at 30 frames a second, a key frame comes at least once a second.
constexpr int kMaxKeyFrameInterval = 30;
constexpr int64_t kAudioBitRate = 131072;

// The size is cut to whole pixels, so a width of 480.9 gives 480.
std::shared_ptr<Dictionary> videoSettings(CGSize size) {
    return dict(
        {{AVVideoCodecKey, str(AVVideoCodecH264)},
         {AVVideoScalingModeKey, str(AVVideoScalingModeResizeAspectFill)},
         {AVVideoWidthKey, num(static_cast<int>(size.width))},
         {AVVideoHeightKey, num(static_cast<int>(size.height))},
         {AVVideoCompressionPropertiesKey, dict({{AVVideoProfileLevelKey, str(AVVideoProfileLevelH264Baseline41)},
                                                 {AVVideoAverageBitRateKey, num(kVideoBitRate)},
                                                 {AVVideoMaxKeyFrameIntervalKey, num(kMaxKeyFrameInterval)}})}});
}

std::shared_ptr<Dictionary> audioSettings() {
    // The mono tag has to agree with the channel count of 1 given below.
    AudioChannelLayout layout;
    layout.mChannelLayoutTag = kAudioChannelLayoutTag_Mono;
    return dict({{AVFormatIDKey, num(static_cast<unsigned>(kAudioFormatMPEG4AAC))},
                 {AVSampleRateKey, num(static_cast<float>(AVAudioSession::sharedInstance().sampleRate()))},
                 {AVEncoderBitRateKey, num(kAudioBitRate)},
                 {AVNumberOfChannelsKey, num(1)},
                 {AVChannelLayoutKey, Data::create(&layout, sizeof(layout))}});
}

} // namespace

std::shared_ptr<ZRMovieWriter> ZRMovieWriter::initWithMoviePath(const std::string& path, CGSize videoSize) {
    auto writer = std::shared_ptr<ZRMovieWriter>(new ZRMovieWriter());
    writer->mAssetWriter = AVAssetWriter::assetWriterWithURL(URL::fileURLWithPath(path), AVFileTypeMPEG4);
    if (!writer->mAssetWriter) {
        return nullptr;
    }
    // Half a second, held as 500 at a timescale of 1000. The interval has to be set before writing
    // starts.
    writer->mAssetWriter->setMovieFragmentInterval(CMTimeMakeWithSeconds(0.5, 1000));
    // Set before the inputs are made, because createVideoInput reads it for the encoder settings.
    writer->mVideoSize = videoSize;
    // Both inputs are added now because an asset writer takes no new input once writing has
    // started.
    if (!writer->createVideoInput() || !writer->createAudioInput()) {
        return nullptr;
    }
    // The encoders open now, on the writer's own thread: the first frame, on the capture queue, then only starts the
    // file instead of holding the queue for as long as the encoders take to open.
    writer->mAssetWriter->openEncodersAhead();
    return writer;
}

ZRMovieWriter::~ZRMovieWriter() {
    // The asset writer is null here when its creation failed. The status test limits the cancel to
    // a clip in progress, so a completed file is left alone.
    if (mAssetWriter && mAssetWriter->status() == AVAssetWriterStatus::Writing) {
        mAssetWriter->cancelWriting();
    }
}

bool ZRMovieWriter::createVideoInput() {
    if (mVideoInput) {
        return true;
    }
    auto input = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, videoSettings(mVideoSize));
    // Asked first, because adding an input that the writer does not accept raises an exception.
    // The member is set only after the input is added, so a non-null mVideoInput means it belongs
    // to the writer.
    if (!input || !mAssetWriter->canAddInput(input)) {
        return false;
    }
    // Makes the input judge its readiness for a live source, which cannot be paused while the
    // encoder catches up.
    input->setExpectsMediaDataInRealTime(true);
    mAssetWriter->addInput(input);
    mVideoInput = input;
    return true;
}

bool ZRMovieWriter::createAudioInput() {
    if (mAudioInput) {
        return true;
    }
    auto input = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, audioSettings());
    if (!input || !mAssetWriter->canAddInput(input)) {
        return false;
    }
    input->setExpectsMediaDataInRealTime(true);
    mAssetWriter->addInput(input);
    mAudioInput = input;
    return true;
}

bool ZRMovieWriter::appendVideo(const CMSampleBufferRef& sampleBuffer) {
    // Appending to an input that is not ready raises an exception, so the frame is given up
    // instead.
    if (!mVideoInput->isReadyForMoreMediaData()) {
        return false;
    }
    return mVideoInput->appendSampleBuffer(sampleBuffer);
}

bool ZRMovieWriter::processVideoSampleBuffer(const CMSampleBufferRef& sampleBuffer) {
    if (!sampleBuffer) {
        return false;
    }
    switch (mAssetWriter->status()) {
    case AVAssetWriterStatus::Writing:
        return appendVideo(sampleBuffer);
    case AVAssetWriterStatus::Unknown: {
        // The session starts at this frame's own time: if it is stamped 1200.5 seconds, that
        // moment becomes 0 in the clip and a frame at 1201.0 plays at 0.5.
        CMTime start = sampleBuffer->presentationTimeStamp();
        // A frame without a valid time leaves the status Unknown, so the next frame can still
        // start the file. startWriting must succeed before a session can be opened.
        if (!CMTIME_IS_VALID(start) || !mAssetWriter->startWriting()) {
            return false;
        }
        mAssetWriter->startSessionAtSourceTime(start);
        return appendVideo(sampleBuffer);
    }
    // Completed, failed and cancelled writers take no more frames.
    default:
        return false;
    }
}

bool ZRMovieWriter::processAudioSampleBuffer(const CMSampleBufferRef& sampleBuffer) {
    if (!sampleBuffer || mAssetWriter->status() != AVAssetWriterStatus::Writing ||
        !mAudioInput->isReadyForMoreMediaData()) {
        return false;
    }
    return mAudioInput->appendSampleBuffer(sampleBuffer);
}

bool ZRMovieWriter::finishWriting() {
    if (mAssetWriter->status() != AVAssetWriterStatus::Writing) {
        return mAssetWriter->status() == AVAssetWriterStatus::Completed;
    }
    // The handler runs on the writer's thread, possibly after a wait that timed out: what it touches is shared.
    struct Outcome {
        std::mutex mutex;
        bool completed = false;
        DispatchSemaphore done;
    };
    auto outcome = std::make_shared<Outcome>();
    // Weak, because a handler held by the writer that also owned the writer would form a cycle.
    std::weak_ptr<AVAssetWriter> weakWriter = mAssetWriter;
    mAssetWriter->finishWritingWithCompletionHandler([outcome, weakWriter] {
        auto writer = weakWriter.lock();
        {
            // The result is stored before the signal, and the lock is released by then, so the
            // woken thread can read it at once.
            std::lock_guard<std::mutex> lock(outcome->mutex);
            outcome->completed = writer && writer->status() == AVAssetWriterStatus::Completed;
        }
        outcome->done.signal();
    });
    // On a timeout the file may still complete later; the handler then writes into the Outcome
    // that its own reference keeps alive.
    if (!outcome->done.wait(kFinishTimeout)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(outcome->mutex);
    return outcome->completed;
}

void ZRMovieWriter::finishWritingWithCompletionHandler(std::function<void(bool completed)> handler) {
    // Set before the status test, so isFinished says that this method was called, not that the
    // clip completed.
    mFinished = true;
    // Unlike finishWriting, this answers false even for a writer that has already completed, and
    // the handler runs before the call returns.
    if (mAssetWriter->status() != AVAssetWriterStatus::Writing) {
        if (handler) {
            handler(false);
        }
        return;
    }
    std::weak_ptr<AVAssetWriter> weakWriter = mAssetWriter;
    mAssetWriter->finishWritingWithCompletionHandler([handler = std::move(handler), weakWriter] {
        auto writer = weakWriter.lock();
        if (handler) {
            // If the asset writer is gone by now, the handler is told false.
            handler(writer && writer->status() == AVAssetWriterStatus::Completed);
        }
    });
}

void ZRMovieWriter::cancelWriting() {
    mAssetWriter->cancelWriting();
}
