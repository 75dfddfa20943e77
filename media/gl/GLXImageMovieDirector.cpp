/*
 * Runs the sources of a filter graph in two modes that share the same reading and pushing helpers.
 * In a preview, a pass pushes the held frame's time, reads the next frame and compares its time
 * with the wall clock. It then waits on the run loop, shows the frame at once or drops it. In an
 * export nothing is timed: blocks handed to the writer read and push whenever they are called.
 * Both modes need the sources started first, and a frame must be read before its time is pushed.
 */
#include "media/gl/GLXImageMovieDirector.h"

#include <algorithm>
#include <cmath>

#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageMovie.h"
#include "media/gl/GLXImageMovieWriter.h"
#include "media/gl/GLXImagePicture.h"
#include "media/gl/GLXImagePictureSeries.h"
#include "media/playback/AQPlayer.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"

using namespace pf;

GLXImageMovieDirector::GLXImageMovieDirector(const std::shared_ptr<GLXImageContext>& context) : mContext(context) {}

GLXImageMovieDirector::~GLXImageMovieDirector() = default;

double GLXImageMovieDirector::now() {
    // Rounded to whole microseconds: 12.3456789 becomes 12.345679.
    return std::round(Clock::currentTime() * 1e6) / 1e6;
}

void GLXImageMovieDirector::setMusicPath(const std::string& path) {
    if (path == mMusicPath) {
        return;
    }
    mMusicPath = path;
    // Players are made only where none is held, so dropping this one is what lets a later start
    // open the new path.
    mMusicPlayer = nullptr;
}

void GLXImageMovieDirector::addMinorMovie(const std::shared_ptr<GLXImageMovie>& movie) {
    if (movie && std::find(mMinorMovies.begin(), mMinorMovies.end(), movie) == mMinorMovies.end()) {
        mMinorMovies.push_back(movie);
    }
}

void GLXImageMovieDirector::addPicture(const std::shared_ptr<GLXImagePicture>& picture) {
    if (picture && std::find(mPictures.begin(), mPictures.end(), picture) == mPictures.end()) {
        mPictures.push_back(picture);
    }
}

bool GLXImageMovieDirector::readNextVideoFrame() {
    // The main movie reads first. When it has no frame the others are left unread, so they do not
    // run ahead of it.
    if (!mMajorMovie || !mMajorMovie->readNextVideoFrame()) {
        return false;
    }
    // The results of the series and the overlays are ignored: one that has run out does not end
    // the run.
    if (mEndingPictures) {
        mEndingPictures->readNextVideoFrame();
    }
    for (const auto& movie : mMinorMovies) {
        movie->readNextVideoFrame();
    }
    return true;
}

void GLXImageMovieDirector::discardCurrentVideoFrames() {
    if (mMajorMovie) {
        mMajorMovie->discardCurrentVideoFrame();
    }
    if (mEndingPictures) {
        mEndingPictures->discardCurrentFrame();
    }
    for (const auto& movie : mMinorMovies) {
        movie->discardCurrentVideoFrame();
    }
}

void GLXImageMovieDirector::startSources() {
    auto context = mContext.lock();
    if (mMajorMovie) {
        mMajorMovie->startProcessingWithContext(context);
    }
    if (mEndingPictures) {
        mEndingPictures->startProcessingWithContext(context);
    }
    for (const auto& movie : mMinorMovies) {
        movie->startProcessingWithContext(context);
    }
    for (const auto& picture : mPictures) {
        picture->startProcessingWithContext(context);
    }
}

void GLXImageMovieDirector::pushFrameTime(CMTime time) {
    if (mMajorMovie) {
        mMajorMovie->processFrameWithTime(time);
    }
    if (mEndingPictures) {
        mEndingPictures->processFrameWithTime(time);
    }
    for (const auto& movie : mMinorMovies) {
        movie->processFrameWithTime(time);
    }
    for (const auto& picture : mPictures) {
        picture->processFrameWithTime(time);
    }
}

void GLXImageMovieDirector::schedule(void (GLXImageMovieDirector::*step)(), double delay) {
    if (!mProcessing || mPaused) {
        return;
    }
    // Held weakly, so a pass still waiting on the run loop does not keep the director alive; if it
    // is gone, the pass does nothing.
    std::weak_ptr<GLXImageMovieDirector> weakSelf =
        std::static_pointer_cast<GLXImageMovieDirector>(shared_from_this());
    // The last argument marks the request as this director's, and cancelScheduled() cancels by the
    // same pointer.
    RunLoop::current()->performAfterDelay(
        [weakSelf, step] {
            if (auto self = weakSelf.lock()) {
                ((*self).*step)();
            }
        },
        delay, {kDefaultRunLoopMode}, this);
}

void GLXImageMovieDirector::cancelScheduled() {
    RunLoop::current()->cancelPreviousPerformRequests(this);
}

void GLXImageMovieDirector::players(void (AQPlayer::*operation)()) {
    for (const auto& player : {mOriginalAudioPlayer, mMusicPlayer}) {
        if (player) {
            ((*player).*operation)();
        }
    }
}

void GLXImageMovieDirector::startProcessingAtActualSpeed() {
    if (!mProcessing) {
        mProcessing = true;
        mProcessAtActualSpeed = true;
        if (!mOriginalAudioPlayer && mMajorMovie) {
            mOriginalAudioPlayer = AQPlayer::initWithFileAtPath(mMajorMovie->path());
        }
        if (!mMusicPlayer && !mMusicPath.empty()) {
            mMusicPlayer = AQPlayer::initWithFileAtPath(mMusicPath);
        }
    }
    // A loop already running is replaced, not joined: two passes would push every frame time twice.
    cancelScheduled();
    processAtActualSpeed();
}

void GLXImageMovieDirector::processAtActualSpeed() {
    mCurrentFrameTime = kCMTimeZero;
    if (mMajorMovie) {
        // The preview's sound comes from the audio players, so the reader need not decode it. Set
        // before startSources(), because the reader picks its outputs when it starts.
        mMajorMovie->setShouldProcessAudio(false);
    }
    startSources();
    if (!readNextVideoFrame()) {
        return;
    }
    // Prepared before the clock anchors are taken, so time spent here does not make the first
    // frames count as late.
    players(&AQPlayer::prepareToPlay);
    mCurrentFrameTime = mMajorMovie ? mMajorMovie->frameTime() : CMTime{};
    // The two anchors belong together: a frame is due when as much wall time has passed since this
    // one as movie time since mStartFrameTime.
    mStartProcessTime = now();
    mStartFrameTime = mCurrentFrameTime;
    processVideoFramesAtActualSpeed();
    players(&AQPlayer::play);
}

void GLXImageMovieDirector::endLoop() {
    players(&AQPlayer::stop);
    // Scheduled, not called, so that loops do not nest on the stack; a pause or cancel also stops
    // the restart.
    schedule(&GLXImageMovieDirector::processAtActualSpeed, 0);
}

void GLXImageMovieDirector::processVideoFramesAtActualSpeed() {
    if (!mProcessing || mPaused) {
        return;
    }
    int reads = 0;
    auto noteReads = [&] { mMostReadsInAPass = std::max(mMostReadsInAPass, reads); };
    for (;;) {
        // Expects a frame held by the sources and its time in mCurrentFrameTime, as left by the
        // previous pass or by processAtActualSpeed().
        pushFrameTime(mCurrentFrameTime); // show
        if (!readNextVideoFrame()) {
            break;
        }
        ++reads;
        for (;;) {
            // Updated before each way out below, so the next pass pushes the time of the frame
            // actually held.
            mCurrentFrameTime = mMajorMovie->frameTime();
            // Positive when the frame is early. For a frame 0.100 s after the first: at 0.060 s
            // the lead is 0.040 and the pass sleeps 0.035 s; at 0.095 s it is shown at once; at
            // 0.130 s the lead is -0.030 and it is dropped.
            const double lead = CMTimeGetSeconds(CMTimeSubtract(mCurrentFrameTime, mStartFrameTime)) -
                                (now() - mStartProcessTime);
            if (lead >= kLeadThreshold) {
                noteReads();
                // The delay cannot be negative: the lead is at least 0.01 here and only 0.005 is
                // taken off.
                schedule(&GLXImageMovieDirector::processVideoFramesAtActualSpeed, lead - kEarlyWakeUp);
                return;
            }
            if (reads >= kMaxReadsPerPass) {
                // Give the run loop a turn; the frame just read is shown first by the next pass.
                noteReads();
                schedule(&GLXImageMovieDirector::processVideoFramesAtActualSpeed, 0);
                return;
            }
            if (lead >= 0) {
                break; // due now: show it
            }
            // Late: drop it unseen and read the next.
            discardCurrentVideoFrames();
            if (!readNextVideoFrame()) {
                noteReads();
                endLoop();
                return;
            }
            ++reads;
        }
    }
    // The loop has reached its end: start over from the first frame with fresh clock anchors.
    noteReads();
    endLoop();
}

void GLXImageMovieDirector::startProcessingWithWriter(const std::shared_ptr<GLXImageMovieWriter>& writer) {
    mProcessAtActualSpeed = false;
    if (mMajorMovie) {
        // Must come before startSources(), since the reader gets its sound output only if sound is
        // wished when it starts.
        mMajorMovie->setShouldProcessAudio(true);
    }
    startSources();
    if (!writer) {
        return;
    }
    std::weak_ptr<GLXImageMovieDirector> weakSelf =
        std::static_pointer_cast<GLXImageMovieDirector>(shared_from_this());
    // The writer stores these blocks, so a strong pointer to it inside one would keep it alive
    // through itself.
    std::weak_ptr<GLXImageMovieWriter> weakWriter = writer;
    writer->requestVideoDataWhenReady([weakSelf] {
        auto self = weakSelf.lock();
        // False tells the writer that the video has run dry; it then marks that input as finished
        // and does not call the block again.
        if (!self || !self->readNextVideoFrame()) {
            return false;
        }
        self->pushFrameTime(self->mMajorMovie->frameTime());
        return true;
    });
    writer->requestAudioDataWhenReady([weakSelf, weakWriter] {
        auto self = weakSelf.lock();
        auto target = weakWriter.lock();
        if (!self || !target || !self->mMajorMovie) {
            return false;
        }
        auto sample = self->mMajorMovie->copyNextAudioSample();
        if (!sample) {
            return false;
        }
        target->processAudioBuffer(sample);
        return true;
    });
}

bool GLXImageMovieDirector::processNextVideoSamples() {
    if (!mMajorMovie || !mMajorMovie->readNextVideoFrame()) {
        return false;
    }
    const CMTime time = mMajorMovie->frameTime();
    mMajorMovie->processFrameWithTime(time);
    for (const auto& movie : mMinorMovies) {
        movie->processFrameWithTime(time);
    }
    return true;
}

void GLXImageMovieDirector::pauseProcessing() {
    if (!mProcessing || mPaused) {
        return;
    }
    mPaused = true;
    players(&AQPlayer::pause);
    cancelScheduled();
}

void GLXImageMovieDirector::continueProcessing() {
    if (!mPaused) {
        return;
    }
    mPaused = false;
    // Only a preview has passes to resume. The pass begins with the frame that was held when the
    // pause came.
    if (mProcessing && mProcessAtActualSpeed) {
        processVideoFramesAtActualSpeed();
        players(&AQPlayer::play);
    }
}

void GLXImageMovieDirector::cancelProcessing() {
    // Cleared first, so that schedule() and the pacing pass refuse to go on from here.
    mProcessing = false;
    cancelScheduled();
    if (mMajorMovie) {
        mMajorMovie->cancelProcessing();
    }
    for (const auto& movie : mMinorMovies) {
        movie->cancelProcessing();
    }
    // Overlays and pictures belong to one run and must be added again for the next; the main movie
    // stays set.
    mMinorMovies.clear();
    for (const auto& picture : mPictures) {
        picture->cancelProcessing();
    }
    mPictures.clear();
    if (auto context = mContext.lock()) {
        context->clearAllFramebuffers();
    }
    players(&AQPlayer::stop);
}
