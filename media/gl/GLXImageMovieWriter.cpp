/*
 * Encodes the frames of a filter graph and a stream of sound into a temporary MP4, then moves that
 * file to its destination or exports it there mixed with music. The inputs are added at creation,
 * and prepareToProcessWithContext() starts the writing and builds the GL objects, so it must come
 * before any frame or pull. Samples are pulled in short turns on the context's thread, one block
 * per stream. When both streams have run dry, a serial queue closes and places the file. mEnded
 * lets only one ending through, whether finish, background finish or cancel.
 */
#include "media/gl/GLXImageMovieWriter.h"

#include <mutex>

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageShaders.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetExportSession.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVAssetWriterInput.h"
#include "platform/av/core/AVAssetWriterInputPixelBufferAdaptor.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/av/core/AVComposition.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AudioTypes.h"
#include "platform/av/core/CVPixelBufferPool.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/DispatchSemaphore.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Paths.h"
#include "platform/net/URL.h"

using namespace pf;

namespace {

constexpr double kVideoBitRate = 1048576;
constexpr int kMaxKeyFrameInterval = 30;
constexpr int kAudioBitRate = 32000;

// What an asynchronous job reports back to a thread waiting for it, possibly after that wait gave up.
struct Completion {
    std::mutex mutex;
    bool completed = false;
    DispatchSemaphore done;

    // The value is stored before the signal, so a thread woken by it reads the final answer.
    void report(bool value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            completed = value;
        }
        done.signal();
    }
    bool value() {
        std::lock_guard<std::mutex> lock(mutex);
        return completed;
    }
};

std::shared_ptr<URL> fileURL(const std::string& path) {
    return URL::fileURLWithPath(path);
}

} // namespace

// Null when the asset writer or one of its inputs cannot be made. The destination is not written
// here, only once the recording has been closed.
std::shared_ptr<GLXImageMovieWriter> GLXImageMovieWriter::initWithPath(const std::string& path,
                                                                       const std::string& musicPath, CGSize videoSize) {
    auto writer = std::shared_ptr<GLXImageMovieWriter>(new GLXImageMovieWriter());
    writer->mPath = path;
    writer->mMusicPath = musicPath;
    writer->mVideoSize = videoSize;
    // Shared by all writers of the process, so two running at once get different files, such as
    // tmp-1.mp4 and tmp-2.mp4.
    static std::atomic<unsigned> sWriters{0};
    writer->mTempPath = FileUtil::join(Paths::temporaryDirectory(), "tmp-" + std::to_string(++sWriters) + ".mp4");
    // The count starts over with each process, so a file of the same name may be left from an
    // earlier run.
    if (FileUtil::exists(writer->mTempPath)) {
        FileUtil::remove(writer->mTempPath);
    }
    writer->mAssetWriter = AVAssetWriter::assetWriterWithURL(fileURL(writer->mTempPath), AVFileTypeMPEG4);
    if (!writer->mAssetWriter) {
        return nullptr;
    }
    // A fragment every 500/1000 of a second.
    writer->mAssetWriter->setMovieFragmentInterval(CMTimeMakeWithSeconds(0.5, 1000));
    if (!writer->createVideoInput() || !writer->createAudioInput()) {
        return nullptr;
    }
    return writer;
}

GLXImageMovieWriter::~GLXImageMovieWriter() {
    // Balances the lock taken in setInputFramebuffer() when a frame was handed in but not used.
    if (mInputFramebuffer) {
        mInputFramebuffer->unlock();
    }
    if (mAssetWriter && mAssetWriter->status() == AVAssetWriterStatus::Writing) {
        mAssetWriter->cancelWriting();
    }
}

bool GLXImageMovieWriter::createVideoInput() {
    if (mVideoInput) {
        return true;
    }
    // Fractions are cut off: a width of 480.7 gives 480. The GL calls below convert the size the
    // same way.
    const int width = static_cast<int>(mVideoSize.width);
    const int height = static_cast<int>(mVideoSize.height);
    auto settings = dict({{AVVideoCodecKey, str(AVVideoCodecH264)},
                          {AVVideoWidthKey, num(width)},
                          {AVVideoHeightKey, num(height)},
                          {AVVideoCompressionPropertiesKey,
                           dict({{AVVideoProfileLevelKey, str(AVVideoProfileLevelH264Baseline41)},
                                 {AVVideoAverageBitRateKey, num(kVideoBitRate)},
                                 {AVVideoMaxKeyFrameIntervalKey, num(kMaxKeyFrameInterval)}})}});
    auto input = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, settings);
    if (!input) {
        return false;
    }
    // Not a live source: the input may ask for a wait through isReadyForMoreMediaData(), which the
    // pull loop respects.
    input->setExpectsMediaDataInRealTime(false);
    // The pool's buffers are BGRA at the video size, matching both the linked texture and the
    // direct read.
    auto adaptor = AVAssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
        input, dict({{kCVPixelBufferPixelFormatTypeKey, num(unsigned(kCVPixelFormatType_32BGRA))},
                     {kCVPixelBufferWidthKey, num(width)},
                     {kCVPixelBufferHeightKey, num(height)}}));
    if (!adaptor || !mAssetWriter->canAddInput(input)) {
        return false;
    }
    // AVFoundation takes inputs only before writing starts, which is why both are added during
    // creation.
    mAssetWriter->addInput(input);
    mVideoInput = input;
    mVideoInputPixelBufferAdaptor = adaptor;
    return true;
}

bool GLXImageMovieWriter::createAudioInput() {
    if (mAudioInput) {
        return true;
    }
    AudioChannelLayout layout;
    layout.mChannelLayoutTag = kAudioChannelLayoutTag_Mono;
    // Mono at the session's rate, the form in which GLXImageMovie hands out its sound.
    auto settings = dict({{AVFormatIDKey, num(unsigned(kAudioFormatMPEG4AAC))},
                          {AVSampleRateKey, num(float(AVAudioSession::sharedInstance().sampleRate()))},
                          {AVEncoderBitRateKey, num(kAudioBitRate)},
                          {AVNumberOfChannelsKey, num(1)},
                          {AVChannelLayoutKey, Data::create(&layout, sizeof layout)}});
    auto input = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, settings);
    if (!input || !mAssetWriter->canAddInput(input)) {
        return false;
    }
    input->setExpectsMediaDataInRealTime(false);
    mAssetWriter->addInput(input);
    mAudioInput = input;
    return true;
}

void GLXImageMovieWriter::prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>& context) {
    // Writing starts only from the untouched state, so a second call does not start it again. It
    // must come before createTextureCache(), because the adaptor has no pixel buffer pool until
    // writing has begun.
    if (mAssetWriter->status() == AVAssetWriterStatus::Unknown && mAssetWriter->startWriting()) {
        // An invalid start time means that no session is open yet; the first sample of either
        // stream opens it.
        mStartTime = kCMTimeInvalid;
    }
    if (!context || context == mImageContext.lock()) {
        return;
    }
    mImageContext = context;
    if (mFramebuffer == 0) {
        glActiveTexture(GL_TEXTURE1);
        glGenFramebuffers(1, &mFramebuffer);
    }
    // Bound before createTextureCache(), which attaches its texture to whatever framebuffer is
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    createTextureCache();
    createShaderProgram();
}

bool GLXImageMovieWriter::createTextureCache() {
    if (mTextureCacheRef) {
        return true;
    }
    auto pool = mVideoInputPixelBufferAdaptor->pixelBufferPool();
    auto context = mImageContext.lock();
    if (!pool || !context) {
        return false;
    }
    CVOpenGLESTextureCacheRef cache;
    if (CVOpenGLESTextureCacheCreate(nullptr, nullptr, context->openGLESContext(), nullptr, &cache) !=
        kCVReturnSuccess) {
        return false;
    }
    mTextureCacheRef = cache;
    CVPixelBufferRef buffer;
    if (CVPixelBufferPoolCreatePixelBuffer(nullptr, pool, &buffer) != kCVReturnSuccess || !buffer) {
        return false;
    }
    mPixelBufferRef = buffer;
    CVOpenGLESTextureRef texture;
    // The texture shares the pixel buffer's memory, so what is drawn into it is what the encoder
    // gets, with no copy in between.
    if (CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA,
                                                     GLsizei(mVideoSize.width), GLsizei(mVideoSize.height), GL_BGRA,
                                                     GL_UNSIGNED_BYTE, 0, &texture) != kCVReturnSuccess) {
        // Without its texture the buffer would never be drawn to; null makes newFrameReadyAtTime()
        // skip frames instead of appending it.
        mPixelBufferRef = nullptr;
        return false;
    }
    mRenderTextureRef = texture;
    // A second buffer for frames read straight from a render target of the video size (no texture linked to it).
    CVPixelBufferRef direct;
    // Failure is tolerated: without this buffer canReadInputDirectly() is false and frames go
    // through the drawing pass.
    if (CVPixelBufferPoolCreatePixelBuffer(nullptr, pool, &direct) == kCVReturnSuccess && direct) {
        mDirectPixelBufferRef = direct;
    }
    glBindTexture(GL_TEXTURE_2D, CVOpenGLESTextureGetName(texture));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, CVOpenGLESTextureGetName(texture), 0);
    (void)glCheckFramebufferStatus(GL_FRAMEBUFFER);
    return true;
}

bool GLXImageMovieWriter::createShaderProgram() {
    if (mColorSwizzlingProgram) {
        return true;
    }
    auto program = GLShaderProgram::create(kGLXImageVertexShaderString, kGLXImagePassthroughFragmentShaderString);
    program->addAttribute("position");
    program->addAttribute("inputTextureCoordinate");
    if (!program->link()) {
        return false;
    }
    // Set only after a successful link, since newFrameReadyAtTime() takes it as the sign that
    // drawing is possible.
    mColorSwizzlingProgram = program;
    program->use();
    mPositionAttribute = GLint(program->locationForAttribute("position"));
    mTextureCoordinateAttribute = GLint(program->locationForAttribute("inputTextureCoordinate"));
    mInputTextureUniform = program->locationForUniform("inputImageTexture");
    glEnableVertexAttribArray(GLuint(mPositionAttribute));
    glEnableVertexAttribArray(GLuint(mTextureCoordinateAttribute));
    return true;
}

void GLXImageMovieWriter::didAddToImageOutput(GLXImageOutput&) {}

void GLXImageMovieWriter::setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput&) {
    // The new framebuffer is locked before the old one is let go, so the same one handed in twice
    // stays locked throughout.
    if (framebuffer) {
        framebuffer->lock();
    }
    if (mInputFramebuffer) {
        mInputFramebuffer->unlock();
    }
    mInputFramebuffer = framebuffer;
}

void GLXImageMovieWriter::renderToTexture() {
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glViewport(0, 0, GLsizei(mVideoSize.width), GLsizei(mVideoSize.height));
    mColorSwizzlingProgram->use();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Unit 4 is the one the sampler uniform is pointed at below; the two must change together.
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, mInputFramebuffer ? mInputFramebuffer->texture() : 0);
    glUniform1i(mInputTextureUniform, 4);
    glEnableVertexAttribArray(GLuint(mPositionAttribute));
    glEnableVertexAttribArray(GLuint(mTextureCoordinateAttribute));
    glVertexAttribPointer(GLuint(mPositionAttribute), 2, GL_FLOAT, GL_FALSE, 0, kGLXImageQuadPositions);
    glVertexAttribPointer(GLuint(mTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0,
                          kGLXImageQuadTextureCoordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Waits until the GPU is done. The encoder reads the shared memory outside GL and could
    // otherwise see a half-drawn frame, and the input must not be released while it is still being
    // sampled.
    glFinish();
    releaseInputFramebuffer();
}

void GLXImageMovieWriter::startSessionAt(CMTime time) {
    mStartTime = time;
    // This source time becomes the start of the movie: with a first sample at 2.0 s, a frame at
    // 2.5 s plays half a second in.
    mAssetWriter->startSessionAtSourceTime(time);
}

bool GLXImageMovieWriter::canReadInputDirectly() const {
    // The sizes must match exactly, because a pixel read cannot scale; a frame of another size is
    // drawn instead.
    return mDirectPixelBufferRef && mInputFramebuffer && mInputFramebuffer->framebuffer() != 0 &&
           mInputFramebuffer->size().width == mVideoSize.width && mInputFramebuffer->size().height == mVideoSize.height;
}

void GLXImageMovieWriter::readInputFramebuffer() {
    // The same bytes the drawing pass would leave in the linked texture (an untouched copy of a picture of the same
    // size, read in BGRA order), without the pass.
    glBindFramebuffer(GL_FRAMEBUFFER, mInputFramebuffer->framebuffer());
    // Pack alignment is state of the whole context, so the old value is kept and put back after
    // the read.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // At 4 bytes a pixel a row is always a multiple of 4, so this setting adds no padding: 3
    // pixels take 12 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Locked without the read-only flag because the CPU writes here; the base address may be used
    // only until the unlock.
    CVPixelBufferLockBaseAddress(mDirectPixelBufferRef, 0);
    glReadPixels(0, 0, GLsizei(mVideoSize.width), GLsizei(mVideoSize.height), GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                 CVPixelBufferGetBaseAddress(mDirectPixelBufferRef));
    CVPixelBufferUnlockBaseAddress(mDirectPixelBufferRef, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

void GLXImageMovieWriter::releaseInputFramebuffer() {
    if (mInputFramebuffer) {
        mInputFramebuffer->unlock();
        // Cleared so that a second call, or the destructor, does not unlock it again.
        mInputFramebuffer = nullptr;
    }
}

void GLXImageMovieWriter::newFrameReadyAtTime(CMTime time, GLXImageOutput&) {
    // Frames are ignored until the GL objects exist, and a frame without a valid time cannot be
    // placed in the movie.
    if (!mPixelBufferRef || !mColorSwizzlingProgram || !CMTIME_IS_VALID(time)) {
        return;
    }
    const bool direct = canReadInputDirectly();
    // A drawn frame releases its input inside renderToTexture(); a direct one keeps it until the
    // pixels have been read below.
    if (!direct) {
        renderToTexture();
    }
    // Opened before the readiness check, so the session starts at this time even if the frame
    // itself is then dropped.
    if (!CMTIME_IS_VALID(mStartTime)) {
        startSessionAt(time);
    }
    // A frame the encoder has no room for is dropped, not kept for later. The pull loop avoids
    // this by asking before each call of its block.
    if (!mVideoInput->isReadyForMoreMediaData()) {
        releaseInputFramebuffer();
        return;
    }
    CVPixelBufferRef buffer = mPixelBufferRef;
    if (direct) {
        readInputFramebuffer();
        // Only after the read: once released, the framebuffer may be used again for another
        // picture.
        releaseInputFramebuffer();
        buffer = mDirectPixelBufferRef;
    }
    // Read-only this time, as the buffer is only read while it is appended.
    CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    if (mVideoInputPixelBufferAdaptor->appendPixelBuffer(buffer, time)) {
        ++mAppendedFrames;
    }
    CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
}

void GLXImageMovieWriter::processAudioBuffer(const CMSampleBufferRef& sampleBuffer) {
    // Sound is taken only while the file is being written; before that and after the end it is
    // dropped.
    if (!sampleBuffer || mAssetWriter->status() != AVAssetWriterStatus::Writing) {
        return;
    }
    // Whichever stream delivers first opens the session, so this runs only when sound comes before
    // the first frame.
    if (!CMTIME_IS_VALID(mStartTime)) {
        startSessionAt(sampleBuffer->presentationTimeStamp());
    }
    if (mAudioInput->isReadyForMoreMediaData()) {
        mAudioInput->appendSampleBuffer(sampleBuffer);
    }
}

bool GLXImageMovieWriter::videoInputIsReady() const {
    return mVideoInput->isReadyForMoreMediaData();
}

bool GLXImageMovieWriter::audioInputIsReady() const {
    return mAudioInput->isReadyForMoreMediaData();
}

void GLXImageMovieWriter::requestVideoDataWhenReady(std::function<bool()> block) {
    requestDataWhenReady(Stream::Video, std::move(block));
}

void GLXImageMovieWriter::requestAudioDataWhenReady(std::function<bool()> block) {
    requestDataWhenReady(Stream::Audio, std::move(block));
}

void GLXImageMovieWriter::requestDataWhenReady(Stream stream, std::function<bool()> block) {
    const auto& input = stream == Stream::Video ? mVideoInput : mAudioInput;
    (stream == Stream::Video ? mVideoPullBlock : mAudioPullBlock) = std::move(block);
    if (mAssetWriter->status() != AVAssetWriterStatus::Writing) {
        // An input that never turns ready calls nothing back: the stream has run dry at once.
        streamRanDry(stream);
        return;
    }
    std::weak_ptr<GLXImageMovieWriter> weakSelf = weak_from_this();
    // The input keeps this callback and the writer keeps the input, so a strong pointer would tie
    // the two together for good. The callback comes on the main queue and only queues a turn; the
    // block itself runs on the context's thread.
    input->requestMediaDataWhenReadyOnQueue(DispatchQueue::main(), [weakSelf, stream] {
        if (auto self = weakSelf.lock()) {
            self->queuePull(stream);
        }
    });
    // The first turn goes straight behind the caller's work on the GL thread, not round by the main queue.
    queuePull(stream);
}

void GLXImageMovieWriter::queuePull(Stream stream) {
    auto context = mImageContext.lock();
    if (!context) {
        return;
    }
    auto& queued = stream == Stream::Video ? mVideoPullQueued : mAudioPullQueued;
    // The input's callback and a running turn may both ask for the next turn; only the first
    // request is queued while one is waiting.
    if (queued.exchange(true)) {
        return;
    }
    // Queued even when called on the GL thread itself: a turn never runs inside another.
    std::weak_ptr<GLXImageMovieWriter> weakSelf = weak_from_this();
    context->runAfterQueued([weakSelf, stream] {
        if (auto writer = weakSelf.lock()) {
            (stream == Stream::Video ? writer->mVideoPullQueued : writer->mAudioPullQueued).store(false);
            writer->pull(stream);
        }
    });
}

void GLXImageMovieWriter::pull(Stream stream) {
    const auto& input = stream == Stream::Video ? mVideoInput : mAudioInput;
    const bool finished = stream == Stream::Video ? mVideoFinished : mAudioFinished;
    // A turn queued before the end may still arrive afterwards and must not touch a finished
    // input.
    if (finished || mEnded) {
        return;
    }
    // A copy, whole whatever the block sets off.
    const auto block = stream == Stream::Video ? mVideoPullBlock : mAudioPullBlock;
    // When the input is full the loop simply ends; the callback registered in
    // requestDataWhenReady() queues the next turn once there is room.
    for (int pulls = 0; input->isReadyForMoreMediaData(); ++pulls) {
        // Ends the turn although the input could take more, so other work on the context's thread,
        // including the other stream, gets its share.
        if (pulls == kPullsPerTurn) {
            queuePull(stream);
            return;
        }
        // A missing block counts as an empty stream, so it cannot hold up the ending.
        if (!block || !block()) {
            streamRanDry(stream);
            return;
        }
    }
}

void GLXImageMovieWriter::streamRanDry(Stream stream) {
    bool& finished = stream == Stream::Video ? mVideoFinished : mAudioFinished;
    // Each input is marked as finished once, however often its stream is reported dry.
    if (finished) {
        return;
    }
    finished = true;
    (stream == Stream::Video ? mVideoInput : mAudioInput)->markAsFinished();
    // The first stream to end only marks its input; the second starts the finishing. A movie
    // without sound ends its audio at the first pull, so from then on only the video is awaited.
    if (mVideoFinished && mAudioFinished) {
        finishInBackground();
    }
}

bool GLXImageMovieWriter::finishRecording() {
    // Nothing to close: the answer is whether the file had already been completed.
    if (mAssetWriter->status() != AVAssetWriterStatus::Writing) {
        return mAssetWriter->status() == AVAssetWriterStatus::Completed;
    }
    // Shared with the handler, which may report after a timed-out wait; the object must not live
    // on this stack frame.
    auto completion = std::make_shared<Completion>();
    std::weak_ptr<AVAssetWriter> weakWriter = mAssetWriter;
    mAssetWriter->finishWritingWithCompletionHandler([completion, weakWriter] {
        auto writer = weakWriter.lock();
        completion->report(writer && writer->status() == AVAssetWriterStatus::Completed);
    });
    if (!completion->done.wait(kFinishTimeout)) {
        // The file is still being closed: stop that and wait for its end, so nothing completes after the answer.
        ++mExpiredWaits;
        mAssetWriter->cancelWriting();
        // Waits for the handler of the cancelled job, so the caller may remove or reuse the
        // temporary file after the answer.
        completion->done.wait(-1);
        return false;
    }
    return completion->value();
}

bool GLXImageMovieWriter::mixMusic() {
    // Asks for exact durations, since the track ranges below decide where the music is cut.
    auto precise = dict({{AVURLAssetPreferPreciseDurationAndTimingKey, boolean(true)}});
    auto music = AVURLAsset::URLAssetWithURL(fileURL(mMusicPath), precise);
    auto movie = AVURLAsset::URLAssetWithURL(fileURL(mTempPath), precise);
    auto videoTracks = movie->tracksWithMediaType(AVMediaTypeVideo);
    auto musicTracks = music->tracksWithMediaType(AVMediaTypeAudio);
    // The mix needs a picture track and a music track; without either it fails and does not fall
    // back to the unmixed movie.
    if (videoTracks.empty() || musicTracks.empty()) {
        return false;
    }
    auto composition = AVMutableComposition::composition();
    const CMTimeRange videoRange = videoTracks[0]->timeRange();
    composition->addMutableTrackWithMediaType(AVMediaTypeVideo, kCMPersistentTrackID_Invalid)
        ->insertTimeRange(videoRange, videoTracks[0], kCMTimeZero);
    // Music plays only where it overlaps the video's range. With 10 s of video, music of 30 s is
    // cut at 10 s, and music of 4 s leaves the rest without music, as it is not repeated.
    composition->addMutableTrackWithMediaType(AVMediaTypeAudio, kCMPersistentTrackID_Invalid)
        ->insertTimeRange(CMTimeRangeGetIntersection(videoRange, musicTracks[0]->timeRange()), musicTracks[0],
                          kCMTimeZero);
    auto soundTracks = movie->tracksWithMediaType(AVMediaTypeAudio);
    // The movie's own sound is optional. It gets a track of its own beside the music, so the two
    // are heard together.
    if (!soundTracks.empty()) {
        composition->addMutableTrackWithMediaType(AVMediaTypeAudio, kCMPersistentTrackID_Invalid)
            ->insertTimeRange(soundTracks[0]->timeRange(), soundTracks[0], kCMTimeZero);
    }
    auto session = AVAssetExportSession::exportSessionWithAsset(composition, AVAssetExportPresetMediumQuality);
    if (!session) {
        return false;
    }
    session->setOutputURL(fileURL(mPath));
    session->setOutputFileType(AVFileTypeMPEG4);
    // Noted before the export starts, so that the cleanup after a timeout does not delete a file
    // that stood there already.
    const bool pathWasFree = !FileUtil::exists(mPath);
    auto completion = std::make_shared<Completion>();
    std::weak_ptr<AVAssetExportSession> weakSession = session;
    session->exportAsynchronouslyWithCompletionHandler([completion, weakSession] {
        auto exporter = weakSession.lock();
        completion->report(exporter && exporter->status() == AVAssetExportSessionStatus::Completed);
    });
    if (!completion->done.wait(kMixTimeout)) {
        // The export is still running: cancel it and wait for its end. One that completed all the same is taken
        // away again: the answer is NO, so nothing may stand at the destination.
        ++mExpiredWaits;
        session->cancelExport();
        completion->done.wait(-1);
        if (pathWasFree && completion->value()) {
            FileUtil::remove(mPath);
        }
        return false;
    }
    return completion->value();
}

bool GLXImageMovieWriter::finishProcessing() {
    if (mEnded) {
        return mOutcome;
    }
    // Set before the waits, so pulls that arrive meanwhile do nothing and a cancel does not end
    // the run a second time.
    mEnded = true;
    bool ok = finishRecording();
    if (ok) {
        if (!mMusicPath.empty() && FileUtil::exists(mMusicPath)) {
            ok = mixMusic();
        } else {
            ok = FileUtil::moveWithoutReplacing(mTempPath, mPath);
        }
    }
    // Stored before the handler is told, so a handler that calls finishProcessing() again gets the
    // answer at once.
    mOutcome = ok;
    if (mInputFramebuffer) {
        mInputFramebuffer->unlock();
        mInputFramebuffer = nullptr;
    }
    tellHandler(ok);
    return ok;
}

void GLXImageMovieWriter::finishInBackground() {
    if (mEnded) {
        return;
    }
    mEnded = true;
    mFinishingInBackground = true;
    // Released here and not in the queued job, which runs away from the context's thread.
    if (mInputFramebuffer) {
        mInputFramebuffer->unlock();
        mInputFramebuffer = nullptr;
    }
    // One serial queue for all writers, so their endings run one after another. It is never
    // deleted, so it stays valid while the process shuts down.
    static auto* queue = new std::shared_ptr<DispatchQueue>(DispatchQueue::createSerial("com.kemmo.movieWriterFinish"));
    // The job keeps the writer alive until the file is placed, but holds the context only weakly
    // and so does not prolong its life.
    std::weak_ptr<GLXImageContext> weakContext = mImageContext;
    (*queue)->async([self = shared_from_this(), weakContext] {
        // The first check for a cancel: an abandoned recording is closed but not placed.
        bool ok = self->finishRecording() && !self->mAbandoned.load();
        if (ok) {
            ok = !self->mMusicPath.empty() && FileUtil::exists(self->mMusicPath)
                     ? self->mixMusic()
                     : FileUtil::moveWithoutReplacing(self->mTempPath, self->mPath);
            // The second check, for a cancel that came during the move or the mix, which may take
            // long.
            if (ok && self->mAbandoned.load()) {
                // Abandoned while it was placed: nothing of it stays.
                FileUtil::remove(self->mPath);
                ok = false;
            }
        }
        // A successful move leaves nothing here; after a mix, a failure or an abandoned run the
        // temporary file is still there.
        if (FileUtil::exists(self->mTempPath)) {
            FileUtil::remove(self->mTempPath);
        }
        self->mOutcome = ok;
        auto context = weakContext.lock();
        // The handler is told on the context's thread while there is one, otherwise directly on
        // the finishing queue.
        if (context && context->openGLESThread()) {
            context->runAsynchronously([self, ok] { self->tellHandler(ok); });
        } else {
            self->tellHandler(ok);
        }
    });
}

void GLXImageMovieWriter::cancelRecording() {
    mAssetWriter->cancelWriting();
}

void GLXImageMovieWriter::cancelProcessing() {
    if (mEnded) {
        // Once the background job has the file, a cancel only raises a flag. The job reads it,
        // removes what it placed and tells the handler itself.
        if (mFinishingInBackground) {
            mAbandoned = true;
        }
        return;
    }
    // Set before the handler runs, so a cancel or finish called from inside it does not tell
    // anyone twice.
    mEnded = true;
    cancelRecording();
    if (mInputFramebuffer) {
        mInputFramebuffer->unlock();
        mInputFramebuffer = nullptr;
    }
    tellHandler(false);
}

void GLXImageMovieWriter::tellHandler(bool ok) {
    // Let go of the handler as it is told: it may hold what holds this writer.
    auto handler = std::move(mCompletionHandler);
    // A moved-from std::function has no guaranteed state; the explicit null makes it empty, so the
    // handler is told at most once.
    mCompletionHandler = nullptr;
    if (handler) {
        handler(ok);
    }
}
