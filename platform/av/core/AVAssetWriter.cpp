/*
 * Encodes appended video frames and PCM audio into a file on one thread per writer. The encoders
 * open on that thread, ahead of time or in startWriting(); then a session start must be set, since
 * appends fail without it and times are written relative to it. An append checks the state, counts
 * itself in the input's backlog and queues the encoding, which afterwards lets ready inputs pull
 * more. Finishing and cancelling queue behind that work on the same thread. mMutex guards the
 * status, the error and the inputs' counters, and is released while frames are converted and
 * encoded.
 */
#include "platform/av/core/AVAssetWriter.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"

namespace pf {
namespace {

// Appends that may wait for the writer's thread before a real-time input stops being ready;
// kBacklog is the same limit for other inputs.
constexpr int kRealTimeBacklog = 8;
// How much lower the encoders of a real-time writer run (a nice value).
constexpr int kRealTimeEncoderNice = 5;
constexpr int kBacklog = 4;
// Appends one run of a pull block may make before its input stops being ready, even with an empty
// backlog, so a block that loops while ready comes to an end.
constexpr int kAppendsPerCallback = 8;
// How far one input's appended media may run ahead of another's: half a second.
const CMTime kMaxLead = CMTimeMake(1, 2);

} // namespace

std::shared_ptr<AVAssetWriter> AVAssetWriter::assetWriterWithURL(const std::shared_ptr<URL>& url,
                                                                 const std::string& fileType,
                                                                 std::shared_ptr<Error>* error) {
    std::string path = url ? filePathOfURL(*url) : std::string();
    if (path.empty()) {
        if (error != nullptr) {
            *error = Error::createWithDescription(AVFoundationErrorDomain, AVErrorUnknown,
                                                  "The output URL is not a file URL.");
        }
        return nullptr;
    }
    return assetWriterWithPath(path, fileType);
}

std::shared_ptr<AVAssetWriter> AVAssetWriter::assetWriterWithPath(const std::string& path,
                                                                  const std::string& fileType) {
    if (path.empty()) {
        return nullptr;
    }
    auto writer = std::shared_ptr<AVAssetWriter>(new AVAssetWriter());
    writer->mPath = path;
    writer->mFileType = fileType;
    return writer;
}

// Queued appends hold the writer, so its last reference may be dropped on its own thread; joining
// there would wait for itself. A file still being written is incomplete and is removed, after the
// muxer has been let go.
AVAssetWriter::~AVAssetWriter() {
    if (mThread) {
        mThread->cancel();
        if (Thread::current() != mThread) {
            mThread->join();
        }
    }
    if (mMuxer && mStatus == AVAssetWriterStatus::Writing) {
        mMuxer.reset();
        FileUtil::remove(mPath);
    }
}

AVAssetWriterStatus AVAssetWriter::status() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus;
}

std::shared_ptr<Error> AVAssetWriter::error() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mError;
}

// Takes one input per media type. Once the encoders are being opened it refuses more, because
// their settings have already been copied from the inputs.
bool AVAssetWriter::canAddInput(const std::shared_ptr<AVAssetWriterInput>& input) const {
    if (!input) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStatus != AVAssetWriterStatus::Unknown || mOpening || !input->mWriter.expired()) {
        return false;
    }
    return std::none_of(mInputs.begin(), mInputs.end(),
                        [&](const auto& other) { return other->mMediaType == input->mMediaType; });
}

void AVAssetWriter::addInput(const std::shared_ptr<AVAssetWriterInput>& input) {
    // Called before the lock below: canAddInput() takes the same mutex, which cannot be taken
    // twice by one thread.
    if (!canAddInput(input)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    input->mWriter = weak_from_this();
    mInputs.push_back(input);
}

std::vector<std::shared_ptr<AVAssetWriterInput>> AVAssetWriter::inputs() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInputs;
}

// The caller holds mMutex. The first error is kept; later failures only set the status again.
void AVAssetWriter::failLocked(long code, const std::string& reason) {
    mStatus = AVAssetWriterStatus::Failed;
    if (!mError) {
        mError = Error::createWithDescription(AVFoundationErrorDomain, code, reason);
    }
}

// The muxer and its encoders, made on the writer's thread, handed to startWriting.
struct AVAssetWriter::EncoderOpening {
    std::mutex mutex;
    std::condition_variable done;
    // Needed besides muxer, because a null muxer is also a result: the wait in startWriting()
    // could not tell a failure from work still going on.
    bool finished = false;
    std::shared_ptr<MediaMuxer> muxer; // none when it could not be made
    std::string reason;
};

namespace {

// A copy of one input's settings, so that the writer's thread opens the encoders without touching
// the inputs or their lock.
struct InputPlan {
    bool video = false;
    VideoEncoderSettings videoSettings;
    AudioEncoderSettings audioSettings;
};

// Runs on the writer's thread. The encoders start their threads from it and take its priority from it: for a
// real-time writer, behind the thread that delivers frames, so appends never wait for the encoding.
std::shared_ptr<MediaMuxer> openEncoders(MediaBackend& backend, const std::string& path, const std::string& fileType,
                                         const std::vector<InputPlan>& plans, bool realTime, std::string* reason) {
    if (realTime) {
        // Must come before createMuxer(): on Linux an id of 0 means the calling thread, and
        // threads created later inherit its nice value and scheduling policy.
        setpriority(PRIO_PROCESS, 0, kRealTimeEncoderNice);
        // Batch scheduling: waking, the encoders never take the processor from the thread delivering frames (an
        // append wakes this thread, and its unlock would hand the processor over to it).
        sched_param param{};
        sched_setscheduler(0, SCHED_BATCH, &param);
    }
    std::shared_ptr<MediaMuxer> muxer = backend.createMuxer(path, fileType, reason);
    if (!muxer) {
        return nullptr;
    }
    for (const auto& plan : plans) {
        // One refused track gives up the whole muxer, so a file never starts with an input
        // missing.
        if (!(plan.video ? muxer->addVideo(plan.videoSettings) : muxer->addAudio(plan.audioSettings))) {
            return nullptr;
        }
    }
    return muxer;
}

} // namespace

// An optional head start: called before startWriting(), it leaves that call only the rest of the
// opening to wait for. The inputs must be added and set up by then.
bool AVAssetWriter::openEncodersAhead() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus == AVAssetWriterStatus::Unknown && openEncodersAheadLocked();
}

// The caller holds mMutex. True means the opening is under way, not that it worked: the outcome is
// read in startWriting(). A second call finds mOpening set and starts nothing new.
bool AVAssetWriter::openEncodersAheadLocked() {
    if (mOpening) {
        return true;
    }
    auto backend = MediaBackend::shared();
    if (!backend || mInputs.empty()) {
        return false;
    }
    bool realTime = false;
    std::vector<InputPlan> plans;
    for (const auto& input : mInputs) {
        // One real-time input is enough to lower the priority of the whole writer, as all inputs
        // share its thread.
        realTime = realTime || input->mRealTime;
        InputPlan plan;
        plan.video = input->mMediaType == AVMediaTypeVideo;
        plan.videoSettings = input->mVideo;
        plan.videoSettings.transform = input->mTransform;
        plan.audioSettings = input->mAudio;
        plans.push_back(plan);
    }
    auto thread = Thread::createRunLoopThread();
    thread->setName("AVAssetWriter");
    if (!thread->start()) {
        return false;
    }
    auto opening = std::make_shared<EncoderOpening>();
    // Captures copies and the shared opening, but not the writer, which may therefore go away
    // meanwhile. It must not take mMutex either: startWriting() holds that while waiting for this
    // task, and both would wait forever.
    thread->perform([opening, backend, path = mPath, fileType = mFileType, plans = std::move(plans), realTime] {
        std::string reason;
        auto muxer = openEncoders(*backend, path, fileType, plans, realTime, &reason);
        std::lock_guard<std::mutex> lock(opening->mutex);
        opening->muxer = std::move(muxer);
        opening->reason = std::move(reason);
        opening->finished = true;
        opening->done.notify_all();
    });
    mThread = std::move(thread);
    mOpening = std::move(opening);
    return true;
}

bool AVAssetWriter::startWriting() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStatus != AVAssetWriterStatus::Unknown) {
        return false;
    }
    // Tested before any opening, so that the removal on failure further down does not delete a
    // file found here.
    if (FileUtil::exists(mPath)) {
        failLocked(AVErrorFileAlreadyExists, "Cannot Save: the output file already exists.");
        return false;
    }
    if (!openEncodersAheadLocked()) {
        failLocked(AVErrorEncoderNotFound, "Cannot Encode Media.");
        return false;
    }
    std::shared_ptr<MediaMuxer> muxer;
    std::string reason;
    {
        std::unique_lock<std::mutex> opened(mOpening->mutex);
        // The predicate covers an opening that finished before this wait began, as it may after
        // openEncodersAhead().
        mOpening->done.wait(opened, [&] { return mOpening->finished; });
        muxer = std::move(mOpening->muxer);
        reason = mOpening->reason;
    }
    mOpening.reset();
    // Only the file is left: opened here, at once.
    if (muxer && !muxer->begin(&reason)) {
        muxer.reset();
    }
    // Reached when the encoders or the file could not be opened. The thread is stopped and a
    // partly made file removed; Failed is final, as startWriting() only works from Unknown.
    if (!muxer) {
        mThread->cancel();
        mThread->join();
        mThread.reset();
        FileUtil::remove(mPath);
        failLocked(AVErrorEncoderNotFound, "Cannot Encode Media. " + reason);
        return false;
    }
    mMuxer = std::move(muxer);
    mStatus = AVAssetWriterStatus::Writing;
    return true;
}

void AVAssetWriter::startSessionAtSourceTime(CMTime startTime) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The first numeric start counts and later calls are ignored, so the origin of the written
        // times cannot move in mid-file.
        if (mStatus != AVAssetWriterStatus::Writing || mSessionStarted || !CMTIME_IS_NUMERIC(startTime)) {
            return;
        }
        mSessionStarted = true;
        mSessionStart = startTime;
    }
    // Outside the lock, because inputs() takes it again.
    scheduleAllPulls();
}

void AVAssetWriter::endSessionAtSourceTime(CMTime endTime) {
    std::lock_guard<std::mutex> lock(mMutex);
    // In source time, like the start. With a session from 10 s to 12 s, appendVideo() writes a
    // frame at 11.5 s as 1.5 s and drops one at 12 s. A time that is not numeric sets no limit.
    mSessionEnd = endTime;
}

int AVAssetWriter::backlogOf(const AVAssetWriterInput& input) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return input.mBacklog;
}

// The caller holds mMutex. Decides whether an input may take another append.
bool AVAssetWriter::readyLocked(const AVAssetWriterInput& input) const {
    if (mStatus != AVAssetWriterStatus::Writing || input.mFinished || mFinishing) {
        return false;
    }
    // For a real-time input only the backlog counts: it is not held back when other inputs lag
    // behind.
    if (input.mRealTime) {
        return input.mBacklog < kRealTimeBacklog;
    }
    if (input.mBacklog >= kBacklog ||
        (input.isPullBlockCallerLocked() && input.mAppendsThisCallback >= kAppendsPerCallback)) {
        return false;
    }
    // Nothing appended yet, so there is no lead to measure.
    if (!CMTIME_IS_NUMERIC(input.mLastEnd)) {
        return true;
    }
    for (const auto& other : mInputs) {
        // A finished input is left out; its end no longer moves, and the others would soon be
        // stuck waiting for it.
        if (other.get() == &input || other->mFinished) {
            continue;
        }
        CMTime otherEnd = CMTIME_IS_NUMERIC(other->mLastEnd) ? other->mLastEnd : kCMTimeZero;
        // With this input at 2.0 s and another at 1.4 s the lead is 0.6 s, so it waits; at 1.5 s
        // the lead is exactly 0.5 s and it may go on. An input without media counts as being at
        // zero.
        if (CMTimeCompare(CMTimeSubtract(input.mLastEnd, otherEnd), kMaxLead) > 0) {
            return false;
        }
    }
    return true;
}

bool AVAssetWriter::appendVideo(AVAssetWriterInput& input, const CVPixelBuffer& buffer, CMTime pts, CMTime duration) {
    std::shared_ptr<MediaMuxer> muxer;
    CMTime relative;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStatus != AVAssetWriterStatus::Writing || input.mFinished || !mSessionStarted || !CMTIME_IS_NUMERIC(pts)) {
            return false;
        }
        relative = CMTimeSubtract(pts, mSessionStart);
        if (CMTimeCompare(relative, kCMTimeZero) < 0 ||
            (CMTIME_IS_NUMERIC(mSessionEnd) && CMTimeCompare(pts, mSessionEnd) >= 0)) {
            // True because dropping is no error: a caller may feed frames from before the session.
            // Backlog and mLastEnd stay as they were.
            return true; // outside the session: nothing to write
        }
        muxer = mMuxer;
    }
    // Taken here, so the caller may reuse the buffer at once: converted, or from a real-time source only copied (the
    // encoder's thread converts it), so that an append hands the frame over and returns.
    auto prepared = input.mRealTime ? muxer->copyVideoFrame(buffer) : muxer->prepareVideoFrame(buffer);
    // The conversion ran without the lock, so the writer may have been cancelled or have failed
    // since the first check.
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStatus != AVAssetWriterStatus::Writing) {
        return false;
    }
    if (!prepared) {
        failLocked(AVErrorInvalidSourceMedia, "The frame could not be converted.");
        return false;
    }
    // Counted before the task is queued, so that the task's decrement always has its match.
    ++input.mBacklog;
    if (input.isPullBlockCallerLocked()) {
        ++input.mAppendsThisCallback;
    }
    // Only feeds mLastEnd and with it the lead rule in readyLocked(); the muxer gets the start
    // time alone. A missing or non-positive duration counts as 1/30 s.
    CMTime frameDuration = CMTIME_IS_NUMERIC(duration) && duration.value > 0 ? duration : CMTimeMake(1, 30);
    input.mLastEnd = CMTimeAdd(relative, frameDuration);
    auto self = shared_from_this();
    auto* in = &input;
    // The captured self keeps the writer alive, and through mInputs the input behind the raw
    // pointer. A single thread runs the tasks, so frames are written in the order they were
    // queued.
    mThread->perform([self, in, muxer, frame = std::move(prepared), relative] {
        bool ok = true;
        {
            std::lock_guard<std::mutex> lock(self->mMutex);
            // Taken off before the encoding, so the backlog counts waiting frames and not the one
            // being encoded.
            --in->mBacklog;
            ok = self->mStatus == AVAssetWriterStatus::Writing;
        }
        if (ok) {
            // Written without the lock, so appends and readiness checks need not wait for the
            // encoder.
            ok = muxer->writeVideoFrame(frame, relative);
        }
        if (!ok) {
            std::lock_guard<std::mutex> lock(self->mMutex);
            // Tested again, so that a cancel during the write, or a task skipped after one, is not
            // turned into a failure.
            if (self->mStatus == AVAssetWriterStatus::Writing) {
                self->failLocked(AVErrorUnknown, "The video frame could not be encoded.");
            }
        }
        self->afterEncode(*in);
    });
    return true;
}

bool AVAssetWriter::appendAudio(AVAssetWriterInput& input, const CMSampleBufferRef& sample) {
    const AudioStreamBasicDescription* format =
        CMAudioFormatDescriptionGetStreamBasicDescription(sample->formatDescription());
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStatus != AVAssetWriterStatus::Writing || input.mFinished || !mSessionStarted) {
        return false;
    }
    if (format == nullptr || format->mFormatID != kAudioFormatLinearPCM || !sample->dataBuffer()) {
        // A wrong format fails the whole writer, while a sample without a usable time, below, is
        // only refused.
        failLocked(AVErrorInvalidSourceMedia, "The audio samples are not linear PCM.");
        return false;
    }
    CMTime relative = CMTimeSubtract(sample->presentationTimeStamp(), mSessionStart);
    if (!CMTIME_IS_NUMERIC(relative)) {
        return false;
    }
    CMTime end = CMTimeAdd(relative, sample->duration());
    // Judged by the end, not the start: with a session from 10 s, a buffer at 9.95 s lasting 0.1 s
    // ends at 0.05 s and is passed on whole, with a relative time of -0.05 s.
    if (CMTimeCompare(end, kCMTimeZero) <= 0) {
        return true; // wholly before the session
    }
    ++input.mBacklog;
    if (input.isPullBlockCallerLocked()) {
        ++input.mAppendsThisCallback;
    }
    input.mLastEnd = end;
    auto self = shared_from_this();
    auto* in = &input;
    auto muxer = mMuxer;
    // Copied, because format points into the sample's description and the task may run after the
    // caller has dropped the sample. The task holds the data block for the same reason.
    AudioStreamBasicDescription asbd = *format;
    auto block = sample->dataBuffer();
    long frames = sample->numSamples();
    mThread->perform([self, in, muxer, asbd, block, frames, relative] {
        bool ok = true;
        {
            std::lock_guard<std::mutex> lock(self->mMutex);
            --in->mBacklog;
            ok = self->mStatus == AVAssetWriterStatus::Writing;
        }
        if (ok && !muxer->writeAudio(asbd, block->bytes.data(), frames, relative)) {
            std::lock_guard<std::mutex> lock(self->mMutex);
            if (self->mStatus == AVAssetWriterStatus::Writing) {
                self->failLocked(AVErrorUnknown, "The audio could not be encoded.");
            }
        }
        self->afterEncode(*in);
    });
    return true;
}

// Asks the other inputs as well as the one just served, since an append by one can end another's
// wait under the lead rule. mMutex must not be held.
void AVAssetWriter::afterEncode(AVAssetWriterInput&) {
    scheduleAllPulls();
}

void AVAssetWriter::scheduleAllPulls() {
    // Walks the copy that inputs() returns, so the lock is free while each input is asked.
    for (const auto& input : inputs()) {
        input->schedulePullIfReady();
    }
}

// Blocks until the file is complete or has failed. The work queues behind earlier appends, which
// are therefore written first. Calling it again after success returns true.
bool AVAssetWriter::finishWriting() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStatus != AVAssetWriterStatus::Writing) {
            return mStatus == AVAssetWriterStatus::Completed;
        }
    }
    auto thread = mThread;
    auto self = shared_from_this();
    performOnThread(
        thread, [self] { self->finishOnWriterThread(nullptr); }, true);
    return status() == AVAssetWriterStatus::Completed;
}

void AVAssetWriter::finishWritingWithCompletionHandler(std::function<void()> handler) {
    std::shared_ptr<Thread> thread;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        thread = mThread;
        if (mStatus != AVAssetWriterStatus::Writing || mFinishing) {
            // Nothing to finish: the handler still runs, on the writer's thread when there is one.
            if (handler) {
                if (thread && !thread->isFinished()) {
                    thread->perform(std::move(handler));
                } else {
                    handler();
                }
            }
            return;
        }
        // Makes readyLocked() refuse from now on, while the appends already queued are still
        // encoded.
        mFinishing = true;
    }
    auto self = shared_from_this();
    thread->perform([self, handler = std::move(handler)]() mutable { self->finishOnWriterThread(std::move(handler)); });
}

void AVAssetWriter::finishOnWriterThread(std::function<void()> handler) {
    std::shared_ptr<MediaMuxer> muxer;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFinishing = true;
        for (const auto& input : mInputs) {
            input->mFinished = true;
            // Releases whatever the block captured and stops further pulls.
            input->mPullBlock = nullptr;
        }
        // When two finishes were queued, the second finds the status changed and only runs its
        // handler.
        if (mStatus == AVAssetWriterStatus::Writing) {
            muxer = mMuxer;
        }
    }
    if (muxer) {
        std::string reason;
        bool ok = muxer->finish(&reason);
        std::lock_guard<std::mutex> lock(mMutex);
        mMuxer.reset();
        // A cancel may have come while the muxer was finishing without the lock; Cancelled then
        // stays, and the file is removed below.
        if (mStatus == AVAssetWriterStatus::Writing) {
            if (ok) {
                mStatus = AVAssetWriterStatus::Completed;
            } else {
                failLocked(AVErrorUnknown, "The file could not be completed. " + reason);
            }
        }
        if (mStatus != AVAssetWriterStatus::Completed) {
            FileUtil::remove(mPath);
        }
    }
    // Run after the lock is released, so the handler can ask for status() or error().
    if (handler) {
        handler();
    }
}

void AVAssetWriter::cancelWriting() {
    std::shared_ptr<Thread> thread;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStatus == AVAssetWriterStatus::Completed || mStatus == AVAssetWriterStatus::Cancelled) {
            return;
        }
        bool wasWriting = mStatus == AVAssetWriterStatus::Writing;
        // Set before the task below is queued: appends still waiting see it and skip their
        // encoding, which keeps the wait short. A failed writer becomes Cancelled too.
        mStatus = AVAssetWriterStatus::Cancelled;
        for (const auto& input : mInputs) {
            input->mFinished = true;
            input->mPullBlock = nullptr;
        }
        if (!wasWriting) {
            return;
        }
        thread = mThread;
    }
    auto self = shared_from_this();
    // The encoder's thread lets go of the file; it is gone when this returns.
    performOnThread(
        thread,
        [self] {
            std::lock_guard<std::mutex> lock(self->mMutex);
            // The queued appends that shared the muxer have run by now, so this lets go of it
            // before the file is removed.
            self->mMuxer.reset();
            FileUtil::remove(self->mPath);
        },
        true);
}

} // namespace pf
